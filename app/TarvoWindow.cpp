#include "TarvoWindow.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <Application.h>
#include <CheckBox.h>
#include <InterfaceDefs.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>
#include <ZBackgroundBitmapView.h>
#include <ZBitmapViewMessages.h>
#include <ZMidiRosterAgent.h>
#include <ZMuteBox.h>
#include <ZSlider.h>
#include <ZUserNotice.h>

#include "TarvoControlMenu.h"
#include "TarvoControllers.h"
#include "TarvoControls.h"
#include "TarvoDevice.h"
#include "TarvoMixDropFilter.h"
#include "TarvoMixMenu.h"
#include "TarvoMixMessages.h"
#include "TarvoMixerMessages.h"
#include "TarvoMixerState.h"
#include "TarvoMixes.h"
#include "TarvoNoticeView.h"
#include "TarvoNumberView.h"
#include "TarvoSessionMessages.h"
#include "TarvoStripLights.h"
#include "TarvoWindowPorts.h"
#include "constants.h"

namespace {

const uint32 kChannelMoved = 'hoge';
const uint32 kMasterMoved = 'Mvol';
const uint32 kMuteClicked = 'chck';
const uint32 kControllerChosen = 'ctrl';

const uint32 kWindowFlags =
    B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS | B_QUIT_ON_WINDOW_CLOSE;
const uint32 kStripResizing = B_FOLLOW_LEFT | B_FOLLOW_TOP;
const uint32 kFaderFlags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE;

// The CC menu's last item: a controller chosen by number.
const uint32 kOtherController = 'ctro';

} // namespace

TarvoWindow::TarvoWindow(BRect frame, const char* title)
    : BWindow(frame, title, B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, kWindowFlags,
              B_CURRENT_WORKSPACE),
      fDevice(nullptr), fPorts(nullptr), fMuteBoxes(), fSliders(), fMasterSlider(nullptr),
      fLights(nullptr), fMixes(nullptr), fControls(nullptr)
{
    fDevice = new TarvoDevice(this, BString(kAppName));
    fPorts = new TarvoWindowPorts(*fDevice);

    TarvoControlMenu* controlMenu = nullptr;
    TarvoMixMenu* mixMenu = BuildMenus(&controlMenu);
    fMixes = new TarvoMixes(*this, *fDevice, mixMenu);
    AddCommonFilter(new TarvoMixDropFilter(BMessenger(fMixes)));

    BRect topFrame = Bounds();
    topFrame.OffsetTo(topFrame.left, KeyMenuBar()->Frame().bottom + 1);
    auto* topView =
        new ZBackgroundBitmapView(topFrame, "Top View", B_WILL_DRAW | B_DRAW_ON_CHILDREN);
    AddChild(topView);
    topView->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));

    BuildStrips(topView);
    fControls = new TarvoControls(*this, *fDevice, {fSliders, fMuteBoxes, fMasterSlider},
                                  fPorts->Number(), controlMenu);
    fLights = new TarvoStripLights(fDevice->Activity(), fSliders, fMasterSlider);
    fLights->SetTarget(BMessenger(this));
    SetShowsStripExtras(true);
    SizeToContent(topView);
    // In the menu bar, right of its menus: it hides nothing of the strips and takes no drop.
    BRect place = KeyMenuBar()->Frame();
    place.left = std::floor(place.Width() * 0.4f);
    fNotice = new TarvoNoticeView(place);
    AddChild(fNotice);
    ZUserNotice::SetTarget(BMessenger(this));
    UpdateTitle();
    AddShortcut('B', B_COMMAND_KEY, new BMessage(kClearBackground), topView);
}

TarvoWindow::~TarvoWindow()
{
    ZUserNotice::ClearTarget(BMessenger(this));
    delete fControls;
    delete fMixes;
    delete fPorts;
    // The device goes first: its consumer marks activity until it is cut off.
    delete fDevice;
    delete fLights;
}

