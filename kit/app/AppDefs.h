#pragma once

#include <LaunchFlags.h>
#include <SupportDefs.h>

// Message codes that the application kit itself sends or understands.
enum : uint32
{
    B_ABOUT_REQUESTED = '_ABR',
    B_APP_ACTIVATED = '_ACT',
    B_ARGV_RECEIVED = '_ARG',
    B_QUIT_REQUESTED = '_QRQ',
    B_CLOSE_REQUESTED = '_QRQ',
    B_READY_TO_RUN = '_RTR',
    B_REFS_RECEIVED = '_RRC',
    B_PULSE = '_PUL',
    B_CANCEL = '_CNC',
    B_NO_REPLY = '_NRP',
    B_MESSAGE_NOT_UNDERSTOOD = '_MNU',
    B_SILENT_RELAUNCH = 'AREL',
    B_OBSERVER_NOTICE_CHANGE = 'NTCH',

    // Common input and window codes, posted by the interface kit to windows and views.
    B_KEY_DOWN = '_KYD',
    B_KEY_UP = '_KYU',
    B_UNMAPPED_KEY_DOWN = '_UKD',
    B_UNMAPPED_KEY_UP = '_UKU',
    B_MODIFIERS_CHANGED = '_MCH',
    B_MOUSE_DOWN = '_MDN',
    B_MOUSE_UP = '_MUP',
    B_MOUSE_MOVED = '_MMV',
    B_MOUSE_WHEEL_CHANGED = '_MWC',
    B_VIEW_MOVED = '_VMV',
    B_VIEW_RESIZED = '_VRS',
    B_WINDOW_ACTIVATED = '_WAC',
    B_WINDOW_MOVED = '_WMV',
    B_WINDOW_RESIZED = '_WRS',
    B_ZOOM = '_WZM',
    B_MINIMIZE = '_WMN',

    // Drag and drop and the clipboard.
    B_SIMPLE_DATA = 'DATA',
    B_MIME_DATA = 'MIME',
    B_ARCHIVED_OBJECT = 'ARCV',
    B_COPY_TARGET = 'DDCP',
    B_MOVE_TARGET = 'DDMV',
    B_LINK_TARGET = 'DDLN',
    B_TRASH_TARGET = 'DDRM',
    B_CUT = 'CCUT',
    B_COPY = 'COPY',
    B_PASTE = 'PSTE',
    B_SELECT_ALL = 'SALL',
};

// Field names of an observer notice (B_OBSERVER_NOTICE_CHANGE): the code passed to
// SendNotices() and the code of the message that was passed with it.
#define B_OBSERVE_WHAT_CHANGE "be:observe_change_what"
#define B_OBSERVE_ORIGINAL_WHAT "be:observe_orig_what"

// StartWatching() with this code watches every notice of a handler.
constexpr uint32 B_OBSERVER_OBSERVE_ALL = 0xffffffff;

// What a message filter tells the looper to do with the message it examined.
enum filter_result
{
    B_SKIP_MESSAGE,
    B_DISPATCH_MESSAGE,
};

// Which messages a filter examines: how they arrived and where they came from.
enum message_delivery
{
    B_ANY_DELIVERY,
    B_DROPPED_DELIVERY,
    B_PROGRAMMED_DELIVERY,
};

enum message_source
{
    B_ANY_SOURCE,
    B_REMOTE_SOURCE,
    B_LOCAL_SOURCE,
};

// Default capacity of a looper's message port, in messages.
constexpr int32 B_LOOPER_PORT_DEFAULT_CAPACITY = 200;
