/*
 * Builds menus from the agent's endpoint table and checks their order, grouping, icons, marks and
 * the requests that their items carry. Each test registers endpoints through the fixture, which
 * waits until the agent has a record of them, since a menu built earlier could miss them.
 * Describe() then turns the menu into text for comparison, while icons are compared byte by byte.
 * The fixture's vectors hold the endpoints for the length of the test and let go of them before
 * the agent stops.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Bitmap.h>
#include <Menu.h>
#include <MenuItem.h>
#include <Message.h>
#include <MidiRoster.h>
#include <Mime.h>

#include <ZIconMenuItem.h>
#include <ZMidiEndpointInfo.h>
#include <ZMidiRosterAgent.h>

#include "MidiTestApp.h"

namespace {

BMessage Grouped(const char* group)
{
    BMessage properties;
    properties.AddString("marrowfern:group_name", group);
    return properties;
}

// The hardware flag and the device name together make a system device: "sb/1" and "sb/2" with
// device "sb" end up under one item "sb".
BMessage Hardware(const char* device)
{
    BMessage properties;
    properties.AddBool("kit:hardware", true);
    properties.AddString("kit:device", device);
    return properties;
}

// The menu as text: one line per item, "label" or "label > sub1, sub2", with "*" for marks.
std::vector<std::string> Describe(BMenu& menu)
{
    std::vector<std::string> lines;
    for (int32 i = 0; i < menu.CountItems(); i++) {
        BMenuItem* item = menu.ItemAt(i);
        std::string line = item->Label();
        if (item->IsMarked())
            line += "*";
        if (BMenu* submenu = item->Submenu()) {
            line += " >";
            for (int32 j = 0; j < submenu->CountItems(); j++) {
                BMenuItem* subitem = submenu->ItemAt(j);
                // The first subitem follows a space and later ones a comma, so a marked group
                // reads "Rack* > Synth*, Sampler".
                line += std::string(j == 0 ? " " : ", ") + subitem->Label() +
                        (subitem->IsMarked() ? "*" : "");
            }
        }
        lines.push_back(line);
    }
    return lines;
}

// Copies the whole buffer, with any padding at the row ends, so two icons compare equal only if
// they also share size and colour space.
std::vector<uint8> Pixels(const BBitmap* icon)
{
    const uint8* bits = (const uint8*)icon->Bits();
    return std::vector<uint8>(bits, bits + icon->BitsLength());
}

class ZPortsMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fAgent = StartAgent();
        ASSERT_NE(fAgent, nullptr);
    }

    void TearDown() override
    {
        // The endpoints are released while the agent still runs, and only then is the agent
        // stopped.
        fProducers.clear();
        fConsumers.clear();
        StopAgent();
    }

    int32 AddProducer(const char* name, const BMessage& properties = BMessage())
    {
        fProducers.push_back(MakeProducer(name, properties));
        return Known(fProducers.back()->ID());
    }

    int32 AddConsumer(const char* name, const BMessage& properties = BMessage())
    {
        fConsumers.push_back(MakeConsumer(name, properties));
        return Known(fConsumers.back()->ID());
    }

    // Waits until the agent's table has the endpoint's record.
    int32 Known(int32 id)
    {
        // EXPECT is used because ASSERT needs a function that returns nothing. After a timeout the
        // test is marked as failed but goes on with the id.
        ZMidiEndpointInfo record;
        EXPECT_TRUE(WaitFor([&] { return FindRecord(id, &record) && record.ID() == id; }));
        return id;
    }

    ZMidiRosterAgent* fAgent = nullptr;
    // These references keep the endpoints alive, and index 0 is the first one that the test added.
    std::vector<ProducerRef> fProducers;
    std::vector<ConsumerRef> fConsumers;
};

} // namespace

TEST_F(ZPortsMenuTest, GroupsSystemDevicesUnderTheirDevice)
{
    // The devices are added before the keyboard, so the expected text also shows that the menu
    // does not follow the order of adding.
    AddProducer("sb/1", Hardware("sb"));
    AddProducer("sb/2", Hardware("sb"));
    AddProducer("Keyboard");
    BMenu menu("Input");
    fAgent->CreateProducerMenu(menu, -1, kLocalPorts);
    EXPECT_EQ(Describe(menu), (std::vector<std::string>{"Keyboard", "sb > sb/1, sb/2"}));

    ZIconMenuItem* group = dynamic_cast<ZIconMenuItem*>(menu.ItemAt(1));
    ASSERT_NE(group, nullptr);
    ZIconMenuItem* first = dynamic_cast<ZIconMenuItem*>(group->Submenu()->ItemAt(0));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->Icon(), nullptr);
    // A mini icon is 16 by 16 pixels of one byte each, which makes the 256 bytes.
    EXPECT_EQ(Pixels(first->Icon()), std::vector<uint8>(kMidiMiniIcon, kMidiMiniIcon + 256));
    ASSERT_NE(group->Icon(), nullptr);
    // The group's item has a bitmap of its own with the same pixels; it does not share the one of
    // its first subitem.
    EXPECT_NE(group->Icon(), first->Icon());
    EXPECT_EQ(Pixels(group->Icon()), Pixels(first->Icon()));
    // A group's item only opens its submenu, so it carries no request.
    EXPECT_EQ(group->Message(), nullptr);
}

TEST_F(ZPortsMenuTest, OtherEndpointsGetTheApplicationIcon)
{
    AddProducer("Keyboard");
    BMenu menu("Input");
    fAgent->CreateProducerMenu(menu, -1, kLocalPorts);
    ZIconMenuItem* item = dynamic_cast<ZIconMenuItem*>(menu.ItemAt(0));
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->Icon(), nullptr);
    // The expected bitmap has the menu icon's size and colour space, as Pixels() needs for a
    // comparison of bytes.
    BBitmap expected(kMidiMiniIconBounds, B_CMAP8);
    BMimeType(B_APP_MIME_TYPE).GetIcon(&expected, B_MINI_ICON);
    EXPECT_EQ(Pixels(item->Icon()), Pixels(&expected));
    // On a screen of two pixels per unit, the application's 32-pixel icon.
    BBitmap large(kMidiLargeIconBounds, B_CMAP8);
    ASSERT_EQ(BMimeType(B_APP_MIME_TYPE).GetIcon(&large, B_LARGE_ICON), B_OK);
    const BBitmap* form = item->Icon()->_FormFor(2);
    // The form for scale 2 must be a separate bitmap here, while scale 1 gives back the icon
    // itself.
    ASSERT_NE(form, item->Icon());
    EXPECT_EQ(Pixels(form), Pixels(&large));
    EXPECT_EQ(item->Icon()->_FormFor(1), item->Icon());
}

TEST_F(ZPortsMenuTest, AnEndpointWithItsOwnIconKeepsIt)
{
    BMessage properties;
    std::vector<uint8> mini = IconBytes(16, 0x3F);
    properties.AddData("be:mini_icon", B_MINI_ICON_TYPE, mini.data(), mini.size());
    // The hardware flag alone would call for the MIDI icon, so this shows that a published icon
    // goes before it. Without a device name the item also stays at the top level.
    properties.AddBool("kit:hardware", true);
    AddProducer("Port", properties);
    BMenu menu("Input");
    fAgent->CreateProducerMenu(menu, -1, kLocalPorts);
    ZIconMenuItem* item = dynamic_cast<ZIconMenuItem*>(menu.ItemAt(0));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Pixels(item->Icon()), mini);
    // Only a mini icon was published, so there is no larger form and the icon stands in for itself
    // at scale 2.
    EXPECT_EQ(item->Icon()->_FormFor(2), item->Icon());
}

// An endpoint that publishes both sizes shows its large icon where the screen has two
// pixels per unit, in its group's item too.
TEST_F(ZPortsMenuTest, AnEndpointsLargeIconIsItsMiniIconsScaledForm)
{
    BMessage properties = Grouped("Synths");
    std::vector<uint8> mini = IconBytes(16, 0x3F);
    std::vector<uint8> large = IconBytes(32, 0x10);
    properties.AddData("be:mini_icon", B_MINI_ICON_TYPE, mini.data(), mini.size());
    properties.AddData("be:large_icon", B_LARGE_ICON_TYPE, large.data(), large.size());
    AddProducer("Lead", properties);
    // "Pad" publishes no icon, so the group's item can have these pixels only from "Lead".
    AddProducer("Pad", Grouped("Synths"));
    BMenu menu("Input");
    fAgent->CreateProducerMenu(menu, -1, kLocalPorts);
    ZIconMenuItem* group = dynamic_cast<ZIconMenuItem*>(menu.ItemAt(0));
    ASSERT_NE(group, nullptr);
    ASSERT_NE(group->Submenu(), nullptr);
    ZIconMenuItem* lead = dynamic_cast<ZIconMenuItem*>(group->Submenu()->ItemAt(0));
    ASSERT_NE(lead, nullptr);
    ASSERT_STREQ(lead->Label(), "Lead");
    for (ZIconMenuItem* item : {lead, group}) {
        EXPECT_EQ(Pixels(item->Icon()), mini);
        EXPECT_EQ(Pixels(item->Icon()->_FormFor(2)), large);
    }
}

TEST_F(ZPortsMenuTest, GroupsIgnoreCaseAndPutTheEmptyGroupFirst)
{
    // Comparing bytes would give "SB", "Studio", "sb". Ignoring case joins "sb" and "SB" under the
    // spelling added first and puts them before "Studio".
    AddProducer("Piano", Grouped("Studio"));
    AddProducer("One", Grouped("sb"));
    AddProducer("Two", Grouped("SB"));
    AddProducer("Alpha");
    // The reference points into the vector, so no producer may be added after this line while it
    // is in use.
    ProducerRef& loose = fProducers.emplace_back(MakeProducer("Zed", Grouped("Later")));
    int32 id = Known(loose->ID());
    BMessage ungrouped;
    // These properties name no group, so they take the endpoint out of "Later". "Zed" must then
    // come before "Alpha", although it was added last and its name sorts after.
    ungrouped.AddInt32("other", 1);
    loose->SetProperties(&ungrouped);
    ZMidiEndpointInfo record;
    // The change reaches the agent as a message, so the menu may be built only once the record
    // shows it.
    ASSERT_TRUE(WaitFor([&] { return FindRecord(id, &record) && record.Group().IsEmpty(); }));

    BMenu menu("Input");
    fAgent->CreateProducerMenu(menu, -1, kLocalPorts);
    EXPECT_EQ(Describe(menu),
              (std::vector<std::string>{"Zed", "Alpha", "sb > One, Two", "Studio > Piano"}));
}

TEST_F(ZPortsMenuTest, ListsOnlyNamedEndpointsOfTheKind)
{
    AddProducer("<anonymous>");
    AddProducer("");
    AddProducer("Keyboard");
    AddConsumer("Synth");
    BMenu producers("Input");
    fAgent->CreateProducerMenu(producers, -1, kLocalPorts | kRemotePorts);
    EXPECT_EQ(Describe(producers), (std::vector<std::string>{"Keyboard"}));
    BMenu consumers("Output");
    fAgent->CreateConsumerMenu(consumers, -1, kLocalPorts);
    EXPECT_EQ(Describe(consumers), (std::vector<std::string>{"Synth"}));

    // A named record of no known kind (the roster does not know its id) is not listed
    // either, even when the kind asked for is empty too.
    BMessage rename(B_MIDI_EVENT);
    rename.AddInt32("be:op", B_MIDI_CHANGED_NAME);
    rename.AddInt32("be:id", 900001);
    rename.AddString("be:type", "producer");
    rename.AddString("be:name", "Ghost");
    fAgent->PostMessage(&rename);
    // The posted message must be handled before the table is read. The two checks that follow
    // prove that the record exists under its name, so the empty menu cannot come from a missing
    // record.
    SyncAgent();
    ZMidiEndpointInfo ghost;
    ASSERT_TRUE(FindRecord(900001, &ghost));
    ASSERT_EQ(ghost.Name(), "Ghost");
    BMenu untyped("Untyped");
    fAgent->CreatePortsMenu(untyped, "", -1, kLocalPorts | kRemotePorts);
    EXPECT_EQ(Describe(untyped), std::vector<std::string>{});
}

TEST_F(ZPortsMenuTest, FlagsChooseLocalOrRemoteEndpoints)
{
    AddProducer("Keyboard");
    // The endpoint belongs to this process: no flags ask for no endpoints at all, and the remote
    // flag alone leaves local ones out.
    for (uint32 flags : {0u, (uint32)kRemotePorts}) {
        BMenu menu("Input");
        fAgent->CreateProducerMenu(menu, -1, flags);
        EXPECT_EQ(menu.CountItems(), 0) << flags;
    }
}

TEST_F(ZPortsMenuTest, MarksConnectedEndpointsAndCarriesRequests)
{
    int32 caller = AddProducer("Mixer OUT");
    int32 connected = AddConsumer("Synth", Grouped("Rack"));
    int32 other = AddConsumer("Sampler", Grouped("Rack"));
    // The agent is told of the connection directly, so the mark does not depend on a notification
    // arriving in time.
    fAgent->Connected(caller, connected);

    BMenu menu("Output");
    fAgent->CreateConsumerMenu(menu, caller, kLocalPorts);
    // One connected endpoint is enough to mark its group as well.
    EXPECT_EQ(Describe(menu), (std::vector<std::string>{"Rack* > Synth*, Sampler"}));

    BMenu* rack = menu.ItemAt(0)->Submenu();
    struct Expected
    {
        int32 index;
        uint32 what;
        int32 consumer;
    };
    // The marked item carries 'Zmdi' and the unmarked one 'Zmco', the request that connects, so
    // the state when the menu is built decides what choosing an item will do.
    for (Expected expected : {Expected{0, 'Zmdi', connected}, Expected{1, 'Zmco', other}}) {
        BMenuItem* item = rack->ItemAt(expected.index);
        BMessage* request = item->Message();
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->what, expected.what);
        EXPECT_EQ(request->GetInt32("be:producer", 0), caller);
        EXPECT_EQ(request->GetInt32("be:consumer", 0), expected.consumer);
        EXPECT_STREQ(request->GetString("be:type", ""), "consumer");
        EXPECT_EQ(item->Target(), fAgent);
        EXPECT_TRUE(item->IsEnabled());
    }
}

TEST_F(ZPortsMenuTest, ProducerMenusPutTheCallerInTheConsumerField)
{
    int32 caller = AddConsumer("Mixer IN");
    int32 listed = AddProducer("Keyboard");
    BMenu menu("Input");
    fAgent->CreateProducerMenu(menu, caller, kLocalPorts);
    ASSERT_EQ(menu.CountItems(), 1);
    BMessage* request = menu.ItemAt(0)->Message();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->what, (uint32)'Zmco');
    // The listed endpoint is the producer here and the caller the consumer, the reverse of a
    // consumer menu. "be:type" names the listed kind, not the caller's.
    EXPECT_EQ(request->GetInt32("be:producer", 0), listed);
    EXPECT_EQ(request->GetInt32("be:consumer", 0), caller);
    EXPECT_STREQ(request->GetString("be:type", ""), "producer");
}

TEST_F(ZPortsMenuTest, ACallerWithoutEndpointConnectsNothing)
{
    int32 listed = AddConsumer("Synth");
    BMenu menu("Output");
    fAgent->CreateConsumerMenu(menu, -1, kLocalPorts);
    ASSERT_EQ(menu.CountItems(), 1);
    EXPECT_FALSE(menu.ItemAt(0)->IsMarked());
    BMessage* request = menu.ItemAt(0)->Message();
    EXPECT_EQ(request->what, (uint32)'Zmco');
    // The caller's -1 goes into the request unchanged; the menu is still built, with nothing
    // marked.
    EXPECT_EQ(request->GetInt32("be:producer", 0), -1);
    EXPECT_EQ(request->GetInt32("be:consumer", 0), listed);
}

TEST_F(ZPortsMenuTest, BuildingTwiceListsEverythingTwice)
{
    AddProducer("Keyboard");
    AddProducer("Piano", Grouped("Studio"));
    BMenu menu("Input");
    fAgent->CreateProducerMenu(menu, -1, kLocalPorts);
    // Building appends to the menu and does not clear it, so whoever rebuilds a menu must empty it
    // first.
    fAgent->CreateProducerMenu(menu, -1, kLocalPorts);
    EXPECT_EQ(Describe(menu), (std::vector<std::string>{"Keyboard", "Studio > Piano", "Keyboard",
                                                        "Studio > Piano"}));
}

TEST_F(ZPortsMenuTest, ChoosingAnItemConnectsThePorts)
{
    int32 caller = AddProducer("Mixer OUT");
    AddConsumer("Synth");
    BMenu menu("Output");
    fAgent->CreateConsumerMenu(menu, caller, kLocalPorts);
    ASSERT_EQ(menu.CountItems(), 1);
    // Invoke() only sends the request to the agent. The connection is made later on another
    // thread, hence the wait.
    ASSERT_EQ(menu.ItemAt(0)->Invoke(), B_OK);
    EXPECT_TRUE(WaitFor([&] { return fProducers[0]->IsConnected(fConsumers[0].get()); }));
}
