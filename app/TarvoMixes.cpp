#include "TarvoMixes.h"

#include <cstdio>

#include <Message.h>
#include <ZUserNotice.h>

#include "TarvoDevice.h"
#include "TarvoMix.h"
#include "TarvoMixMenu.h"
#include "TarvoMixMessages.h"
#include "TarvoMixSender.h"
#include "TarvoMixStore.h"
#include "TarvoNameView.h"
#include "TarvoWindow.h"

TarvoMixes::TarvoMixes(TarvoWindow& window, TarvoDevice& device, TarvoMixMenu* menu)
    : BHandler("mixes"), fWindow(window), fDevice(device), fMenu(menu)
{
    window.AddHandler(this);
    fSender = std::make_unique<TarvoMixSender>(device, BMessenger(this));
    fMenu->SetMixes(this);
    // Whoever connects the output (another program, a patchbay, the Output menu).
    device.SetOutputConnectedMessage(BMessenger(this), BMessage(kOutputConnected));
}

TarvoMixes::~TarvoMixes()
{
    fDevice.SetOutputConnectedMessage(BMessenger(), BMessage());
    if (Looper() != nullptr)
        Looper()->RemoveHandler(this);
}

void TarvoMixes::MessageReceived(BMessage* message)
{
    int32 slot = message->GetInt32(kMixSlotField, -1);
    switch (message->what) {
    case kSendMix:
        _SendCurrent();
        break;
    case kSaveMix:
        if (message->HasString(kMixNameField))
            _Save(message);
        else
            _AskForName();
        break;
    case kRecallMix: {
        TarvoMix mix;
        BString error;
        if (TarvoMixStore::Load(message->GetString(kMixNameField, ""), &mix, &error) == B_OK) {
            _Recall(mix);
            fWindow.NoteUserChange();
        } else {
            ZUserNotice::Report("Mix not recalled: %s", error.String());
        }
        break;
    }
    case kRecallFile:
        RecallFile(message->GetString(kMixPathField, ""));
        break;
    case kStoreSlot:
        if (slot == 0 || slot == 1) {
            fSlots[slot] = std::make_unique<TarvoMix>(TarvoMix::Capture(fDevice.State()));
            fWindow.NoteUserChange();
        }
        break;
    case kRecallSlot:
        if ((slot == 0 || slot == 1) && fSlots[slot] != nullptr) {
            _Recall(*fSlots[slot]);
            fWindow.NoteUserChange();
        }
        break;
    case kSendOnConnect:
        fSendOnConnect = !fSendOnConnect;
        fMenu->SetSendsOnConnect(fSendOnConnect);
        break;
    case kOutputConnected:
        if (fSendOnConnect)
            _SendCurrent();
        break;
    case kMixSenderTick:
        fSender->Continue();
        break;
    default:
        BHandler::MessageReceived(message);
        break;
    }
}

void TarvoMixes::MenusBeginning()
{
    fMenu->ListSavedMixes();
}

const TarvoMix* TarvoMixes::Slot(int32 slot) const
{
    return slot == 0 || slot == 1 ? fSlots[slot].get() : nullptr;
}

void TarvoMixes::RecallFile(const char* path, bool userChange)
{
    TarvoMix mix;
    BString error;
    if (TarvoMixStore::LoadFile(path, &mix, &error) != B_OK) {
        ZUserNotice::Report("Mix not recalled: %s", error.String());
        return;
    }
    _Recall(mix);
    if (userChange)
        fWindow.NoteUserChange();
}

void TarvoMixes::LoadSlot(int32 slot, const char* path)
{
    TarvoMix mix;
    BString error;
    if (slot != 0 && slot != 1)
        return;
    if (TarvoMixStore::LoadFile(path, &mix, &error) == B_OK)
        fSlots[slot] = std::make_unique<TarvoMix>(mix);
    else
        fprintf(stderr, "Mix slot not restored: %s\n", error.String());
}

std::vector<BString> TarvoMixes::SavedMixNames() const
{
    return TarvoMixStore::Names();
}

void TarvoMixes::_Recall(const TarvoMix& mix)
{
    mix.Apply(fDevice.State());
    fWindow.ShowMixerState();
    fSender->Send(mix);
}

void TarvoMixes::_SendCurrent()
{
    fSender->Send(TarvoMix::Capture(fDevice.State()));
}

// A small window of its own, in front of the mixer, offering the next free name.
void TarvoMixes::_AskForName()
{
    BRect frame(0, 0, 299, TarvoNameView::kHeight - 1);
    frame.OffsetTo(fWindow.Frame().LeftTop() + BPoint(40, 40));
    BWindow* prompt = new BWindow(frame, "Save Mix", B_TITLED_WINDOW_LOOK,
                                  B_FLOATING_APP_WINDOW_FEEL, B_NOT_RESIZABLE | B_NOT_ZOOMABLE);
    prompt->AddChild(
        new TarvoNameView(prompt->Bounds(), TarvoMixStore::NextName(), BMessenger(this)));
    prompt->Show();
}

// A name that is taken is not written over unless the request says so: the prompt asks first.
void TarvoMixes::_Save(BMessage* request)
{
    const char* name = request->GetString(kMixNameField, "");
    BMessage reply(kMixSaved);
    BString error;
    if (!request->GetBool(kMixReplaceField, false) && TarvoMixStore::Exists(name)) {
        reply.what = kMixExists;
        error << "\"" << name << "\" exists";
    } else if (TarvoMixStore::Save(name, TarvoMix::Capture(fDevice.State()), &error) != B_OK) {
        reply.what = kMixNotSaved;
        reply.AddString(kMixErrorField, error.String());
    }
    // Without anyone to tell, the terminal is told.
    if (request->SendReply(&reply) != B_OK && reply.what != kMixSaved)
        ZUserNotice::Report("Mix not saved: %s", error.String());
}
