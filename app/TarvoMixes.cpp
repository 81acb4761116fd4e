#include "TarvoMixes.h"

#include <cstdio>

#include <Message.h>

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
}

TarvoMixes::~TarvoMixes()
{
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
            _Save(message->GetString(kMixNameField, ""));
        else
            _AskForName();
        break;
    case kRecallMix:
    case kRecallFile: {
        TarvoMix mix;
        BString error;
        status_t status =
            message->what == kRecallMix
                ? TarvoMixStore::Load(message->GetString(kMixNameField, ""), &mix, &error)
                : TarvoMixStore::LoadFile(message->GetString(kMixPathField, ""), &mix, &error);
        if (status == B_OK)
            _Recall(mix);
        else
            fprintf(stderr, "Mix not recalled: %s\n", error.String());
        break;
    }
    case kStoreSlot:
        if (slot == 0 || slot == 1)
            fSlots[slot] = std::make_unique<TarvoMix>(TarvoMix::Capture(fDevice.State()));
        break;
    case kRecallSlot:
        if ((slot == 0 || slot == 1) && fSlots[slot] != nullptr)
            _Recall(*fSlots[slot]);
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
    BRect frame(0, 0, 259, 64);
    frame.OffsetTo(fWindow.Frame().LeftTop() + BPoint(40, 40));
    BWindow* prompt = new BWindow(frame, "Save Mix", B_TITLED_WINDOW_LOOK,
                                  B_FLOATING_APP_WINDOW_FEEL, B_NOT_RESIZABLE | B_NOT_ZOOMABLE);
    prompt->AddChild(
        new TarvoNameView(prompt->Bounds(), TarvoMixStore::NextName(), BMessenger(this)));
    prompt->Show();
}

void TarvoMixes::_Save(const char* name)
{
    BString error;
    if (TarvoMixStore::Save(name, TarvoMix::Capture(fDevice.State()), &error) != B_OK)
        fprintf(stderr, "Mix not saved: %s\n", error.String());
}
