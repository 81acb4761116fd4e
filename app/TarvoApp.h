#pragma once

#include <Application.h>

// The application: brings up the roster agent, then one mixer window, and another one for
// every 'New ' message that other software sends.
class TarvoApp : public BApplication
{
public:
    explicit TarvoApp(status_t* error);
    virtual ~TarvoApp();

    virtual void MessageReceived(BMessage* message);
    virtual void ReadyToRun();

private:
    void OpenWindow();
};
