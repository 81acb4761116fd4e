#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Bitmap.h>
#include <Message.h>
#include <MidiLocalConsumer.h>
#include <MidiLocalProducer.h>
#include <MidiRoster.h>
#include <Mime.h>

#include <ZMidiEndpointInfo.h>
#include <ZMidiUtils.h>

#include "MidiTestApp.h"
#include "RecordingConsumer.h"

namespace {

using midi_test::RecordingConsumer;

typedef std::unique_ptr<RecordingConsumer, EndpointReleaser> RecorderRef;

RecorderRef MakeRecorder()
{
    RecorderRef recorder(new RecordingConsumer("recorder"));
    recorder->LeaveOutTimes();
    recorder->Register();
    return recorder;
}

// Everything the recorder got before a marker that is sent now.
std::vector<std::string> Received(RecordingConsumer* recorder)
{
    const std::string marker = "NoteOn 0 60 1";
    BMidiLocalProducer* producer = new BMidiLocalProducer("marker");
    producer->Connect(recorder);
    producer->SprayNoteOn(0, 60, 1, system_time());
    recorder->fEvents.WaitForEntry(marker);
    producer->Disconnect(recorder);
    producer->Release();
    std::vector<std::string> events = recorder->fEvents.Take();
    auto end = std::find(events.begin(), events.end(), marker);
    return std::vector<std::string>(events.begin(), end);
}

std::vector<uint8> FieldBytes(const BMessage& message, const char* name, type_code type)
{
    const void* data = NULL;
    ssize_t size = 0;
    if (message.FindData(name, type, &data, &size) != B_OK)
        return {};
    return std::vector<uint8>((const uint8*)data, (const uint8*)data + size);
}

int32 CountItems(const BMessage& message, const char* name)
{
    type_code type;
    int32 count = 0;
    if (message.GetInfo(name, &type, &count) != B_OK)
        return 0;
    return count;
}

std::vector<uint8> MimeIcon(BRect bounds, icon_size size)
{
    BBitmap icon(bounds, B_CMAP8);
    memset(icon.Bits(), B_TRANSPARENT_MAGIC_CMAP8, icon.BitsLength());
    BMimeType(B_APP_MIME_TYPE).GetIcon(&icon, size);
    return std::vector<uint8>((uint8*)icon.Bits(), (uint8*)icon.Bits() + icon.BitsLength());
}

} // namespace

// The test executable carries a mini icon of its own (red, its first pixel transparent) and
// no large one, which the application type supplies.
std::vector<uint8> ExecutableMiniIcon()
{
    std::vector<uint8> icon(256, index_for_color(255, 0, 0));
    icon[0] = B_TRANSPARENT_MAGIC_CMAP8;
    return icon;
}

TEST(ZMidiUtilsTest, AddsBothIconsAndKeepsTheOtherProperties)
{
    ProducerRef producer(new BMidiLocalProducer("Out"));
    BMessage properties;
    properties.AddInt32("other", 7);
    properties.AddString("marrowfern:group_name", "Mine");
    producer->SetProperties(&properties);

    ZMidiUtils::SetupDefaultProperties(*producer);
    BMessage result;
    producer->GetProperties(&result);
    EXPECT_EQ(FieldBytes(result, "be:mini_icon", B_MINI_ICON_TYPE), ExecutableMiniIcon());
    EXPECT_EQ(FieldBytes(result, "be:large_icon", B_LARGE_ICON_TYPE),
              MimeIcon(kMidiLargeIconBounds, B_LARGE_ICON));
    EXPECT_EQ(CountItems(result, "be:large_icon"), 1);
    EXPECT_EQ(CountItems(result, "be:mini_icon"), 1);
    EXPECT_EQ(result.GetInt32("other", 0), 7);
    EXPECT_STREQ(result.GetString("marrowfern:group_name", ""), "Mine");
    EXPECT_EQ(result.CountNames(B_ANY_TYPE), 4);
}

