#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <Messenger.h>
#include <OS.h>
#include <String.h>

typedef void* lo_address;
typedef void* lo_server_thread;
typedef void* lo_message;

// A client of a session manager that speaks NSM (the protocol of nsmd and its front-ends)
// over OSC. A program joins at start, before it registers anything with a MIDI service,
// because the session names its MIDI client; the manager then opens the session once and
// asks for saves, which arrive at the target as BSessionProtocol messages.
class BSessionClient
{
public:
    BSessionClient();
    ~BSessionClient();

    // True when NSM_URL names a manager that welcomed the announce and opened a session
    // within `timeout`; the open's fields are then in `open` (BSessionProtocol::kOpen).
    // False, with one line saying why, when there is no manager to join: the program
    // then runs as it does outside a session.
    bool Join(const char* applicationName, const char* capabilities, const char* executable,
              BMessage* open, bigtime_t timeout = 10000000);
    bool IsJoined() const { return fJoined; }

    // Where saves and the window's visibility requests go from now on.
    void SetTarget(const BMessenger& target);

    // Answers to the manager's open and save: an error carries its message to the user.
    void ReplyOpen(status_t status, const char* message);
    void ReplySave(status_t status, const char* message);
    void SetDirty(bool dirty);
    void SetGuiShown(bool shown);

private:
    // liblo's side of the socket, which calls back into the client.
    struct Osc;
    friend struct Osc;

    // `texts` holds the message's arguments where they are strings, else nullptr.
    void _Handle(const char* path, const char* const* texts, int count);
    bool _FromManager(lo_message message) const;
    void _Post(uint32 what, BMessage* message = nullptr);
    void _Reply(const char* path, status_t status, const char* message);
    // Sends and frees `message`, from the socket the announce left by.
    void _Send(const char* path, lo_message message);

    lo_server_thread fServer;
    lo_address fManager;
    BString fManagerPort;
    std::mutex fSendLock;
    // What the manager said before Join() returned, and where its requests go after.
    std::mutex fStateLock;
    std::condition_variable fAnswered;
    BMessenger fTarget;
    BMessage* fOpen;
    BString fRefusal;
    std::atomic<bool> fJoined;
    // -1 until the first report: the manager hears of every change, and only of changes.
    int fDirty;
    int fGuiShown;
};
