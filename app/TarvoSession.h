#pragma once

#include <memory>

#include <Handler.h>
#include <SessionClient.h>
#include <String.h>

class TarvoApp;
class TarvoWindow;

// The application under a session manager (NSM): what the session keeps (each window's mix,
// mutes, controller and quick slots, where the windows stand and whether they are shown, and
// through the settings folder the connections and saved mixes) lives in the folder the
// session gives, is read when the session opens and written when it is saved. A handler of
// the application; the manager's requests reach it as BSessionProtocol messages.
class TarvoSession : public BHandler
{
public:
    // Joins the session that NSM_URL names, before anything registers with a MIDI service:
    // the session names this client. NULL outside a session, or when the manager did not
    // open one (one line says why).
    static std::unique_ptr<TarvoSession> Join(const char* executable);
    ~TarvoSession() override;

    // The name the session gives this client on MIDI services, unique in the session.
    const BString& ClientId() const { return fClientId; }

    // Once the application runs: its windows as the session left them (or one, hidden,
    // in a new session); then the manager hears that the session is open.
    void Open(TarvoApp& app);

    void MessageReceived(BMessage* message) override;

private:
    TarvoSession() = default;

    status_t _Save(BString* error);
    void _ShowWindows(bool shown);

    BSessionClient fClient;
    BString fFolder;
    BString fClientId;
    TarvoApp* fApp = nullptr;
};