TarvoMixMenu* TarvoWindow::BuildMenus(TarvoControlMenu** controlMenu)
{
    auto* menuBar = new BMenuBar(BRect(0, 0, 0, 0), "", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
                                 B_ITEMS_IN_ROW, true);
    menuBar->AddItem(new BMenu("Input", B_ITEMS_IN_COLUMN));
    menuBar->AddItem(new BMenu("Output", B_ITEMS_IN_COLUMN));

    auto* controllers = new BMenu("CC", B_ITEMS_IN_COLUMN);
    for (int32 i = 0; i < TarvoControllers::kMenuCount; i++) {
        uint8 number = TarvoControllers::MenuController(i);
        auto* message = new BMessage(kControllerChosen);
        message->AddInt32("controlNumber", number);
        controllers->AddItem(new BMenuItem(TarvoControllers::Name(number).String(), message));
    }
    controllers->AddSeparatorItem();
    controllers->AddItem(new BMenuItem("Other…", new BMessage(kOtherController)));
    menuBar->AddItem(controllers);
    auto* mixMenu = new TarvoMixMenu();
    menuBar->AddItem(mixMenu);
    *controlMenu = new TarvoControlMenu();
    menuBar->AddItem(*controlMenu);

    AddChild(menuBar);
    menuBar->ResizeToPreferred();
    return mixMenu;
}

void TarvoWindow::BuildStrips(BView* topView)
{
    float x = 10;
    for (int32 i = 0; i < 16; i++) {
        BString label;
        label << i + 1;
        auto* slider = new ZSlider(BRect(x, 30, x, 200), label.String(), label.String(), nullptr, 0,
                                   127, B_VERTICAL, kStripResizing, kFaderFlags);
        auto* moved = new BMessage(kChannelMoved);
        moved->AddInt32(kChannelField, i);
        slider->SetModificationMessage(moved);
        slider->SetTarget(this);
        topView->AddChild(slider);
        slider->ResizeToPreferred();
        BRect fader = slider->Frame();
        fSliders[i] = slider;

        float left = fader.left + (fader.right - fader.left - 12) / 2 - 1;
        auto* box =
            new ZMuteBox(BRect(left, 9, left + 12, 21), label.String(), new BMessage(kMuteClicked),
                         kStripResizing, B_WILL_DRAW | B_NAVIGABLE);
        box->SetTarget(this);
        topView->AddChild(box);
        box->SetValue(1);
        fMuteBoxes[i] = box;

        x = fader.right + 10;
    }

    fMasterSlider = new ZSlider(BRect(x, 30, x, 200), "M", "M", nullptr, 0, 127, B_VERTICAL,
                                kStripResizing, kFaderFlags);
    fMasterSlider->SetModificationMessage(new BMessage(kMasterMoved));
    fMasterSlider->SetTarget(this);
    topView->AddChild(fMasterSlider);
    fMasterSlider->ResizeToPreferred();
}

void TarvoWindow::SizeToContent(BView* topView)
{
    BRect master = fMasterSlider->Frame();
    BPoint corner(master.right + 10, master.bottom + 10);
    corner = ConvertFromScreen(topView->ConvertToScreen(corner));
    ResizeTo(corner.x, corner.y);
}

void TarvoWindow::SetShowsStripExtras(bool shows)
{
    uchar controller = fDevice->State().ShownController();
    ZSlider::readout_style channelStyle = !shows             ? ZSlider::kNoReadout
                                          : controller == 10 ? ZSlider::kPanReadout
                                                             : ZSlider::kValueReadout;
    for (ZSlider* fader : fSliders) {
        fader->SetShowsCaption(shows);
        fader->SetReadout(channelStyle);
    }
    fMasterSlider->SetShowsCaption(shows);
    fMasterSlider->SetReadout(shows ? ZSlider::kValueReadout : ZSlider::kNoReadout);
    fLights->SetShown(shows);
}

void TarvoWindow::UpdateTitle()
{
    uchar controller = fDevice->State().ShownController();
    BString title(kAppName);
    title << " (" << TarvoControllers::Name(controller) << ")";
    SetTitle(title.String());
}

