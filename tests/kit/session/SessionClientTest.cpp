#include <lo/lo.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Looper.h>
#include <Message.h>
#include <SessionClient.h>
#include <SessionProtocol.h>

namespace {

// One OSC message as the manager saw it: its path and its arguments as text.
struct Heard
{
    std::string path;
    std::vector<std::string> args;
};

// A session manager of the test's own, on a free UDP port: it records what clients send and
// answers as the test tells it.
class FakeManager
{
public:
    FakeManager() : fServer(lo_server_new(nullptr, nullptr))
    {
        lo_server_add_method(fServer, nullptr, nullptr, Record, this);
    }
    ~FakeManager() { lo_server_free(fServer); }

    std::string Url() const
    {
        char* url = lo_server_get_url(fServer);
        std::string text = url;
        free(url);
        return text;
    }

    // Waits (up to two seconds) for the next message.
    bool Next(Heard* heard)
    {
        for (int i = 0; i < 200 && fHeard.empty(); i++)
            lo_server_recv_noblock(fServer, 10);
        if (fHeard.empty())
            return false;
        *heard = fHeard.front();
        fHeard.erase(fHeard.begin());
        fClient = fSources.front();
        fSources.erase(fSources.begin());
        return true;
    }

    // To the last client heard, from the manager's own socket.
    void Send(const char* path, lo_message message)
    {
        lo_address client = lo_address_new_from_url(fClient.c_str());
        lo_send_message_from(client, fServer, path, message);
        lo_address_free(client);
        lo_message_free(message);
    }
    const std::string& ClientUrl() const { return fClient; }

private:
    static int Record(const char* path, const char* types, lo_arg** argv, int argc,
                      lo_message message, void* self)
    {
        FakeManager* manager = static_cast<FakeManager*>(self);
        Heard heard{path, {}};
        for (int i = 0; i < argc; i++) {
            // liblo aligns arguments to four bytes, its union to eight: read the bytes.
            const char* bytes = reinterpret_cast<const char*>(argv[i]);
            int32_t number = 0;
            if (types[i] != 's')
                memcpy(&number, bytes, sizeof(number));
            heard.args.push_back(types[i] == 's' ? std::string(bytes) : std::to_string(number));
        }
        manager->fHeard.push_back(heard);
        char* url = lo_address_get_url(lo_message_get_source(message));
        manager->fSources.push_back(url);
        free(url);
        return 0;
    }

    lo_server fServer;
    std::vector<Heard> fHeard;
    std::vector<std::string> fSources;
    std::string fClient;
};

lo_message strings(std::initializer_list<const char*> texts)
{
    lo_message message = lo_message_new();
    for (const char* text : texts)
        lo_message_add_string(message, text);
    return message;
}

class Recorder : public BLooper
{
public:
    Recorder() : BLooper("session recorder") {}
    void MessageReceived(BMessage* message) override
    {
        std::lock_guard<std::mutex> lock(fLock);
        fCodes.push_back(message->what);
        fChanged.notify_all();
    }
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(fLock);
        return fChanged.wait_for(lock, std::chrono::seconds(5),
                                 [&] { return fCodes.size() >= count; });
    }
    std::vector<uint32> Codes()
    {
        std::lock_guard<std::mutex> lock(fLock);
        return fCodes;
    }

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    std::vector<uint32> fCodes;
};

class SessionClientTest : public testing::Test
{
protected:
    void SetUp() override { setenv("NSM_URL", fManager.Url().c_str(), 1); }
    void TearDown() override { unsetenv("NSM_URL"); }

    // Announces, and answers as a manager that welcomes and opens.
    void Join(BSessionClient& client, BMessage* open)
    {
        auto joined = std::async(std::launch::async, [&] {
            return client.Join("Velvane", ":dirty:optional-gui:", "velvane", open, 5000000);
        });
        Heard announce;
        ASSERT_TRUE(fManager.Next(&announce));
        EXPECT_EQ("/nsm/server/announce", announce.path);
        EXPECT_EQ((std::vector<std::string>{"Velvane", ":dirty:optional-gui:", "velvane", "1", "1",
                                            std::to_string(getpid())}),
                  announce.args);
        fManager.Send("/reply", strings({"/nsm/server/announce", "Howdy", "Fake", ":"}));
        fManager.Send("/nsm/client/open",
                      strings({"/sessions/gig/Velvane.nABC", "gig", "Velvane.nABC"}));
        ASSERT_TRUE(joined.get());
    }

    FakeManager fManager;
};