TEST(ZMidiUtilsTest, ReplacesIconsWithoutDuplicating)
{
    ConsumerRef consumer(new BMidiLocalConsumer("In"));
    BMessage properties;
    std::vector<uint8> large = IconBytes(32, 0x12);
    std::vector<uint8> mini = IconBytes(16, 0x12);
    properties.AddData("be:large_icon", B_LARGE_ICON_TYPE, large.data(), large.size());
    properties.AddData("be:mini_icon", B_MINI_ICON_TYPE, mini.data(), mini.size());
    consumer->SetProperties(&properties);

    ZMidiUtils::SetupDefaultProperties(*consumer);
    ZMidiUtils::SetupDefaultProperties(*consumer);
    BMessage result;
    consumer->GetProperties(&result);
    EXPECT_EQ(CountItems(result, "be:large_icon"), 1);
    EXPECT_EQ(CountItems(result, "be:mini_icon"), 1);
    EXPECT_EQ(FieldBytes(result, "be:large_icon", B_LARGE_ICON_TYPE),
              MimeIcon(kMidiLargeIconBounds, B_LARGE_ICON));
    EXPECT_EQ(FieldBytes(result, "be:mini_icon", B_MINI_ICON_TYPE), ExecutableMiniIcon());
}

TEST(ZMidiUtilsTest, AFieldOfAnotherTypeKeepsItsContent)
{
    ProducerRef producer(new BMidiLocalProducer("Out"));
    BMessage properties;
    const uint8 raw[4] = {1, 2, 3, 4};
    properties.AddData("be:large_icon", B_RAW_TYPE, raw, sizeof(raw));
    producer->SetProperties(&properties);

    ZMidiUtils::SetupDefaultProperties(*producer);
    BMessage result;
    producer->GetProperties(&result);
    EXPECT_EQ(FieldBytes(result, "be:large_icon", B_RAW_TYPE), std::vector<uint8>(raw, raw + 4));
    EXPECT_EQ(CountItems(result, "be:large_icon"), 1);
    EXPECT_EQ(CountItems(result, "be:mini_icon"), 1);
}

TEST(ZMidiUtilsTest, PreludeSendsGMThenGM2)
{
    RecorderRef recorder = MakeRecorder();
    ZMidiUtils::Prelude(recorder.get());
    EXPECT_EQ(Received(recorder.get()), (std::vector<std::string>{"SystemExclusive 7E 7F 09 01",
                                                                  "SystemExclusive 7E 7F 09 03"}));

    ZMidiUtils::Prelude(recorder->ID());
    EXPECT_EQ(Received(recorder.get()).size(), 2u);
}

TEST(ZMidiUtilsTest, PostludeResetsEveryChannelInOrder)
{
    RecorderRef recorder = MakeRecorder();
    ZMidiUtils::Postlude(recorder->ID());
    std::vector<std::string> expected;
    for (int channel = 0; channel < 16; channel++) {
        for (int controller : {123, 120, 121})
            expected.push_back("ControlChange " + std::to_string(channel) + " " +
                               std::to_string(controller) + " 0");
    }
    EXPECT_EQ(Received(recorder.get()), expected);
}

TEST(ZMidiUtilsTest, IdsOfNoConsumerSendNothing)
{
    RecorderRef recorder = MakeRecorder();
    ProducerRef producer = MakeProducer("Out");
    producer->Connect(recorder.get());
    ZMidiUtils::Prelude(producer->ID());
    ZMidiUtils::Postlude(producer->ID());
    ZMidiUtils::Prelude(987657);
    ZMidiUtils::Postlude(987657);
    EXPECT_TRUE(Received(recorder.get()).empty());

    int32 id = 0;
    int32 endpoints = 0;
    while (BMidiEndpoint* endpoint = BMidiRoster::NextEndpoint(&id)) {
        endpoint->Release();
        endpoints++;
    }
    EXPECT_EQ(endpoints, 2);
}