void TarvoWindow::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case kChannelMoved:
        ChannelMoved(message);
        NoteUserChange();
        break;
    case kMasterMoved:
        MasterMoved(message);
        NoteUserChange();
        break;
    case kMixerChanged:
        MixerChanged(message);
        break;
    case kMuteClicked:
        MuteClicked(message);
        NoteUserChange();
        break;
    case kControllerChosen:
        ControllerChosen(message);
        NoteUserChange();
        break;
    case kPanic:
        fDevice->Panic();
        break;
    case kOtherController:
        AskForController();
        break;
    case ZUserNotice::kUserNotice:
        fNotice->ShowNotice(message->GetString(ZUserNotice::kTextField, ""));
        break;
    case TarvoNoticeView::kExpired:
        fNotice->Expire();
        break;
    case kMixerActivity:
    case TarvoStripLights::kTick:
        fLights->Look();
        break;
    default:
        BWindow::MessageReceived(message);
        break;
    }
}

void TarvoWindow::WindowActivated(bool active)
{
    // Notices go to the window the user works in.
    if (active)
        ZUserNotice::SetTarget(BMessenger(this));
    BWindow::WindowActivated(active);
}

void TarvoWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
    if (message->what == B_QUIT_REQUESTED && fClosingHides &&
        (handler == this || handler == nullptr)) {
        if (!IsHidden())
            Hide();
        be_app->PostMessage(kSessionWindowHidden);
        return;
    }
    BWindow::DispatchMessage(message, handler);
    // Whatever the message changed (a fader dragged, a value received, a mix recalled), the
    // surface's bound controls follow it.
    if (fControls != nullptr)
        fControls->Follow();
}

const TarvoMixerState& TarvoWindow::State() const
{
    return fDevice->State();
}

void TarvoWindow::NoteUserChange()
{
    if (be_app != nullptr)
        be_app->PostMessage(kSessionStateChanged);
}

void TarvoWindow::ReportError(status_t status)
{
    fprintf(stderr, "ERROR: %s\n", strerror(status));
}

void TarvoWindow::ChannelMoved(BMessage* message)
{
    int32 value;
    int32 channel;
    status_t status = message->FindInt32("be:value", &value);
    if (status == B_OK)
        status = message->FindInt32(kChannelField, &channel);
    if (status != B_OK) {
        ReportError(status);
        return;
    }
    if (channel < 0 || channel > 15) {
        fprintf(stderr, "ERROR: channel %ld is outside 0..15\n", static_cast<long>(channel));
        return;
    }
    fDevice->SetChannelValue(channel, value);
}

void TarvoWindow::MasterMoved(BMessage* message)
{
    int32 value;
    status_t status = message->FindInt32("be:value", &value);
    if (status != B_OK) {
        ReportError(status);
        return;
    }
    fDevice->SetMasterVolume(value);
}

void TarvoWindow::MixerChanged(BMessage* message)
{
    int8 channel;
    status_t status = message->FindInt8(kChannelField, &channel);
    if (status != B_OK) {
        ReportError(status);
        return;
    }
    if (channel == kMasterChannel) {
        int8 value;
        status = message->FindInt8(kValueField, &value);
        if (status != B_OK) {
            ReportError(status);
            return;
        }
        fMasterSlider->SetValue(value);
        fDevice->State().SetMaster(fMasterSlider->Value());
    } else if (channel >= 0 && channel < 16) {
        const TarvoMixerState& state = fDevice->State();
        fSliders[channel]->SetValue(state.Value(state.ShownController(), uint8(channel)));
    }
}

