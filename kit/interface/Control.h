#pragma once

#include <Invoker.h>
#include <String.h>
#include <View.h>

enum : int32
{
    B_CONTROL_OFF = 0,
    B_CONTROL_ON = 1,
};

// A view with a value and a label that invokes its message when the user changes it.
class BControl : public BView, public BInvoker
{
public:
    BControl(BRect frame, const char* name, const char* label, BMessage* message,
             uint32 resizingMode, uint32 flags);
    ~BControl() override;

    void AttachedToWindow() override;
    void MakeFocus(bool focus = true) override;
    void MessageReceived(BMessage* message) override;

    virtual void SetLabel(const char* label);
    const char* Label() const { return fLabel.IsEmpty() ? nullptr : fLabel.String(); }
    virtual void SetValue(int32 value);
    int32 Value() const { return fValue; }
    // Changes the value without redrawing.
    void SetValueNoUpdate(int32 value) { fValue = value; }
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const { return fEnabled; }

    // As BInvoker::Invoke, with "source" the control and "be:value" its value.
    status_t Invoke(BMessage* message = NULL) override;

protected:
    bool IsTracking() const { return fTracking; }
    void SetTracking(bool tracking) { fTracking = tracking; }

private:
    BString fLabel;
    int32 fValue = 0;
    bool fEnabled = true;
    bool fTracking = false;
    uint32 fNavigableFlags;
};
