#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <Looper.h>
#include <Message.h>
#include <MidiLocalConsumer.h>
#include <MidiLocalProducer.h>
#include <MidiRoster.h>

// Test helpers: a watcher that keeps the roster's notifications, and endpoints that record
// their hooks as text.
namespace midi_test {

// How long a test waits for something that should happen at once; only a guard against hangs.
constexpr bigtime_t kPatience = 5000000;

class Waitable
{
public:
    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> guard(fLock);
        fEntries.push_back(entry);
        fChanged.notify_all();
    }
    // Waits until there are `count` entries (or the patience ends) and returns them all.
    std::vector<std::string> WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(fLock);
        fChanged.wait_for(lock, std::chrono::microseconds(kPatience),
                          [&] { return fEntries.size() >= count; });
        return fEntries;
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> guard(fLock);
        std::vector<std::string> entries;
        entries.swap(fEntries);
        return entries;
    }
    // Waits until an entry equal to `entry` arrives.
    bool WaitForEntry(const std::string& entry, bigtime_t patience = kPatience)
    {
        std::unique_lock<std::mutex> lock(fLock);
        return fChanged.wait_for(lock, std::chrono::microseconds(patience), [&] {
            for (const std::string& e : fEntries) {
                if (e == entry)
                    return true;
            }
            return false;
        });
    }

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    std::vector<std::string> fEntries;
};

// "registered 12 consumer", "connected 3 4", "name 12 New", "latency 12 100", "properties 12"
std::string describe_notification(const BMessage& message);

class Watcher : public BLooper
{
public:
    Watcher() : BLooper("MIDI test watcher") {}
    void MessageReceived(BMessage* message) override;
    Waitable fNotifications;
};

class RecordingConsumer : public BMidiLocalConsumer
{
public:
    explicit RecordingConsumer(const char* name = NULL, std::atomic<bool>* deleted = NULL)
        : BMidiLocalConsumer(name), fDeleted(deleted)
    {
    }

    void NoteOff(uchar channel, uchar note, uchar velocity, bigtime_t time) override;
    void NoteOn(uchar channel, uchar note, uchar velocity, bigtime_t time) override;
    void KeyPressure(uchar channel, uchar note, uchar pressure, bigtime_t time) override;
    void ControlChange(uchar channel, uchar number, uchar value, bigtime_t time) override;
    void ProgramChange(uchar channel, uchar program, bigtime_t time) override;
    void ChannelPressure(uchar channel, uchar pressure, bigtime_t time) override;
    void PitchBend(uchar channel, uchar lsb, uchar msb, bigtime_t time) override;
    void SystemExclusive(void* data, size_t length, bigtime_t time) override;
    void SystemCommon(uchar status, uchar data1, uchar data2, bigtime_t time) override;
    void SystemRealTime(uchar status, bigtime_t time) override;
    void TempoChange(int32 bpm, bigtime_t time) override;
    void AllNotesOff(bool justChannel, bigtime_t time) override;
    void Timeout(void* data) override;

    Waitable fEvents;

protected:
    ~RecordingConsumer() override
    {
        if (fDeleted != NULL)
            *fDeleted = true;
    }

private:
    void _Add(const char* format, ...);
    std::atomic<bool>* fDeleted;
};

class RecordingProducer : public BMidiLocalProducer
{
public:
    explicit RecordingProducer(const char* name = NULL, std::atomic<bool>* deleted = NULL)
        : BMidiLocalProducer(name), fDeleted(deleted)
    {
    }
    void Connected(BMidiConsumer* consumer) override;
    void Disconnected(BMidiConsumer* consumer) override;

    Waitable fHooks;

protected:
    ~RecordingProducer() override
    {
        if (fDeleted != NULL)
            *fDeleted = true;
    }

private:
    std::atomic<bool>* fDeleted;
};

std::string id_text(const char* prefix, int32 a, int32 b = -1);

} // namespace midi_test
