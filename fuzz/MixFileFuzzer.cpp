// The mix file, which a user may edit by hand or be sent. What it accepts flattens to a
// text that reads back as the same mix; what it refuses leaves the mix as it was and says
// why.
#include <TarvoMix.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool same(const TarvoMix& a, const TarvoMix& b)
{
    return a.fController == b.fController && a.fMaster == b.fMaster &&
           std::memcmp(a.fMuted, b.fMuted, sizeof(a.fMuted)) == 0 &&
           std::memcmp(a.fValues, b.fValues, sizeof(a.fValues)) == 0 &&
           std::memcmp(a.fHeld, b.fHeld, sizeof(a.fHeld)) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    TarvoMix mix;
    mix.Set(7, 0, 99); // something for a refused text to leave alone
    const TarvoMix before = mix;
    BString error;
    if (mix.Unflatten(text.c_str(), &error) != B_OK) {
        if (!same(mix, before) || error.Length() == 0)
            abort();
        return 0;
    }
    BString flat = mix.Flatten();
    TarvoMix again;
    BString againError;
    if (again.Unflatten(flat.String(), &againError) != B_OK || !same(mix, again) ||
        again.Flatten() != flat)
        abort();
    return 0;
}
