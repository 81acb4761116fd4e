// BAppFileInfo::GetIcon: kept apart because it is the only member that needs bitmaps.

#include "AppFileInfo.h"

#include "AppFileInfoData.h"
#include "IconUtils.h"

#include <TypeConstants.h>

// Looks up the icon by the type and name that go with its size, then leaves the conversion into
// the bitmap to copy_cmap8_icon(), whose status is returned.
status_t BAppFileInfo::GetIcon(BBitmap* icon, icon_size which) const
{
    if (icon == nullptr || (which != B_LARGE_ICON && which != B_MINI_ICON))
        return B_BAD_VALUE;
    if (fAppStatus != B_OK)
        return fAppStatus;
    bool large = which == B_LARGE_ICON;
    size_t size = 0;
    const void* data =
        fData->resources.LoadResource(large ? B_LARGE_ICON_TYPE : B_MINI_ICON_TYPE,
                                      large ? "BEOS:L:STD_ICON" : "BEOS:M:STD_ICON", &size);
    if (data == nullptr)
        return B_ENTRY_NOT_FOUND;
    // One byte per pixel, so a 32 by 32 icon must be exactly 1024 bytes.
    if (size != (size_t)which * which)
        return B_BAD_DATA;
    return BPrivate::copy_cmap8_icon(static_cast<const uint8*>(data), which, icon);
}
