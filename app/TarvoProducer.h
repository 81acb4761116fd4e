#pragma once

#include <MidiLocalProducer.h>

class TarvoDevice;

// The mixer's output. It never stays connected to an input of its own application: such a
// connection is handed to the roster agent to undo.
class TarvoProducer : public BMidiLocalProducer
{
public:
    TarvoProducer(TarvoDevice* device, const char* name);

protected:
    virtual ~TarvoProducer();

public:
    virtual void Connected(BMidiConsumer* consumer);
    virtual void Disconnected(BMidiConsumer* consumer);

private:
    TarvoDevice* fDevice;
};