void TarvoWindow::MuteClicked(BMessage* message)
{
    uint32 keys = modifiers();
    BControl* source = nullptr;
    int32 value;
    if (message->FindPointer("source", reinterpret_cast<void**>(&source)) != B_OK ||
        source == nullptr || message->FindInt32("be:value", &value) != B_OK)
        return;

    int32 clicked = atoi(source->Name()) - 1;
    bool inRange = clicked >= 0 && clicked < 16;
    TarvoMixerState& state = fDevice->State();
    bool solo = (keys & B_OPTION_KEY) != 0 || message->GetBool(ZMuteBox::kSoloField, false);
    if (solo && inRange) {
        fSolo.Toggle(state, uint8(clicked));
    } else if ((keys & B_COMMAND_KEY) != 0) {
        fSolo.Forget();
        for (int32 channel = 0; channel < 16; channel++)
            state.SetMuted(uint8(channel), channel == clicked);
    } else if (inRange) {
        fSolo.Forget();
        state.SetMuted(uint8(clicked), value == 0);
    }
    RefreshStrips();
}

void TarvoWindow::ShowControllerValues()
{
    const TarvoMixerState& state = fDevice->State();
    uchar controller = state.ShownController();
    // Pan reads as a position, left or right of the centre.
    ZSlider::readout_style style = controller == 10 ? ZSlider::kPanReadout : ZSlider::kValueReadout;
    for (int32 channel = 0; channel < 16; channel++) {
        if (fSliders[channel]->Readout() != ZSlider::kNoReadout)
            fSliders[channel]->SetReadout(style);
        fSliders[channel]->SetValue(state.Value(controller, uint8(channel)));
    }
}

void TarvoWindow::ShowMixerState()
{
    ShowControllerValues();
    int8 master = fDevice->State().Master();
    if (master != TarvoMixerState::kNoMaster)
        fMasterSlider->SetValue(master);
    RefreshStrips();
    UpdateTitle();
}

void TarvoWindow::RefreshStrips()
{
    for (int32 channel = 0; channel < 16; channel++) {
        bool muted = fDevice->State().IsMuted(uint8(channel));
        fMuteBoxes[channel]->SetValue(muted ? 0 : 1);
        fSliders[channel]->SetEnabled(!muted);
    }
}

void TarvoWindow::AskForController()
{
    BRect frame(0, 0, 259, 80);
    frame.OffsetTo(Frame().LeftTop() + BPoint(40, 40));
    BWindow* prompt = new BWindow(frame, "Other Controller", B_TITLED_WINDOW_LOOK,
                                  B_FLOATING_APP_WINDOW_FEEL, B_NOT_RESIZABLE | B_NOT_ZOOMABLE);
    prompt->AddChild(new TarvoNumberView(prompt->Bounds(), BMessenger(this), kControllerChosen));
    prompt->Show();
}

void TarvoWindow::ControllerChosen(BMessage* message)
{
    int32 number;
    if (message->FindInt32("controlNumber", &number) != B_OK || number < 0 || number > 127)
        return;
    fDevice->State().SetShownController(static_cast<uint8>(number));
    ShowControllerValues();
    UpdateTitle();
}

BMenu* TarvoWindow::BarMenu(const char* label) const
{
    BMenuBar* bar = KeyMenuBar();
    for (int32 i = 0; bar != nullptr && i < bar->CountItems(); i++) {
        BMenuItem* item = bar->ItemAt(i);
        if (strcmp(item->Label(), label) == 0)
            return item->Submenu();
    }
    return nullptr;
}

void TarvoWindow::MenusBeginning()
{
    fMixes->MenusBeginning();
    fControls->MenusBeginning();
    ZMidiRosterAgent* agent = ZMidiRosterAgent::MidiRosterAgent();
    if (agent == nullptr)
        return;

    BMenu* input = BarMenu("Input");
    if (input == nullptr)
        return;
    input->RemoveItems(0, input->CountItems(), true);
    agent->CreateProducerMenu(*input, fDevice->ConsumerID(), kRemotePorts);

    // Looked up only now, among the bar's own items: a port in the rebuilt Input menu may
    // well be called "Output" too.
    BMenu* output = BarMenu("Output");
    if (output == nullptr)
        return;
    output->RemoveItems(0, output->CountItems(), true);
    agent->CreateConsumerMenu(*output, fDevice->ProducerID(), kRemotePorts);
}
