#pragma once

// Test helpers: a watcher that keeps the roster's notifications, and endpoints that record
// their hooks as text.
#include "MidiNotifications.h"
#include "RecordingConsumer.h"
#include "RecordingProducer.h"
#include "Waitable.h"
#include "Watcher.h"
