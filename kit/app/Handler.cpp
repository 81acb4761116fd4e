/*
 * Gives each handler its place in a looper: a token to find it by, a link to the next handler,
 * owned filters and a list of watchers. A message that nobody handles walks the chain of next
 * handlers until the last one answers a waiting sender. The locking methods read the looper
 * pointer before they hold any lock and check it again afterwards. The watcher list has a mutex of
 * its own, so watching needs no looper lock, and notices go out only after that mutex is released.
 */
#include "Handler.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "AppDefs.h"
#include "Looper.h"
#include "LooperCore.h"
#include "Message.h"
#include "MessageFilter.h"

namespace BPrivate {

struct ObserverList
{
    std::mutex lock;
    std::vector<std::pair<uint32, BMessenger>> watchers;
};

} // namespace BPrivate

BHandler::BHandler(const char* name)
    : fName(name != nullptr ? name : ""), fObservers(new BPrivate::ObserverList),
      fToken(BPrivate::register_handler(this))
{
}

BHandler::~BHandler()
{
    // A handler deleted while its looper still lists it must not be dispatched to later.
    if (fLooper != nullptr && fLooper != this)
        fLooper->RemoveHandler(this);
    BPrivate::unregister_handler(fToken);
    // Detaching above runs SetLooper(), which walks fFilters, so the filters may be freed only
    // after it.
    for (int32 i = 0; i < fFilters.CountItems(); i++)
        delete static_cast<BMessageFilter*>(fFilters.ItemAt(i));
    delete fObservers;
}

void BHandler::MessageReceived(BMessage* message)
{
    // A handler that names itself as next counts as the end of the chain; a longer cycle would
    // recurse without end, so links must not form one.
    if (fNextHandler != nullptr && fNextHandler != this) {
        fNextHandler->MessageReceived(message);
        return;
    }
    // Only a sender that waits learns that nobody understood; answering asynchronous
    // messages could make two handlers bounce "not understood" at each other forever.
    if (message != nullptr && message->IsSourceWaiting() && !message->IsReply())
        message->SendReply(B_MESSAGE_NOT_UNDERSTOOD);
}

void BHandler::SetName(const char* name)
{
    fName = name != nullptr ? name : "";
}

const char* BHandler::Name() const
{
    return fName.String();
}

void BHandler::SetNextHandler(BHandler* handler)
{
    fNextHandler = handler;
}

void BHandler::SetLooper(BLooper* looper)
{
    fLooper = looper;
    for (int32 i = 0; i < fFilters.CountItems(); i++)
        static_cast<BMessageFilter*>(fFilters.ItemAt(i))->SetLooper(looper);
}

void BHandler::AddFilter(BMessageFilter* filter)
{
    if (filter == nullptr)
        return;
    filter->SetLooper(fLooper);
    fFilters.AddItem(filter);
}

// A removed filter is not deleted; from then on it belongs to the caller.
bool BHandler::RemoveFilter(BMessageFilter* filter)
{
    if (!fFilters.RemoveItem(filter))
        return false;
    filter->SetLooper(nullptr);
    return true;
}

// The old filters are deleted before the new ones are read, so `filters` must not hold a filter
// already owned here. The items are adopted, while the list object stays with the caller.
void BHandler::SetFilterList(BList* filters)
{
    for (int32 i = 0; i < fFilters.CountItems(); i++)
        delete static_cast<BMessageFilter*>(fFilters.ItemAt(i));
    fFilters.MakeEmpty();
    if (filters == nullptr)
        return;
    for (int32 i = 0; i < filters->CountItems(); i++)
        AddFilter(static_cast<BMessageFilter*>(filters->ItemAt(i)));
}

bool BHandler::LockLooper()
{
    BLooper* looper = fLooper;
    if (looper == nullptr || !looper->Lock())
        return false;
    // The handler may have moved to another looper while this thread waited. The old looper's lock
    // would then not protect it, so that lock is given back.
    if (fLooper != looper) {
        looper->Unlock();
        return false;
    }
    return true;
}

status_t BHandler::LockLooperWithTimeout(bigtime_t timeout)
{
    BLooper* looper = fLooper;
    if (looper == nullptr)
        return B_BAD_VALUE;
    status_t status = looper->LockWithTimeout(timeout);
    if (status == B_OK && fLooper != looper) {
        looper->Unlock();
        return B_MISMATCHED_VALUES;
    }
    return status;
}

// Reads fLooper anew: if the handler was removed from its looper while locked, this does nothing
// and the caller must unlock that looper itself.
void BHandler::UnlockLooper()
{
    if (fLooper != nullptr)
        fLooper->Unlock();
}

// #pragma mark - observers

