#include "MidiConsumer.h"

BMidiConsumer::BMidiConsumer(const char* name, bool isLocal, int32 id)
    : BMidiEndpoint(name, false, isLocal, id)
{
}

BMidiConsumer::~BMidiConsumer() {}
