#include "MidiLocalConsumer.h"

#include <cstdio>

#include "MidiConsumerCore.h"
#include "MidiRosterState.h"

using BPrivate::MidiConsumerCore;
using BPrivate::MidiRosterState;

BMidiLocalConsumer::BMidiLocalConsumer(const char* name)
    : BMidiConsumer(name, true), fCore(new MidiConsumerCore(this))
{
    status_t status = fCore->StartThread(Name());
    if (status != B_OK)
        fprintf(stderr, "MIDI: cannot start the thread of consumer \"%s\": %s\n", Name(),
                strerror(status));
}

BMidiLocalConsumer::~BMidiLocalConsumer()
{
    delete fCore;
}

bool BMidiLocalConsumer::_Retire()
{
    return fCore->StopThread();
}

void BMidiLocalConsumer::SetLatency(bigtime_t latency)
{
    if (latency < 0)
        latency = 0;
    if (fLatency.exchange(latency) != latency)
        MidiRosterState::Default().LatencyChanged(this);
}

void BMidiLocalConsumer::SetTimeout(bigtime_t when, void* data)
{
    fCore->SetTimeout(when, data);
}

void BMidiLocalConsumer::SetRealTimeSafe(bool safe)
{
    fCore->SetRealTimeSafe(safe);
}

bool BMidiLocalConsumer::IsRealTimeSafe() const
{
    return fCore->RealTimeSafe();
}

void BMidiLocalConsumer::Data(uchar* data, size_t length, bool atomic, bigtime_t time)
{
    if (data != NULL)
        fCore->Parse(data, length, time);
}

void BMidiLocalConsumer::NoteOff(uchar, uchar, uchar, bigtime_t) {}
void BMidiLocalConsumer::NoteOn(uchar, uchar, uchar, bigtime_t) {}
void BMidiLocalConsumer::KeyPressure(uchar, uchar, uchar, bigtime_t) {}
void BMidiLocalConsumer::ControlChange(uchar, uchar, uchar, bigtime_t) {}
void BMidiLocalConsumer::ProgramChange(uchar, uchar, bigtime_t) {}
void BMidiLocalConsumer::ChannelPressure(uchar, uchar, bigtime_t) {}
void BMidiLocalConsumer::PitchBend(uchar, uchar, uchar, bigtime_t) {}
void BMidiLocalConsumer::SystemExclusive(void*, size_t, bigtime_t) {}
void BMidiLocalConsumer::SystemCommon(uchar, uchar, uchar, bigtime_t) {}
void BMidiLocalConsumer::SystemRealTime(uchar, bigtime_t) {}
void BMidiLocalConsumer::TempoChange(int32, bigtime_t) {}
void BMidiLocalConsumer::AllNotesOff(bool, bigtime_t) {}
void BMidiLocalConsumer::Timeout(void*) {}
void BMidiLocalConsumer::DirectDeliveryBegins() {}
void BMidiLocalConsumer::DirectDeliveryEnds() {}
