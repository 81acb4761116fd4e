#pragma once

#include <SupportDefs.h>

// The bitmap views' messages.

// Change notice sent to the watchers of a bitmap view whenever its image changes; the
// notice carries "name", the view's name.
constexpr uint32 kBitmapChangedNotice = 'bmch';
// A background view given it restores the plain panel (no fields).
constexpr uint32 kClearBackground = 'clar';
