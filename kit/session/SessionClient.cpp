#include "SessionClient.h"

#include <lo/lo.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <Message.h>

#include "SessionProtocol.h"

using namespace BSessionProtocol;

namespace {

// The protocol's version that this client speaks, and its error codes.
constexpr int kApiMajor = 1;
constexpr int kApiMinor = 1;
constexpr int kErrGeneral = -1;
constexpr int kErrNotNow = -8;
// The manager's requests wait this long for room in the target's queue.
constexpr bigtime_t kPostTimeout = 1000000;

void quiet(int, const char*, const char*) {}

} // namespace

struct BSessionClient::Osc
{
    static int Handle(const char* path, const char* types, lo_arg** argv, int argc,
                      lo_message message, void* self)
    {
        BSessionClient* client = static_cast<BSessionClient*>(self);
        // Only the manager drives a session: any other local program could send to this
        // socket.
        if (!client->_FromManager(message))
            return 0;
        constexpr int kMostArguments = 8;
        const char* texts[kMostArguments] = {};
        for (int i = 0; i < argc && i < kMostArguments; i++)
            // liblo aligns arguments to four bytes, its union to eight: read the bytes.
            texts[i] = types[i] == 's' ? reinterpret_cast<const char*>(argv[i]) : nullptr;
        client->_Handle(path, texts, std::min(argc, kMostArguments));
        return 0;
    }
};

BSessionClient::BSessionClient()
    : fServer(nullptr), fManager(nullptr), fOpen(nullptr), fJoined(false), fDirty(-1), fGuiShown(-1)
{
}

BSessionClient::~BSessionClient()
{
    if (fServer != nullptr) {
        lo_server_thread_stop(fServer);
        lo_server_thread_free(fServer);
    }
    if (fManager != nullptr)
        lo_address_free(fManager);
    delete fOpen;
}

bool BSessionClient::Join(const char* applicationName, const char* capabilities,
                          const char* executable, BMessage* open, bigtime_t timeout)
{
    const char* url = getenv("NSM_URL");
    if (url == nullptr || url[0] == '\0')
        return false;
    fManager = lo_address_new_from_url(url);
    int protocol = lo_url_get_protocol_id(url);
    if (fManager == nullptr || protocol < 0) {
        fprintf(stderr, "Session: NSM_URL=%s is not an OSC address; running outside a session\n",
                url);
        return false;
    }
    const char* port = lo_address_get_port(fManager);
    fManagerPort = port != nullptr ? port : "";
    fServer = lo_server_thread_new_with_proto(nullptr, protocol, quiet);
    if (fServer == nullptr) {
        fprintf(stderr, "Session: cannot open a socket for the session manager; running outside "
                        "a session\n");
        return false;
    }
    lo_server_thread_add_method(fServer, nullptr, nullptr, Osc::Handle, this);
    lo_server_thread_start(fServer);

    lo_message announce = lo_message_new();
    lo_message_add_string(announce, applicationName);
    lo_message_add_string(announce, capabilities);
    lo_message_add_string(announce, executable);
    lo_message_add_int32(announce, kApiMajor);
    lo_message_add_int32(announce, kApiMinor);
    lo_message_add_int32(announce, static_cast<int32_t>(getpid()));
    _Send("/nsm/server/announce", announce);

    std::unique_lock<std::mutex> lock(fStateLock);
    bool answered = fAnswered.wait_for(lock, std::chrono::microseconds(timeout), [this] {
        return fOpen != nullptr || fRefusal.Length() > 0;
    });
    if (!answered) {
        fprintf(stderr,
                "Session: the session manager at %s did not answer; running outside a "
                "session\n",
                url);
        return false;
    }
    if (fOpen == nullptr) {
        fprintf(stderr, "Session: the session manager refused to add this program: %s\n",
                fRefusal.String());
        return false;
    }
    *open = *fOpen;
    fJoined = true;
    return true;
}

void BSessionClient::SetTarget(const BMessenger& target)
{
    std::lock_guard<std::mutex> lock(fStateLock);
    fTarget = target;
}

void BSessionClient::ReplyOpen(status_t status, const char* message)
{
    _Reply("/nsm/client/open", status, message);
}

void BSessionClient::ReplySave(status_t status, const char* message)
{
    _Reply("/nsm/client/save", status, message);
}

void BSessionClient::SetDirty(bool dirty)
{
    if (!fJoined || fDirty == int(dirty))
        return;
    fDirty = dirty;
    _Send(dirty ? "/nsm/client/is_dirty" : "/nsm/client/is_clean", lo_message_new());
}

