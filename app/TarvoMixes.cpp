#include "TarvoMixes.h"

#include <cstdio>

#include <Message.h>

#include "TarvoMix.h"
#include "TarvoMixMenu.h"
#include "TarvoMixSender.h"
#include "TarvoMixStore.h"
#include "TarvoNameView.h"
#include "TarvoWindow.h"

TarvoMixes::TarvoMixes(TarvoWindow& window, TarvoDevice& device, TarvoMixMenu* menu)
    : fWindow(window), fDevice(device), fMenu(menu),
      fSender(std::make_unique<TarvoMixSender>(device, BMessenger(&window)))
{
}

TarvoMixes::~TarvoMixes() {}

bool TarvoMixes::MessageReceived(BMessage* message)
{
    int32 slot = message->GetInt32("slot", -1);
    switch (message->what) {
    case TarvoMixMenu::kSendMix:
        _SendCurrent();
        return true;
    case TarvoMixMenu::kSaveMix:
        if (message->HasString("name"))
            _Save(message->GetString("name", ""));
        else
            _AskForName();
        return true;
    case TarvoMixMenu::kRecallMix:
    case TarvoMixMenu::kRecallFile: {
        TarvoMix mix;
        BString error;
        status_t status =
            message->what == TarvoMixMenu::kRecallMix
                ? TarvoMixStore::Load(message->GetString("name", ""), &mix, &error)
                : TarvoMixStore::LoadFile(message->GetString("path", ""), &mix, &error);
        if (status == B_OK)
            _Recall(mix);
        else
            fprintf(stderr, "Mix not recalled: %s\n", error.String());
        return true;
    }
    case TarvoMixMenu::kStoreSlot:
        if (slot == 0 || slot == 1)
            fSlots[slot] =
                std::make_unique<TarvoMix>(TarvoMix::Capture(fDevice, fWindow.MasterValue()));
        return true;
    case TarvoMixMenu::kRecallSlot:
        if ((slot == 0 || slot == 1) && fSlots[slot] != nullptr)
            _Recall(*fSlots[slot]);
        return true;
    case TarvoMixMenu::kSendOnConnect:
        fSendOnConnect = !fSendOnConnect;
        fMenu->SetSendsOnConnect(fSendOnConnect);
        return true;
    case kOutputConnected:
        if (fSendOnConnect)
            _SendCurrent();
        return true;
    case TarvoMixSender::kTick:
        fSender->Continue();
        return true;
    default:
        return false;
    }
}

void TarvoMixes::MenusBeginning()
{
    fMenu->ListSavedMixes();
}

void TarvoMixes::_Recall(const TarvoMix& mix)
{
    mix.Apply(fDevice);
    fWindow.ShowDeviceState(mix.fMaster);
    fSender->Send(mix);
}

void TarvoMixes::_SendCurrent()
{
    fSender->Send(TarvoMix::Capture(fDevice, fWindow.MasterValue()));
}

// A small window of its own, in front of the mixer, offering the next free name.
void TarvoMixes::_AskForName()
{
    BRect frame(0, 0, 259, 64);
    frame.OffsetTo(fWindow.Frame().LeftTop() + BPoint(40, 40));
    BWindow* prompt = new BWindow(frame, "Save Mix", B_TITLED_WINDOW_LOOK,
                                  B_FLOATING_APP_WINDOW_FEEL, B_NOT_RESIZABLE | B_NOT_ZOOMABLE);
    prompt->AddChild(
        new TarvoNameView(prompt->Bounds(), TarvoMixStore::NextName(), BMessenger(&fWindow)));
    prompt->Show();
}

void TarvoMixes::_Save(const char* name)
{
    BString error;
    if (TarvoMixStore::Save(name, TarvoMix::Capture(fDevice, fWindow.MasterValue()), &error) !=
        B_OK)
        fprintf(stderr, "Mix not saved: %s\n", error.String());
}
