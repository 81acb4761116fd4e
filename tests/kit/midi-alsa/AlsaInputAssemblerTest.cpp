#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Hex.h"
#include "service/alsa/AlsaEventCodec.h"
#include "service/alsa/AlsaInputAssembler.h"

using BPrivate::AlsaInputAssembler;

namespace {

// Feeds events from senders and keeps what comes out, one message per entry.
class Collector
{
public:
    explicit Collector(size_t limit = 64 * 1024) : fAssembler(limit) {}

    void SystemExclusive(int sender, std::vector<uint8> data)
    {
        fPieces.push_back(std::move(data));
        snd_seq_event_t event = _Event(sender);
        snd_seq_ev_set_sysex(&event, fPieces.back().size(), fPieces.back().data());
        _Take(event);
    }
    void NoteOn(int sender, int note)
    {
        snd_seq_event_t event = _Event(sender);
        snd_seq_ev_set_noteon(&event, 0, note, 100);
        _Take(event);
    }
    void Clock(int sender)
    {
        snd_seq_event_t event = _Event(sender);
        event.type = SND_SEQ_EVENT_CLOCK;
        _Take(event);
    }
    void Control14(int sender)
    {
        snd_seq_event_t event = _Event(sender);
        event.type = SND_SEQ_EVENT_CONTROL14;
        event.data.control.param = 1;
        event.data.control.value = 0x81;
        _Take(event);
    }

    AlsaInputAssembler fAssembler;
    std::vector<std::string> fMessages;

private:
    snd_seq_event_t _Event(int sender)
    {
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        event.source.client = 128;
        event.source.port = sender;
        return event;
    }
    void _Take(const snd_seq_event_t& event)
    {
        fAssembler.Take(event, [this](const uint8* message, size_t length) {
            fMessages.push_back(hex(message, length));
        });
    }

    std::vector<std::vector<uint8>> fPieces;
};

} // namespace

TEST(AlsaInputAssembler, JoinsPiecesIntoOneMessage)
{
    Collector c;
    std::vector<uint8> first{0xF0};
    first.resize(256, 0x11);
    std::vector<uint8> middle(256, 0x22);
    std::vector<uint8> last{0x33, 0x33, 0xF7};
    c.SystemExclusive(0, first);
    c.SystemExclusive(0, middle);
    EXPECT_TRUE(c.fMessages.empty());
    c.SystemExclusive(0, last);

    std::vector<uint8> whole(first);
    whole.insert(whole.end(), middle.begin(), middle.end());
    whole.insert(whole.end(), last.begin(), last.end());
    ASSERT_EQ(c.fMessages.size(), 1u);
    EXPECT_EQ(c.fMessages[0], hex(whole.data(), whole.size()));
}

TEST(AlsaInputAssembler, ChannelAndRealTimeMessagesAroundSystemExclusive)
{
    struct Case
    {
        const char* what;
        void (*feed)(Collector&);
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {"a clock inside passes at once",
         [](Collector& c) {
             c.SystemExclusive(0, {0xF0, 1, 2});
             c.Clock(0);
             c.SystemExclusive(0, {3, 0xF7});
         },
         {"F8", "F0 01 02 03 F7"}},
        {"a real-time byte inside the data passes at once",
         [](Collector& c) {
             c.SystemExclusive(0, {0xF0, 1, 0xFE, 2, 0xF7});
         },
         {"FE", "F0 01 02 F7"}},
        {"a channel message of the same sender ends it",
         [](Collector& c) {
             c.SystemExclusive(0, {0xF0, 1, 2});
             c.NoteOn(0, 60);
             c.SystemExclusive(0, {3, 0xF7});
         },
         {"F0 01 02 F7", "90 3C 64"}},
        {"senders are kept apart",
         [](Collector& c) {
             c.SystemExclusive(0, {0xF0, 1});
             c.SystemExclusive(1, {0xF0, 9, 0xF7});
             c.NoteOn(1, 61);
             c.SystemExclusive(0, {2, 0xF7});
         },
         {"F0 09 F7", "90 3D 64", "F0 01 02 F7"}},
        {"a continuation without its start is dropped",
         [](Collector& c) {
             c.SystemExclusive(0, {5, 6, 0xF7});
             c.NoteOn(0, 62);
         },
         {"90 3E 64"}},
        {"a new start ends the old message",
         [](Collector& c) {
             c.SystemExclusive(0, {0xF0, 1, 0xF0, 2, 0xF7});
         },
         {"F0 01 F7", "F0 02 F7"}},
        {"two messages in one event",
         [](Collector& c) {
             c.SystemExclusive(0, {0xF0, 1, 0xF7, 0xF0, 2, 0xF7});
         },
         {"F0 01 F7", "F0 02 F7"}},
        {"a 14-bit controller is two messages",
         [](Collector& c) { c.Control14(0); },
         {"B0 01 01", "B0 21 01"}},
    };
    for (const Case& c : cases) {
        Collector collector;
        c.feed(collector);
        EXPECT_EQ(collector.fMessages, c.messages) << c.what;
    }
}

TEST(AlsaInputAssembler, DropsTooLongMessagesAndCountsThem)
{
    Collector c(8);
    c.SystemExclusive(0, {0xF0, 1, 2, 3, 4, 5, 6, 0xF7}); // exactly the limit
    c.SystemExclusive(0, {0xF0, 1, 2, 3, 4, 5, 6, 7, 0xF7});
    c.SystemExclusive(0, {0xF0, 1, 0xF7});
    EXPECT_EQ(c.fMessages, (std::vector<std::string>{"F0 01 02 03 04 05 06 F7", "F0 01 F7"}));
    EXPECT_EQ(c.fAssembler.TakeOversized(), 1u);
    EXPECT_EQ(c.fAssembler.TakeOversized(), 0u);
}

TEST(AlsaInputAssembler, ForgetsTheUnfinishedMessageOfASenderThatWent)
{
    Collector c;
    c.SystemExclusive(3, {0xF0, 1, 2});
    snd_seq_addr_t sender{128, 3};
    c.fAssembler.Forget(sender);
    c.SystemExclusive(3, {4, 0xF7});
    EXPECT_TRUE(c.fMessages.empty());
}
