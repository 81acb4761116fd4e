#pragma once

#include <SupportDefs.h>

// What a session client tells its target, and the fields it names. The manager opens the
// session once; then it may ask for saves and for the window to be shown or hidden.
namespace BSessionProtocol {

// "path": the folder (or file stem) the session gives this client for its state;
// "display name": the session's name as users see it; "client id": the name to register
// with MIDI services, unique in the session.
constexpr uint32 kOpen = 'SNop';
// Reply with BSessionClient::ReplySave() once everything is written.
constexpr uint32 kSave = 'SNsv';
constexpr uint32 kShowGui = 'SNgs';
constexpr uint32 kHideGui = 'SNgh';

constexpr const char* kPathField = "path";
constexpr const char* kDisplayNameField = "display name";
constexpr const char* kClientIdField = "client id";

} // namespace BSessionProtocol
