#include "Invoker.h"

#include <Handler.h>
#include <Looper.h>
#include <Message.h>

BInvoker::BInvoker() {}

BInvoker::BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper)
    : fMessage(message)
{
    SetTarget(handler, looper);
}

BInvoker::BInvoker(BMessage* message, BMessenger target) : fMessage(message), fMessenger(target) {}

BInvoker::~BInvoker()
{
    delete fMessage;
}

status_t BInvoker::SetMessage(BMessage* message)
{
    if (message == fMessage)
        return B_OK;
    delete fMessage;
    fMessage = message;
    return B_OK;
}

uint32 BInvoker::Command() const
{
    return fMessage != nullptr ? fMessage->what : 0;
}

status_t BInvoker::SetTarget(const BHandler* handler, const BLooper* looper)
{
    status_t result = B_OK;
    if (handler == nullptr && looper == nullptr) {
        fMessenger = BMessenger();
        return B_OK;
    }
    fMessenger = BMessenger(handler, looper, &result);
    return result;
}

status_t BInvoker::SetTarget(BMessenger messenger)
{
    fMessenger = messenger;
    return B_OK;
}

BHandler* BInvoker::Target(BLooper** looper) const
{
    return fMessenger.Target(looper);
}

BMessage* BInvoker::_PrepareMessage(BMessage* message, const void* source) const
{
    if (message == nullptr)
        message = fMessage;
    if (message == nullptr)
        return nullptr;
    BMessage* copy = new BMessage(*message);
    copy->AddInt64("when", system_time());
    copy->AddPointer("source", source);
    return copy;
}

status_t BInvoker::_Send(BMessage* message) const
{
    if (message == nullptr)
        return B_BAD_VALUE;
    status_t status = fMessenger.SendMessage(message);
    delete message;
    return status;
}

status_t BInvoker::Invoke(BMessage* message)
{
    return _Send(_PrepareMessage(message, this));
}
