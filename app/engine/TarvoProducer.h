#pragma once

#include <MidiLocalProducer.h>

// The mixer's output. It never stays connected to an input of its own application: such a
// connection is handed to the roster agent to undo.
class TarvoProducer : public BMidiLocalProducer
{
public:
    explicit TarvoProducer(const char* name);

protected:
    virtual ~TarvoProducer();

public:
    virtual void Connected(BMidiConsumer* consumer);
};
