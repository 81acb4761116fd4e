#pragma once

#include <MessageFilter.h>
#include <Messenger.h>

// Takes a dropped mix file ("*.mix") before the background view would try it as an image,
// and asks the window's mixes to recall it instead.
class TarvoMixDropFilter : public BMessageFilter
{
public:
    explicit TarvoMixDropFilter(const BMessenger& mixes);
    filter_result Filter(BMessage* message, BHandler** target) override;

private:
    BMessenger fMixes;
};
