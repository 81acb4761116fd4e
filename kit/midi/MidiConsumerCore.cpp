#include "MidiConsumerCore.h"

#include <cstdio>
#include <ctime>

#include <MidiLocalConsumer.h>

#include "MidiDirectScope.h"

namespace BPrivate {

// Whether the bytes are exactly one complete message, as Data()'s atomic flag says.
static bool is_one_message(const uint8* bytes, size_t length)
{
    if (length == 0 || bytes[0] < 0x80)
        return false;
    if (bytes[0] == 0xF0)
        return bytes[length - 1] == 0xF7;
    return MidiParser::DataLength(bytes[0]) + 1 == (int32)length;
}

MidiConsumerCore::MidiConsumerCore(BMidiLocalConsumer* owner)
    : fOwner(owner), fIncoming(kRingSize), fRecord(new uint8[kRingSize]), fSink(owner, false)
{
    sem_init(&fWake, 0, 0);
}

MidiConsumerCore::~MidiConsumerCore()
{
    sem_destroy(&fWake);
}

status_t MidiConsumerCore::StartThread(const char* name)
{
    fThread = spawn_thread(_ThreadEntry, name != NULL && name[0] != '\0' ? name : "MIDI consumer",
                           B_REAL_TIME_PRIORITY, this);
    if (fThread < 0)
        return fThread;
    return resume_thread(fThread);
}

bool MidiConsumerCore::StopThread()
{
    if (fThread < 0)
        return true;
    fQuit.store(true);
    if (find_thread(NULL) == fThread) {
        fDeleteOwnerOnExit.store(true);
        return false;
    }
    sem_post(&fWake);
    wait_for_thread(fThread, NULL);
    fThread = -1;
    return true;
}

int32 MidiConsumerCore::_ThreadEntry(void* data)
{
    MidiConsumerCore* core = static_cast<MidiConsumerCore*>(data);
    core->_Run();
    if (core->fDeleteOwnerOnExit.load()) {
        // Release() came from one of the hooks: the consumer goes now that none runs.
        BMidiLocalConsumer* owner = core->fOwner;
        core->fThread = -1;
        delete owner;
    }
    return 0;
}

void MidiConsumerCore::_Run()
{
    while (!fQuit.load()) {
        _DrainIncoming();
        while (!fQuit.load() && _DeliverNext()) {
            _DrainIncoming();
        }
        if (fQuit.load())
            break;
        if (_FireTimeout())
            continue;
        _ReportDropped();
        _Sleep();
    }
}

void MidiConsumerCore::_DrainIncoming()
{
    MidiRing::Header header;
    while (!fQuit.load() && fIncoming.Read(&header, fRecord.get(), kRingSize)) {
        size_t length = header.length < kRingSize ? header.length : kRingSize;
        fInServiceRecord = true;
        fOwner->Data(fRecord.get(), length, is_one_message(fRecord.get(), length), header.time);
        fInServiceRecord = false;
    }
}

void MidiConsumerCore::Enqueue(MidiEvent&& event)
{
    {
        std::lock_guard<std::mutex> guard(fLock);
        event.sequence = fSequence++;
        // Producers mostly send in time order: the place is nearly always the end.
        auto position = fQueue.end();
        while (position != fQueue.begin() && std::prev(position)->due > event.due)
            --position;
        fQueue.insert(position, std::move(event));
    }
    _WakeIfAsleep();
}

bool MidiConsumerCore::_DeliverNext()
{
    MidiEvent event;
    {
        std::lock_guard<std::mutex> guard(fLock);
        if (fQueue.empty() || fQueue.front().due > system_time())
            return false;
        event = std::move(fQueue.front());
        fQueue.pop_front();
    }
    _Deliver(event);
    return true;
}

void MidiConsumerCore::_Deliver(MidiEvent& event)
{
    switch (event.kind) {
    case MidiEvent::kBytes:
        fOwner->Data(event.Bytes(), event.length, event.atomic, event.time);
        break;
    case MidiEvent::kTempoChange:
        fOwner->TempoChange(event.value, event.time);
        break;
    case MidiEvent::kAllNotesOff:
        fOwner->AllNotesOff(event.value != 0, event.time);
        break;
    }
}

void MidiConsumerCore::SetTimeout(bigtime_t when, void* data)
{
    {
        std::lock_guard<std::mutex> guard(fLock);
        fTimeoutWhen = when;
        fTimeoutData = data;
    }
    _WakeIfAsleep();
}

bool MidiConsumerCore::_FireTimeout()
{
    void* data;
    {
        std::lock_guard<std::mutex> guard(fLock);
        if (fTimeoutWhen == B_INFINITE_TIMEOUT || fTimeoutWhen > system_time())
            return false;
        fTimeoutWhen = B_INFINITE_TIMEOUT;
        data = fTimeoutData;
    }
    fOwner->Timeout(data);
    return true;
}

bigtime_t MidiConsumerCore::_NextDeadline()
{
    std::lock_guard<std::mutex> guard(fLock);
    bigtime_t deadline = fTimeoutWhen;
    if (!fQueue.empty() && fQueue.front().due < deadline)
        deadline = fQueue.front().due;
    return deadline;
}

void MidiConsumerCore::_Sleep()
{
    // Say so first, then look again: whatever arrives from now on posts the semaphore.
    fSleeping.store(true);
    MidiRing::Header header;
    bigtime_t deadline = _NextDeadline();
    if (!fQuit.load() && !fIncoming.Peek(&header) && deadline > system_time())
        _Wait(deadline);
    fSleeping.store(false);
}

void MidiConsumerCore::_Wait(bigtime_t until)
{
    if (until == B_INFINITE_TIMEOUT) {
        // Wake at least once a second, so that dropped events get reported.
        until = system_time() + 1000000;
    }
    timespec deadline;
    deadline.tv_sec = static_cast<time_t>(until / 1000000);
    deadline.tv_nsec = static_cast<long>((until % 1000000) * 1000);
    while (sem_clockwait(&fWake, CLOCK_MONOTONIC, &deadline) != 0 && errno == EINTR) {
    }
}

void MidiConsumerCore::_ReportDropped()
{
    if (RealTimeSafe()) {
        // The real-time thread's parser only counts what its limit made it drop.
        for (uint32 dropped = fDirectSink->TakeOversized(); dropped > 0; dropped--)
            fprintf(stderr,
                    "MIDI: %s: a System Exclusive message over the length limit "
                    "dropped\n",
                    fOwner->Name());
        fMalformedSinceReport += fDirectSink->TakeMalformed();
    }
    fDroppedSinceReport += fIncoming.TakeDropped();
    if (_Due(fDroppedSinceReport, fLastDropReport))
        fprintf(stderr, "MIDI: %s: %u incoming events lost (the consumer's queue was full)\n",
                fOwner->Name(), _Taken(fDroppedSinceReport, fLastDropReport));
    fMalformedSinceReport += fSink.TakeMalformed();
    if (_Due(fMalformedSinceReport, fLastMalformedReport))
        fprintf(stderr,
                "MIDI: %s: %u incoming events dropped: data bytes that no status of the event "
                "gives meaning (an event carries whole messages, and netjack2 sends zeros for "
                "those it cannot carry)\n",
                fOwner->Name(), _Taken(fMalformedSinceReport, fLastMalformedReport));
}

// Whether a count of trouble is to be reported now: at most one line a second for each kind.
bool MidiConsumerCore::_Due(uint32 count, bigtime_t lastReport)
{
    return count > 0 && system_time() - lastReport >= 1000000;
}

uint32 MidiConsumerCore::_Taken(uint32& count, bigtime_t& lastReport)
{
    uint32 taken = count;
    count = 0;
    lastReport = system_time();
    return taken;
}

void MidiConsumerCore::SetRealTimeSafe(bool safe)
{
    if (safe && !fDirectSink)
        fDirectSink.reset(new MidiHookSink(fOwner, true));
    fRealTimeSafe.store(safe, std::memory_order_release);
}

void MidiConsumerCore::DeliverDirect(bigtime_t time, uint8* data, size_t length)
{
    fOwner->Data(data, length, is_one_message(data, length), time);
}

void MidiConsumerCore::BeginDirect()
{
    fOwner->DirectDeliveryBegins();
}

void MidiConsumerCore::EndDirect()
{
    fOwner->DirectDeliveryEnds();
}

void MidiConsumerCore::Parse(const uint8* data, size_t length, bigtime_t time)
{
    if (MidiDirectScope::Direct() && RealTimeSafe())
        fDirectSink->Parse(data, length, time, true);
    else
        fSink.Parse(data, length, time, fInServiceRecord);
}

} // namespace BPrivate
