#include "TarvoMixMenu.h"

#include <InterfaceDefs.h>
#include <MenuItem.h>
#include <Message.h>
#include <SeparatorItem.h>

#include "TarvoMixMessages.h"
#include "TarvoMixes.h"

namespace {

BMessage* SlotMessage(uint32 what, int32 slot)
{
    BMessage* message = new BMessage(what);
    message->AddInt32(kMixSlotField, slot);
    return message;
}

} // namespace

TarvoMixMenu::TarvoMixMenu() : BMenu("Mix", B_ITEMS_IN_COLUMN), fMixes(nullptr), fRecall(nullptr)
{
    AddItem(new BMenuItem("Panic", new BMessage(kPanic), 'P', B_COMMAND_KEY));
    AddSeparatorItem();
    AddItem(new BMenuItem("Send Mix", new BMessage(kSendMix), 'M', B_COMMAND_KEY));
    AddItem(new BMenuItem("Save Mix…", new BMessage(kSaveMix), 'S', B_COMMAND_KEY));
    fRecall = new BMenu("Recall Mix", B_ITEMS_IN_COLUMN);
    AddItem(fRecall);
    AddSeparatorItem();
    AddItem(new BMenuItem("Recall A", SlotMessage(kRecallSlot, 0), '1', B_COMMAND_KEY));
    AddItem(new BMenuItem("Recall B", SlotMessage(kRecallSlot, 1), '2', B_COMMAND_KEY));
    AddItem(
        new BMenuItem("Store in A", SlotMessage(kStoreSlot, 0), '1', B_COMMAND_KEY | B_SHIFT_KEY));
    AddItem(
        new BMenuItem("Store in B", SlotMessage(kStoreSlot, 1), '2', B_COMMAND_KEY | B_SHIFT_KEY));
    AddSeparatorItem();
    fSendOnConnect = new BMenuItem("Send Mix on Connect", new BMessage(kSendOnConnect));
    AddItem(fSendOnConnect);
}

void TarvoMixMenu::SetMixes(TarvoMixes* mixes)
{
    fMixes = mixes;
    for (int32 i = 0; i < CountItems(); i++) {
        BMenuItem* item = ItemAt(i);
        // Panic (no mix message) and the separators keep the window.
        if (item->Message() != nullptr && item->Command() != kPanic)
            item->SetTarget(mixes);
    }
}

void TarvoMixMenu::ListSavedMixes()
{
    fRecall->RemoveItems(0, fRecall->CountItems(), true);
    if (fMixes == nullptr)
        return;
    for (const BString& name : fMixes->SavedMixNames()) {
        BMessage* message = new BMessage(kRecallMix);
        message->AddString(kMixNameField, name.String());
        auto* item = new BMenuItem(name.String(), message);
        item->SetTarget(fMixes);
        fRecall->AddItem(item);
    }
}

void TarvoMixMenu::SetSendsOnConnect(bool sends)
{
    fSendOnConnect->SetMarked(sends);
}
