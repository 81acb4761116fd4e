// The view-hosting members of BBitmap: a bitmap that accepts views keeps its top views in a
// host object, and those views draw straight into its pixels.

#include <algorithm>
#include <cstring>
#include <vector>

#include <Bitmap.h>
#include <View.h>

namespace BPrivate {

// Owns the views in fViews, in the order they were added. Destroying the host detaches and deletes
// each one, so a view the caller wants to keep must be removed first.
class BitmapHost : public BitmapViewHost
{
public:
    ~BitmapHost() override
    {
        for (BView* view : fViews) {
            // The detach hooks run while the view still has its bitmap; the link is cleared only
            // afterwards, just before deletion.
            view->_CallDetached();
            view->_CallAllDetached();
            view->_SetHost(nullptr, nullptr);
            delete view;
        }
    }

    std::vector<BView*> fViews;
};

} // namespace BPrivate

using BPrivate::BitmapHost;

static BitmapHost* HostOf(const BBitmap* bitmap)
{
    return static_cast<BitmapHost*>(bitmap->_ViewHost());
}

// Silently ignores a null view, a view that already has a parent, window or bitmap, and any view
// when the bitmap lacks B_BITMAP_ACCEPTS_VIEWS. Otherwise the bitmap takes ownership. The host is
// created on the first accepted view.
void BBitmap::AddChild(BView* view)
{
    if (view == nullptr || (Flags() & B_BITMAP_ACCEPTS_VIEWS) == 0 || view->Parent() != nullptr ||
        view->Window() != nullptr || view->fBitmap != nullptr)
        return;
    BitmapHost* host = HostOf(this);
    if (host == nullptr) {
        host = new BitmapHost();
        _SetViewHost(host);
    }
    host->fViews.push_back(view);
    // The link must be set before the attach hooks, which may want to use the bitmap.
    view->_SetHost(nullptr, this);
    view->_CallAttached();
    view->_CallAllAttached();
}

bool BBitmap::RemoveChild(BView* view)
{
    BitmapHost* host = HostOf(this);
    if (host == nullptr || view == nullptr)
        return false;
    auto position = std::find(host->fViews.begin(), host->fViews.end(), view);
    if (position == host->fViews.end())
        return false;
    // Leaves the list before the hooks run, so they no longer find the view among the children.
    // The view is not deleted: ownership returns to the caller.
    host->fViews.erase(position);
    view->_CallDetached();
    view->_CallAllDetached();
    view->_SetHost(nullptr, nullptr);
    return true;
}

int32 BBitmap::CountChildren() const
{
    BitmapHost* host = HostOf(this);
    return host != nullptr ? int32(host->fViews.size()) : 0;
}

BView* BBitmap::ChildAt(int32 index) const
{
    BitmapHost* host = HostOf(this);
    if (host == nullptr || index < 0 || index >= int32(host->fViews.size()))
        return nullptr;
    return host->fViews[index];
}

BView* BBitmap::FindView(const char* name) const
{
    for (int32 i = 0; i < CountChildren(); i++) {
        if (BView* found = ChildAt(i)->FindView(name))
            return found;
    }
    return nullptr;
}

BView* BBitmap::FindView(BPoint point) const
{
    // Goes from the last added child to the first, so the later one wins where frames overlap. The
    // point is shifted into the child's own coordinates before descending.
    for (int32 i = CountChildren() - 1; i >= 0; i--) {
        BView* view = ChildAt(i);
        if (view->Frame().Contains(point))
            return view->_ViewAt(point - view->Frame().LeftTop());
    }
    return nullptr;
}