TEST_F(SessionClientTest, JoinsAndHandsOverTheOpen)
{
    BSessionClient client;
    BMessage open;
    Join(client, &open);
    EXPECT_TRUE(client.IsJoined());
    EXPECT_EQ(BSessionProtocol::kOpen, open.what);
    EXPECT_STREQ("/sessions/gig/Velvane.nABC", open.GetString(BSessionProtocol::kPathField, ""));
    EXPECT_STREQ("gig", open.GetString(BSessionProtocol::kDisplayNameField, ""));
    EXPECT_STREQ("Velvane.nABC", open.GetString(BSessionProtocol::kClientIdField, ""));

    client.ReplyOpen(B_OK, "opened");
    Heard reply;
    ASSERT_TRUE(fManager.Next(&reply));
    EXPECT_EQ("/reply", reply.path);
    EXPECT_EQ((std::vector<std::string>{"/nsm/client/open", "opened"}), reply.args);
}

TEST_F(SessionClientTest, SavesAndGuiRequestsReachTheTargetAndAreAnswered)
{
    BSessionClient client;
    BMessage open;
    Join(client, &open);
    Recorder* recorder = new Recorder;
    recorder->Run();
    client.SetTarget(BMessenger(recorder));

    fManager.Send("/nsm/client/save", lo_message_new());
    fManager.Send("/nsm/client/hide_optional_gui", lo_message_new());
    fManager.Send("/nsm/client/show_optional_gui", lo_message_new());
    ASSERT_TRUE(recorder->WaitFor(3));
    EXPECT_EQ((std::vector<uint32>{BSessionProtocol::kSave, BSessionProtocol::kHideGui,
                                   BSessionProtocol::kShowGui}),
              recorder->Codes());

    client.ReplySave(B_ERROR, "the disk is full");
    Heard reply;
    ASSERT_TRUE(fManager.Next(&reply));
    EXPECT_EQ("/error", reply.path);
    EXPECT_EQ((std::vector<std::string>{"/nsm/client/save", "-1", "the disk is full"}), reply.args);
    recorder->Lock();
    recorder->Quit();
}

TEST_F(SessionClientTest, DirtinessAndVisibilityAreReportedOncePerChange)
{
    BSessionClient client;
    BMessage open;
    Join(client, &open);
    client.SetDirty(true);
    client.SetDirty(true);
    client.SetGuiShown(false);
    client.SetDirty(false);
    std::vector<std::string> paths;
    Heard heard;
    for (int i = 0; i < 3 && fManager.Next(&heard); i++)
        paths.push_back(heard.path);
    EXPECT_EQ((std::vector<std::string>{"/nsm/client/is_dirty", "/nsm/client/gui_is_hidden",
                                        "/nsm/client/is_clean"}),
              paths);
}

TEST_F(SessionClientTest, RequestsFromAnotherSocketAreIgnored)
{
    BSessionClient client;
    BMessage open;
    Join(client, &open);
    Recorder* recorder = new Recorder;
    recorder->Run();
    client.SetTarget(BMessenger(recorder));

    // Another program on this machine that found the client's port.
    lo_address target = lo_address_new_from_url(fManager.ClientUrl().c_str());
    lo_send(target, "/nsm/client/save", "");
    lo_address_free(target);
    fManager.Send("/nsm/client/show_optional_gui", lo_message_new());
    ASSERT_TRUE(recorder->WaitFor(1));
    EXPECT_EQ((std::vector<uint32>{BSessionProtocol::kShowGui}), recorder->Codes());
    recorder->Lock();
    recorder->Quit();
}

TEST_F(SessionClientTest, NoSessionWithoutAManagerThatOpensOne)
{
    struct Case
    {
        const char* name;
        const char* url; // nullptr: the fake manager's
        bool refuse;
        const char* line; // what stderr says, nullptr: nothing
    };
    const Case kCases[] = {
        {"no NSM_URL", "", false, nullptr},
        {"not an OSC address", "bogus", false, "not an OSC address"},
        {"a manager that refuses", nullptr, true, "refused to add this program: blacklisted"},
        {"a manager that never answers", nullptr, false, "did not answer"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.url == nullptr)
            setenv("NSM_URL", fManager.Url().c_str(), 1);
        else
            setenv("NSM_URL", c.url, 1);
        BSessionClient client;
        BMessage open;
        testing::internal::CaptureStderr();
        auto joined = std::async(std::launch::async, [&] {
            return client.Join("Velvane", ":", "velvane", &open, 300000);
        });
        Heard announce;
        if (c.url == nullptr && fManager.Next(&announce) && c.refuse) {
            lo_message error = lo_message_new();
            lo_message_add_string(error, "/nsm/server/announce");
            lo_message_add_int32(error, -3);
            lo_message_add_string(error, "blacklisted");
            fManager.Send("/error", error);
        }
        EXPECT_FALSE(joined.get());
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(client.IsJoined());
        if (c.line == nullptr)
            EXPECT_EQ("", said);
        else
            EXPECT_NE(std::string::npos, said.find(c.line)) << said;
    }
}

} // namespace
