#include "Converters.h"

#include "Pixmap.h"

#include <Bitmap.h>
#include <GraphicsDefs.h>
#include <Message.h>
#include <TranslationUtils.h>

#include <cstring>
#include <memory>

namespace {

bool has_suffix(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A B_RGBA32 bitmap (blue, green, red, alpha bytes) from a pixmap's RGBA pixels.
std::unique_ptr<BBitmap> bitmap_from_pixmap(const Pixmap& pixmap)
{
    auto bitmap =
        std::make_unique<BBitmap>(BRect(0, 0, pixmap.width - 1, pixmap.height - 1), B_RGBA32);
    if (bitmap->InitCheck() != B_OK)
        return nullptr;
    for (int32 y = 0; y < pixmap.height; y++) {
        uint8* row = static_cast<uint8*>(bitmap->Bits()) + (size_t)y * bitmap->BytesPerRow();
        const uint8* source = &pixmap.rgba[(size_t)y * pixmap.width * 4];
        for (int32 x = 0; x < pixmap.width; x++, source += 4) {
            row[x * 4 + 0] = source[2];
            row[x * 4 + 1] = source[1];
            row[x * 4 + 2] = source[0];
            row[x * 4 + 3] = source[3];
        }
    }
    return bitmap;
}

bool flatten(const BMessage& message, std::vector<uint8>* data, std::string* error)
{
    ssize_t size = message.FlattenedSize();
    if (size <= 0) {
        *error = "cannot flatten the message";
        return false;
    }
    data->resize((size_t)size);
    if (message.Flatten(reinterpret_cast<char*>(data->data()), size) != B_OK) {
        *error = "cannot flatten the message";
        return false;
    }
    return true;
}

} // namespace

bool make_icon(const std::string& path, int32 size, std::vector<uint8>* data, std::string* error)
{
    Pixmap pixmap;
    if (!read_pixmap(path, &pixmap, error))
        return false;
    if (pixmap.width != size || pixmap.height != size) {
        *error = path + ": the icon must be " + std::to_string(size) + " by " +
                 std::to_string(size) + " pixels";
        return false;
    }
    data->clear();
    for (size_t i = 0; i < pixmap.rgba.size(); i += 4) {
        const uint8* p = &pixmap.rgba[i];
        data->push_back(p[3] < 128 ? B_TRANSPARENT_MAGIC_CMAP8 : index_for_color(p[0], p[1], p[2]));
    }
    return true;
}

bool make_empty_message(std::vector<uint8>* data, std::string* error)
{
    BMessage message;
    return flatten(message, data, error);
}

bool make_bitmap_archive(const std::string& path, std::vector<uint8>* data, std::string* error)
{
    std::unique_ptr<BBitmap> bitmap;
    if (has_suffix(path, ".pixmap")) {
        Pixmap pixmap;
        if (!read_pixmap(path, &pixmap, error))
            return false;
        bitmap = bitmap_from_pixmap(pixmap);
    } else {
        bitmap.reset(BTranslationUtils::GetBitmapFile(path.c_str()));
    }
    if (bitmap == nullptr || bitmap->InitCheck() != B_OK) {
        *error = path + ": cannot read the image";
        return false;
    }
    BMessage archive;
    if (bitmap->Archive(&archive) != B_OK) {
        *error = path + ": cannot archive the bitmap";
        return false;
    }
    return flatten(archive, data, error);
}
