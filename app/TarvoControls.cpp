#include "TarvoControls.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include <CheckBox.h>
#include <Message.h>
#include <Messenger.h>
#include <ZSlider.h>
#include <ZUserNotice.h>

#include "TarvoBindingTable.h"
#include "TarvoControlDevice.h"
#include "TarvoControlMenu.h"
#include "TarvoControlMessages.h"
#include "TarvoDevice.h"
#include "TarvoMixerMessages.h"
#include "TarvoWindow.h"
#include "TarvoWindowPorts.h"
#include "constants.h"

namespace {

// The bindings of every window, shared by their threads: read when the first window comes,
// written whole whenever one window's change.
struct BindingStore
{
    std::mutex lock;
    TarvoBindingTable table;
    int32 users = 0;
    bool writable = false;
};

BindingStore& store()
{
    static BindingStore s;
    return s;
}

std::vector<TarvoBinding> load_bindings(int32 window)
{
    BindingStore& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.users++ == 0) {
        int32 damaged = 0;
        std::string reason;
        status_t status = TarvoBindingFile::Load(&s.table, &damaged, &reason);
        s.writable = status == B_OK;
        if (status != B_OK) {
            s.table.clear();
            ZUserNotice::Report("Ignoring the control bindings (%s); bindings are not kept "
                                "while the file is there",
                                reason.c_str());
        } else if (damaged > 0) {
            ZUserNotice::Report("%d damaged line(s) in the control bindings left out (%s)",
                                static_cast<int>(damaged), reason.c_str());
        }
    }
    auto it = s.table.find(window);
    return it != s.table.end() ? it->second : std::vector<TarvoBinding>();
}

void release_bindings()
{
    BindingStore& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    if (--s.users == 0)
        s.table.clear();
}

// The window's fader or box that has the keyboard focus, as a binding's target.
bool focused_target(BView* focus, const TarvoControls::Strips& strips, TarvoBinding* target)
{
    if (focus == nullptr)
        return false;
    if (focus == strips.master) {
        target->target = TarvoBinding::kMaster;
        target->strip = 0;
        return true;
    }
    for (uint8 strip = 0; strip < 16; strip++) {
        bool fader = focus == strips.faders[strip];
        if (fader || focus == strips.boxes[strip]) {
            target->target = fader ? TarvoBinding::kFader : TarvoBinding::kMute;
            target->strip = strip;
            return true;
        }
    }
    return false;
}

} // namespace

TarvoControls::TarvoControls(TarvoWindow& window, TarvoDevice& device, const Strips& strips,
                             int32 number, TarvoControlMenu* menu)
    : BHandler("controls"), fWindow(window), fDevice(device), fStrips(strips), fNumber(number),
      fMenu(menu)
{
    window.AddHandler(this);
    for (const TarvoBinding& binding : load_bindings(fNumber))
        fBound.push_back({binding});
    fPorts = std::make_unique<TarvoControlDevice>(BMessenger(this), BString(kAppName));
    if (fNumber > 1) {
        TarvoWindowPorts::ShowNumber(ConsumerID(), fNumber);
        TarvoWindowPorts::ShowNumber(ProducerID(), fNumber);
    }
    fMenu->SetTarget(this);
}

TarvoControls::~TarvoControls()
{
    // The control input's hooks are cut off before the handler goes.
    fPorts.reset();
    release_bindings();
    if (Looper() != nullptr)
        Looper()->RemoveHandler(this);
}

int32 TarvoControls::ConsumerID() const
{
    return fPorts->ConsumerID();
}

int32 TarvoControls::ProducerID() const
{
    return fPorts->ProducerID();
}

std::vector<TarvoBinding> TarvoControls::Bindings() const
{
    std::vector<TarvoBinding> bindings;
    for (const Bound& bound : fBound)
        bindings.push_back(bound.binding);
    return bindings;
}

void TarvoControls::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case kControlEvent: {
        int32 status = message->GetInt32(kControlStatusField, 0);
        int32 data1 = message->GetInt32(kControlData1Field, -1);
        int32 data2 = message->GetInt32(kControlData2Field, -1);
        if (status < 0x80 || status > 0xEF || data1 < 0 || data1 > 127 || data2 < 0 ||
            data2 > 127) {
            fprintf(stderr, "Velvane: a malformed control event was ignored\n");
            break;
        }
        _Event(uint8(status), uint8(data1), uint8(data2));
        break;
    }
    case kLearnControl:
        if (fLearning) {
            fLearning = false;
            fprintf(stderr, "Velvane: learning stopped\n");
        } else {
            _StartLearning();
        }
        break;
    case kClearBindings:
        fBound.clear();
        fPair = -1;
        _Save();
        fprintf(stderr, "Velvane: the control bindings are cleared\n");
        break;
    default:
        BHandler::MessageReceived(message);
        break;
    }
}

void TarvoControls::MenusBeginning()
{
    fMenu->Update(Bindings(), fLearning, ConsumerID(), ProducerID());
}

void TarvoControls::_StartLearning()
{
    if (!focused_target(fWindow.CurrentFocus(), fStrips, &fLearnTarget)) {
        ZUserNotice::Report("To learn a control, first give a fader or a mute box the "
                            "focus (Tab to it)");
        return;
    }
    fLearning = true;
    fprintf(stderr, "Velvane: move the control that is to move %s\n",
            fLearnTarget.TargetName().c_str());
}

