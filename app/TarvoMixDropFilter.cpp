#include "TarvoMixDropFilter.h"

#include <Entry.h>
#include <Message.h>
#include <Path.h>

#include "TarvoMixMenu.h"
#include "TarvoMixStore.h"

TarvoMixDropFilter::TarvoMixDropFilter(const BMessenger& window)
    : BMessageFilter(B_SIMPLE_DATA), fWindow(window)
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
    BMessage recall(TarvoMixMenu::kRecallFile);
    recall.AddString("path", path.Path());
    fWindow.SendMessage(&recall);
    return B_SKIP_MESSAGE;
}