void BSessionClient::SetGuiShown(bool shown)
{
    if (!fJoined || fGuiShown == int(shown))
        return;
    fGuiShown = shown;
    _Send(shown ? "/nsm/client/gui_is_shown" : "/nsm/client/gui_is_hidden", lo_message_new());
}

void BSessionClient::_Handle(const char* path, const char* const* texts, int count)
{
    auto text = [&](int index) { return index < count ? texts[index] : nullptr; };
    std::lock_guard<std::mutex> lock(fStateLock);
    if (strcmp(path, "/error") == 0 && text(0) != nullptr &&
        strcmp(text(0), "/nsm/server/announce") == 0) {
        fRefusal = text(2) != nullptr && text(2)[0] != '\0' ? text(2) : "no reason given";
        fAnswered.notify_all();
    } else if (strcmp(path, "/nsm/client/open") == 0 && text(0) != nullptr && text(1) != nullptr &&
               text(2) != nullptr) {
        BMessage* open = new BMessage(kOpen);
        open->AddString(kPathField, text(0));
        open->AddString(kDisplayNameField, text(1));
        open->AddString(kClientIdField, text(2));
        if (fOpen == nullptr) {
            fOpen = open;
            fAnswered.notify_all();
        } else {
            // Without the switch capability a session is opened once; a second open is the
            // manager's mistake, answered as such.
            delete open;
            lo_message reply = lo_message_new();
            lo_message_add_string(reply, "/nsm/client/open");
            lo_message_add_int32(reply, kErrNotNow);
            lo_message_add_string(reply, "this client opens one session per start");
            _Send("/error", reply);
        }
    } else if (strcmp(path, "/nsm/client/save") == 0) {
        BMessage save(kSave);
        if (!fTarget.IsValid() ||
            fTarget.SendMessage(&save, (BHandler*)nullptr, kPostTimeout) != B_OK) {
            lo_message reply = lo_message_new();
            lo_message_add_string(reply, "/nsm/client/save");
            lo_message_add_int32(reply, kErrNotNow);
            lo_message_add_string(reply, "not ready to save yet");
            _Send("/error", reply);
        }
    } else if (bool show = strcmp(path, "/nsm/client/show_optional_gui") == 0;
               show || strcmp(path, "/nsm/client/hide_optional_gui") == 0) {
        BMessage request(show ? kShowGui : kHideGui);
        if (fTarget.IsValid())
            fTarget.SendMessage(&request, (BHandler*)nullptr, kPostTimeout);
    }
    // The announce's welcome, session_is_loaded and the rest need nothing of this client.
}

bool BSessionClient::_FromManager(lo_message message) const
{
    lo_address source = lo_message_get_source(message);
    if (source == nullptr)
        return false;
    const char* port = lo_address_get_port(source);
    if (port == nullptr || fManagerPort != port)
        return false;
    const char* host = lo_address_get_hostname(source);
    const char* managerHost = lo_address_get_hostname(fManager);
    if (host == nullptr || managerHost == nullptr)
        return false;
    // A manager on this machine may answer from any of its loopback addresses, whichever
    // its host name resolves to.
    if (strncmp(host, "127.", 4) == 0 || strcmp(host, "::1") == 0)
        return true;
    // The manager's address names its host; the source is numeric: resolve the name.
    addrinfo hints = {};
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(managerHost, port, &hints, &found) != 0)
        return false;
    bool same = false;
    for (addrinfo* entry = found; entry != nullptr && !same; entry = entry->ai_next) {
        char numeric[NI_MAXHOST];
        if (getnameinfo(entry->ai_addr, entry->ai_addrlen, numeric, sizeof(numeric), nullptr, 0,
                        NI_NUMERICHOST) == 0)
            same = strcmp(numeric, host) == 0;
    }
    freeaddrinfo(found);
    return same;
}

void BSessionClient::_Reply(const char* path, status_t status, const char* message)
{
    if (!fJoined)
        return;
    lo_message reply = lo_message_new();
    lo_message_add_string(reply, path);
    if (status != B_OK)
        lo_message_add_int32(reply, kErrGeneral);
    lo_message_add_string(reply, message != nullptr ? message : "");
    _Send(status == B_OK ? "/reply" : "/error", reply);
}

void BSessionClient::_Send(const char* path, lo_message message)
{
    std::lock_guard<std::mutex> lock(fSendLock);
    lo_send_message_from(fManager, lo_server_thread_get_server(fServer), path, message);
    lo_message_free(message);
}
