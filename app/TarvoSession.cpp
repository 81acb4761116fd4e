#include "TarvoSession.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <Message.h>
#include <SessionProtocol.h>
#include <SettingsFolder.h>

#include "TarvoApp.h"
#include "TarvoMix.h"
#include "TarvoMixMessages.h"
#include "TarvoMixes.h"
#include "TarvoSessionMessages.h"
#include "TarvoSessionState.h"
#include "TarvoWindow.h"
#include "constants.h"

using BPrivate::SettingsFolder;

namespace {

const char kStateLeaf[] = "session";
// A file the state may hold: bounded as a mix is.
constexpr size_t kMostStateBytes = 64 * 1024;
constexpr size_t kMostMixBytes = 1024 * 1024;

BString mix_leaf(size_t window, const char* slot = nullptr)
{
    BString leaf;
    leaf << "window-" << int32(window + 1);
    if (slot != nullptr)
        leaf << "-slot-" << slot;
    return leaf << ".mix";
}

const char* const kSlotNames[2] = {"a", "b"};

} // namespace

std::unique_ptr<TarvoSession> TarvoSession::Join(const char* executable)
{
    std::unique_ptr<TarvoSession> session(new TarvoSession);
    BMessage open;
    if (!session->fClient.Join(kAppName, ":dirty:optional-gui:", executable, &open))
        return nullptr;
    session->fFolder = open.GetString(BSessionProtocol::kPathField, "");
    session->fClientId = open.GetString(BSessionProtocol::kClientIdField, "");
    // Everything the program keeps goes to the session's folder from now on.
    SettingsFolder::SetRoot(session->fFolder.String());
    return session;
}

TarvoSession::~TarvoSession() {}

void TarvoSession::Open(TarvoApp& app)
{
    fApp = &app;
    app.AddHandler(this);
    fClient.SetTarget(BMessenger(this));

    SettingsFolder folder;
    TarvoSessionState state;
    std::string text, reason;
    status_t status = folder.ReadFile(kStateLeaf, kMostStateBytes, &text, &reason);
    if (status == B_OK) {
        BString error;
        if (state.Unflatten(text.c_str(), &error) != B_OK) {
            fprintf(stderr, "Session: %s, %s; its windows open where they open at first\n",
                    folder.PathOf(kStateLeaf).c_str(), error.String());
            state = TarvoSessionState();
        }
    } else if (status != B_ENTRY_NOT_FOUND) {
        fprintf(stderr, "Session: %s: %s\n", folder.PathOf(kStateLeaf).c_str(), reason.c_str());
    }
    if (state.fWindows.empty())
        state.fWindows.push_back(BPoint(100, 100));

    for (size_t i = 0; i < state.fWindows.size(); i++) {
        BPoint where = state.fWindows[i];
        TarvoWindow* window = app.OpenWindow(BRect(where, where + BPoint(300, 200)), false);
        window->SetClosingHides(true);
        // Restored before the manager hears that the session is open, so that no save
        // can take the state before it is back.
        if (!window->Lock())
            continue;
        std::string mixPath = folder.PathOf(mix_leaf(i).String());
        if (access(mixPath.c_str(), F_OK) == 0)
            window->Mixes()->RecallFile(mixPath.c_str(), false);
        for (int slot = 0; slot < 2; slot++) {
            std::string slotPath = folder.PathOf(mix_leaf(i, kSlotNames[slot]).String());
            if (access(slotPath.c_str(), F_OK) == 0)
                window->Mixes()->LoadSlot(slot, slotPath.c_str());
        }
        window->Unlock();
    }
    _ShowWindows(state.fShown);
    fClient.ReplyOpen(B_OK, "opened");
    fClient.SetDirty(false);
}

void TarvoSession::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case BSessionProtocol::kSave: {
        BString error;
        status_t status = _Save(&error);
        if (status != B_OK)
            fprintf(stderr, "Session: not saved: %s\n", error.String());
        fClient.ReplySave(status, status == B_OK ? "saved" : error.String());
        if (status == B_OK)
            fClient.SetDirty(false);
        break;
    }
    case BSessionProtocol::kShowGui:
    case BSessionProtocol::kHideGui:
        _ShowWindows(message->what == BSessionProtocol::kShowGui);
        break;
    case kSessionWindowHidden: {
        bool anyShown = false;
        for (TarvoWindow* window : fApp->Windows()) {
            if (window->Lock()) {
                anyShown = anyShown || !window->IsHidden();
                window->Unlock();
            }
        }
        fClient.SetGuiShown(anyShown);
        break;
    }
    case kSessionStateChanged:
        fClient.SetDirty(true);
        break;
    default:
        BHandler::MessageReceived(message);
        break;
    }
}

status_t TarvoSession::_Save(BString* error)
{
    SettingsFolder folder;
    TarvoSessionState state;
    state.fShown = false;
    std::vector<TarvoWindow*> windows = fApp->Windows();
    for (size_t i = 0; i < windows.size(); i++) {
        TarvoWindow* window = windows[i];
        if (!window->Lock())
            continue;
        state.fShown = state.fShown || !window->IsHidden();
        state.fWindows.push_back(window->Frame().LeftTop());
        BString mix = TarvoMix::Capture(window->State()).Flatten();
        const TarvoMix* slots[2] = {window->Mixes()->Slot(0), window->Mixes()->Slot(1)};
        BString slotTexts[2];
        for (int slot = 0; slot < 2; slot++) {
            if (slots[slot] != nullptr)
                slotTexts[slot] = slots[slot]->Flatten();
        }
        window->Unlock();

        status_t status = folder.WriteFile(mix_leaf(i).String(), mix.String());
        for (int slot = 0; slot < 2 && status == B_OK; slot++) {
            BString leaf = mix_leaf(i, kSlotNames[slot]);
            if (slotTexts[slot].Length() > 0)
                status = folder.WriteFile(leaf.String(), slotTexts[slot].String());
            else
                unlink(folder.PathOf(leaf.String()).c_str());
        }
        if (status != B_OK) {
            error->SetToFormat("%s: %s", folder.PathOf(mix_leaf(i).String()).c_str(),
                               strerror(status));
            return status;
        }
    }
    status_t status = folder.WriteFile(kStateLeaf, state.Flatten().String());
    if (status != B_OK)
        error->SetToFormat("%s: %s", folder.PathOf(kStateLeaf).c_str(), strerror(status));
    return status;
}

void TarvoSession::_ShowWindows(bool shown)
{
    for (TarvoWindow* window : fApp->Windows()) {
        if (!window->Lock())
            continue;
        if (shown && window->IsHidden())
            window->Show();
        else if (!shown && !window->IsHidden())
            window->Hide();
        window->Unlock();
    }
    fClient.SetGuiShown(shown);
}