status_t BHandler::StartWatching(BMessenger watcher, uint32 what)
{
    if (!watcher.IsValid())
        return B_BAD_HANDLER;
    std::lock_guard<std::mutex> guard(fObservers->lock);
    // A repeated pair succeeds without a second entry. The observe-all code gets an entry of its
    // own, beside those for single codes.
    for (auto& [code, messenger] : fObservers->watchers) {
        if (code == what && messenger == watcher)
            return B_OK;
    }
    fObservers->watchers.emplace_back(what, watcher);
    return B_OK;
}

status_t BHandler::StartWatchingAll(BMessenger watcher)
{
    return StartWatching(watcher, B_OBSERVER_OBSERVE_ALL);
}

status_t BHandler::StopWatching(BMessenger watcher, uint32 what)
{
    std::lock_guard<std::mutex> guard(fObservers->lock);
    size_t removed = std::erase_if(fObservers->watchers, [&](const auto& entry) {
        return entry.first == what && entry.second == watcher;
    });
    return removed > 0 ? B_OK : B_BAD_HANDLER;
}

// Drops every entry of the watcher, those for single codes too, whereas StopWatching() with
// B_OBSERVER_OBSERVE_ALL removes only the observe-all entry.
status_t BHandler::StopWatchingAll(BMessenger watcher)
{
    std::lock_guard<std::mutex> guard(fObservers->lock);
    size_t removed = std::erase_if(fObservers->watchers,
                                   [&](const auto& entry) { return entry.second == watcher; });
    return removed > 0 ? B_OK : B_BAD_HANDLER;
}

status_t BHandler::StartWatching(BHandler* watcher, uint32 what)
{
    if (watcher == nullptr)
        return B_BAD_HANDLER;
    status_t status;
    BMessenger messenger(watcher, nullptr, &status);
    return status != B_OK ? status : StartWatching(messenger, what);
}

status_t BHandler::StartWatchingAll(BHandler* watcher)
{
    return StartWatching(watcher, B_OBSERVER_OBSERVE_ALL);
}

status_t BHandler::StopWatching(BHandler* watcher, uint32 what)
{
    if (watcher == nullptr)
        return B_BAD_HANDLER;
    return StopWatching(BMessenger(watcher), what);
}

status_t BHandler::StopWatchingAll(BHandler* watcher)
{
    if (watcher == nullptr)
        return B_BAD_HANDLER;
    return StopWatchingAll(BMessenger(watcher));
}

void BHandler::SendNotices(uint32 what, const BMessage* message)
{
    std::vector<BMessenger> targets;
    {
        std::lock_guard<std::mutex> guard(fObservers->lock);
        // A watcher listed for code 7 and for all codes matches twice when `what` is 7, yet
        // becomes a target once.
        for (auto& [code, messenger] : fObservers->watchers) {
            if ((code == what || code == B_OBSERVER_OBSERVE_ALL) &&
                std::find(targets.begin(), targets.end(), messenger) == targets.end())
                targets.push_back(messenger);
        }
    }
    if (targets.empty())
        return;

    BMessage notice(B_OBSERVER_NOTICE_CHANGE);
    if (message != nullptr) {
        notice = *message;
        notice.what = B_OBSERVER_NOTICE_CHANGE;
        // The copy must not pass for a reply or lead an answer back to the original's sender, so
        // its reply state is cleared.
        notice.SetReplySlot(nullptr);
        notice.SetReplyTo(BMessenger());
        notice.SetReply(false);
        // A relayed notice already has these fields; AddInt32() would append behind the old value,
        // which readers would find first.
        notice.RemoveName(B_OBSERVE_WHAT_CHANGE);
        notice.RemoveName(B_OBSERVE_ORIGINAL_WHAT);
    }
    notice.AddInt32(B_OBSERVE_WHAT_CHANGE, static_cast<int32>(what));
    if (message != nullptr)
        notice.AddInt32(B_OBSERVE_ORIGINAL_WHAT, static_cast<int32>(message->what));

    // Never wait for a busy watcher: notices come from the notifier's own loop.
    std::vector<BMessenger> gone;
    for (const BMessenger& target : targets) {
        // Only B_BAD_PORT_ID drops a watcher; after any other result it stays listed, even if this
        // notice did not get through.
        if (target.SendMessage(&notice, static_cast<BHandler*>(nullptr), 0) == B_BAD_PORT_ID)
            gone.push_back(target);
    }
    if (!gone.empty()) {
        std::lock_guard<std::mutex> guard(fObservers->lock);
        std::erase_if(fObservers->watchers, [&](const auto& entry) {
            return std::find(gone.begin(), gone.end(), entry.second) != gone.end();
        });
    }
}

bool BHandler::IsWatched() const
{
    std::lock_guard<std::mutex> guard(fObservers->lock);
    return !fObservers->watchers.empty();
}