void TarvoControls::_Event(uint8 status, uint8 data1, uint8 data2)
{
    uint8 type = status & 0xF0;
    uint8 channel = status & 0x0F;
    if (fPair >= 0) {
        TarvoBinding& first = fBound[size_t(fPair)].binding;
        bool second = type == 0xB0 && channel == first.channel && data1 == first.number + 32;
        fPair = -1;
        if (second) {
            // A 14-bit control sends its fine half right after its coarse one.
            TarvoBinding pair = first;
            pair.kind = TarvoBinding::kController14;
            std::erase_if(fBound, [&](const Bound& b) { return b.binding.SameControl(pair); });
            for (Bound& bound : fBound) {
                if (bound.binding == first)
                    bound.binding = pair;
            }
            _Save();
            fprintf(stderr, "Velvane: %s (a 14-bit pair)\n", pair.Describe().c_str());
            return;
        }
    }
    if (fLearning) {
        _Learn(type, channel, data1, data2);
        return;
    }
    for (Bound& bound : fBound) {
        const TarvoBinding& b = bound.binding;
        if (b.channel != channel)
            continue;
        if (type == 0x90 && data2 > 0 && b.kind == TarvoBinding::kNote && b.number == data1) {
            _Toggle(b.strip);
        } else if (type == 0xB0 && b.kind != TarvoBinding::kNote && b.number == data1) {
            // The coarse half (or the whole 7-bit value) is the fader's resolution; the fine
            // half of a pair moves nothing.
            _Move(bound, data2);
        }
    }
}

void TarvoControls::_Learn(uint8 type, uint8 channel, uint8 data1, uint8 data2)
{
    Bound bound;
    bound.binding = fLearnTarget;
    bound.binding.channel = channel;
    bound.binding.number = data1;
    if (type == 0xB0) {
        bound.binding.kind = TarvoBinding::kController;
        bound.lastIn = data2;
        // The control is where it was moved to; the fader is told nothing yet.
        if (fLearnTarget.target != TarvoBinding::kMute)
            bound.sent = data2;
    } else if (type == 0x90 && data2 > 0) {
        if (fLearnTarget.target != TarvoBinding::kMute) {
            ZUserNotice::Report("A note can only toggle a mute box; still learning");
            return;
        }
        bound.binding.kind = TarvoBinding::kNote;
    } else {
        return;
    }
    fLearning = false;
    std::erase_if(fBound, [&](const Bound& b) { return b.binding.SameControl(bound.binding); });
    fBound.push_back(bound);
    if (type == 0xB0 && data1 < 32)
        fPair = int32(fBound.size()) - 1;
    _Save();
    fprintf(stderr, "Velvane: %s\n", bound.binding.Describe().c_str());
}

void TarvoControls::_Move(Bound& bound, uint8 value)
{
    const TarvoBinding& b = bound.binding;
    switch (b.target) {
    case TarvoBinding::kFader:
        fStrips.faders[b.strip]->SetValue(value);
        fDevice.SetChannelValue(b.strip, value);
        bound.sent = value;
        break;
    case TarvoBinding::kMaster:
        fStrips.master->SetValue(value);
        fDevice.SetMasterVolume(value);
        bound.sent = value;
        break;
    case TarvoBinding::kMute:
        // A button sends a high value when pressed (and a low one when let go).
        if (value >= 64 && bound.lastIn < 64)
            _Toggle(b.strip);
        bound.lastIn = value;
        break;
    }
}

void TarvoControls::_Toggle(uint8 strip)
{
    TarvoMixerState& state = fDevice.State();
    state.SetMuted(strip, !state.IsMuted(strip));
    fWindow.ShowMixerState();
}

int16 TarvoControls::_Current(const TarvoBinding& binding) const
{
    const TarvoMixerState& state = fDevice.State();
    switch (binding.target) {
    case TarvoBinding::kFader:
        return state.Value(state.ShownController(), binding.strip);
    case TarvoBinding::kMaster:
        return state.Master(); // kNoMaster (-1): nothing to show yet
    case TarvoBinding::kMute:
        return state.IsMuted(binding.strip) ? 127 : 0;
    }
    return -1;
}

void TarvoControls::Follow()
{
    for (size_t i = 0; i < fBound.size(); i++) {
        Bound& bound = fBound[i];
        // Until the next message tells whether it is a 14-bit pair, its feedback waits.
        if (int32(i) == fPair)
            continue;
        int16 now = _Current(bound.binding);
        if (now < 0 || now == bound.sent)
            continue;
        _Send(bound.binding, uint8(now));
        bound.sent = now;
    }
}

void TarvoControls::_Send(const TarvoBinding& binding, uint8 value)
{
    switch (binding.kind) {
    case TarvoBinding::kController:
        fPorts->SendControlChange(binding.channel, binding.number, value);
        break;
    case TarvoBinding::kController14:
        // value << 7 | value: 0 stays the bottom, 127 reaches the top of the 14-bit range,
        // and the coarse half read back is the value.
        fPorts->SendControlChange(binding.channel, binding.number, value);
        fPorts->SendControlChange(binding.channel, binding.number + 32, value);
        break;
    case TarvoBinding::kNote:
        fPorts->SendNoteOn(binding.channel, binding.number, value);
        break;
    }
}

void TarvoControls::_Save()
{
    BindingStore& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.writable)
        return;
    if (fBound.empty())
        s.table.erase(fNumber);
    else
        s.table[fNumber] = Bindings();
    fWindow.NoteUserChange();
    status_t status = TarvoBindingFile::Save(s.table);
    if (status != B_OK)
        ZUserNotice::Report("The control bindings could not be kept: %s", strerror(status));
}
