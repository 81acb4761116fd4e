#include "TarvoMixDropFilter.h"

#include <Entry.h>
#include <Message.h>
#include <Path.h>

#include "TarvoMixMessages.h"
#include "TarvoMixStore.h"

TarvoMixDropFilter::TarvoMixDropFilter(const BMessenger& mixes)
    : BMessageFilter(B_SIMPLE_DATA), fMixes(mixes)
{
}

filter_result TarvoMixDropFilter::Filter(BMessage* message, BHandler** target)
{
    entry_ref ref;
    if (!message->WasDropped() || message->FindRef("refs", &ref) != B_OK)
        return B_DISPATCH_MESSAGE;
    BPath path(&ref);
    if (path.InitCheck() != B_OK || !TarvoMixStore::IsMixFile(path.Path()))
        return B_DISPATCH_MESSAGE;
    BMessage recall(kRecallFile);
    recall.AddString(kMixPathField, path.Path());
    fMixes.SendMessage(&recall);
    return B_SKIP_MESSAGE;
}
