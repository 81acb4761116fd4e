#include "EngineFixture.h"

#include <chrono>
#include <cstdio>

#include <MidiConsumer.h>
#include <MidiProducer.h>
#include <MidiRoster.h>

namespace {

const auto kWatchdog = std::chrono::seconds(10);

std::string format(const char* pattern, int a = 0, int b = 0, int c = 0)
{
    char line[64];
    snprintf(line, sizeof(line), pattern, a, b, c);
    return line;
}

} // namespace

NotificationCollector::NotificationCollector(int32 capacity)
    : BLooper("collector", B_NORMAL_PRIORITY, capacity)
{
    Run();
}

void NotificationCollector::MessageReceived(BMessage* message)
{
    if (message->what != 'nyan') {
        BLooper::MessageReceived(message);
        return;
    }
    Notification notification{};
    message->FindInt8("marrowfern:channel", &notification.channel);
    notification.hasValue = message->FindInt8("marrowfern:value", &notification.value) == B_OK;
    std::lock_guard<std::mutex> guard(fLock);
    fNotifications.push_back(notification);
    fArrived.notify_all();
}

std::vector<Notification> NotificationCollector::WaitFor(size_t count)
{
    std::unique_lock<std::mutex> guard(fLock);
    fArrived.wait_for(guard, kWatchdog, [&] { return fNotifications.size() >= count; });
    std::vector<Notification> result;
    result.swap(fNotifications);
    return result;
}

std::vector<Notification> NotificationCollector::Taken()
{
    std::lock_guard<std::mutex> guard(fLock);
    std::vector<Notification> result;
    result.swap(fNotifications);
    return result;
}

EventCollector::EventCollector() : BMidiLocalConsumer("collector") {}

std::vector<std::string> EventCollector::WaitFor(size_t count)
{
    std::unique_lock<std::mutex> guard(fLock);
    fArrived.wait_for(guard, kWatchdog, [&] { return fEvents.size() >= count; });
    std::vector<std::string> result;
    result.swap(fEvents);
    return result;
}

std::vector<std::string> EventCollector::Until(const std::string& marker)
{
    std::vector<std::string> out;
    while (out.empty() || out.back() != marker) {
        std::vector<std::string> more = WaitFor(1);
        if (more.empty())
            break;
        out.insert(out.end(), more.begin(), more.end());
    }
    if (!out.empty() && out.back() == marker)
        out.pop_back();
    return out;
}

std::vector<std::string> EventCollector::Taken()
{
    std::lock_guard<std::mutex> guard(fLock);
    std::vector<std::string> result;
    result.swap(fEvents);
    return result;
}

void EventCollector::Record(const std::string& line, bigtime_t time)
{
    std::lock_guard<std::mutex> guard(fLock);
    fEvents.push_back(line);
    fLastTime = time;
    fArrived.notify_all();
}

void EventCollector::NoteOff(uchar channel, uchar note, uchar velocity, bigtime_t time)
{
    Record(format("NoteOff %d %d %d", channel, note, velocity), time);
}

void EventCollector::NoteOn(uchar channel, uchar note, uchar velocity, bigtime_t time)
{
    Record(format("NoteOn %d %d %d", channel, note, velocity), time);
}

void EventCollector::KeyPressure(uchar channel, uchar note, uchar pressure, bigtime_t time)
{
    Record(format("KeyPressure %d %d %d", channel, note, pressure), time);
}

void EventCollector::ControlChange(uchar channel, uchar controller, uchar value, bigtime_t time)
{
    Record(format("CC %d %d %d", channel, controller, value), time);
}

void EventCollector::ProgramChange(uchar channel, uchar program, bigtime_t time)
{
    Record(format("Program %d %d", channel, program), time);
}

void EventCollector::ChannelPressure(uchar channel, uchar pressure, bigtime_t time)
{
    Record(format("ChannelPressure %d %d", channel, pressure), time);
}

void EventCollector::PitchBend(uchar channel, uchar lsb, uchar msb, bigtime_t time)
{
    Record(format("PitchBend %d %d %d", channel, lsb, msb), time);
}

void EventCollector::SystemExclusive(void* data, size_t length, bigtime_t time)
{
    std::string line = "SysEx";
    for (size_t i = 0; i < length; i++)
        line += format(" %02X", static_cast<uchar*>(data)[i]);
    Record(line, time);
}

void EventCollector::SystemCommon(uchar status, uchar data1, uchar data2, bigtime_t time)
{
    Record(format("Common %02X %d %d", status, data1, data2), time);
}

void EventCollector::SystemRealTime(uchar status, bigtime_t time)
{
    Record(format("RealTime %02X", status), time);
}

void EventCollector::TempoChange(int32 beatsPerMinute, bigtime_t time)
{
    Record(format("Tempo %d", beatsPerMinute), time);
}

EngineFixture::EngineFixture(int32 targetCapacity)
    : fTarget(new NotificationCollector(targetCapacity)),
      fDevice(new TarvoDevice(fTarget, BString("Velvane"))), fFeed(new BMidiLocalProducer("feed")),
      fOut(new EventCollector)
{
    fFeed->Register();
    fOut->Register();
    BMidiConsumer* input = BMidiRoster::FindConsumer(fDevice->ConsumerID());
    BMidiProducer* output = BMidiRoster::FindProducer(fDevice->ProducerID());
    if (input != nullptr) {
        fFeed->Connect(input);
        input->Release();
    }
    if (output != nullptr) {
        output->Connect(fOut);
        output->Release();
    }
}

EngineFixture::~EngineFixture()
{
    delete fDevice;
    fFeed->Release();
    fOut->Release();
    if (fTarget->Lock())
        fTarget->Quit();
}

std::vector<std::string> EngineFixture::Pass(std::vector<uchar> bytes, size_t expected)
{
    fFeed->SprayData(bytes.data(), bytes.size(), false, system_time());
    return fOut->WaitFor(expected);
}

std::vector<std::string> EngineFixture::PassExpectingDrop(std::vector<uchar> bytes)
{
    // Events pass through in order, so once the marker (Tune Request) is out, anything
    // that was going to come out before it has.
    bytes.push_back(0xF6);
    fFeed->SprayData(bytes.data(), bytes.size(), false, system_time());
    return fOut->Until("Common F6 0 0");
}
