/*
 * Each converter here fails with the same error text and leaves its output alone, so a manifest
 * line of kind icon, message-empty or bitmap ends the run.
 */
#include "Converters.h"

namespace {

bool unavailable(std::string* error)
{
    *error = "this rescomp was built without the application, interface and translation kits";
    return false;
}

} // namespace

bool make_icon(const std::string&, int32, std::vector<uint8>*, std::string* error)
{
    return unavailable(error);
}

bool make_empty_message(std::vector<uint8>*, std::string* error)
{
    return unavailable(error);
}

bool make_bitmap_archive(const std::string&, std::vector<uint8>*, std::string* error)
{
    return unavailable(error);
}
