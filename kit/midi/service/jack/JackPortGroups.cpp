/*
 * Holds at most one port waiting for a partner in the fLast fields, and files the group name under
 * both ids once the opposite direction follows on the same thread. A port that doesn't match
 * replaces the waiting one. Nothing here takes a lock, so callers must serialize the calls.
 */
#include "JackPortGroups.h"

namespace BPrivate {

namespace {

// The words two names begin with alike, without the separators that end them.
std::string common_stem(const std::string& a, const std::string& b)
{
    size_t length = 0;
    while (length < a.size() && length < b.size() && a[length] == b[length])
        length++;
    std::string stem = a.substr(0, length);
    // "Velvane IN" and "Velvane OUT" share "Velvane " with its trailing space, which this trims to
    // "Velvane".
    while (!stem.empty() && (stem.back() == ' ' || stem.back() == '-' || stem.back() == '_'))
        stem.pop_back();
    return stem;
}

} // namespace

std::string JackPortGroups::Join(int32 id, bool isOutput, const char* name, int32* partner)
{
    *partner = -1;
    std::string own = name != nullptr ? name : "";
    bool pairs = fLastId >= 0 && fLastIsOutput != isOutput &&
                 fLastThread == std::this_thread::get_id() &&
                 fGroups.find(fLastId) == fGroups.end();
    std::string group;
    if (pairs) {
        std::string stem = common_stem(fLastName, own);
        group = _UniqueName(stem.empty() ? "MIDI" : stem);
        fGroups[fLastId] = group;
        fGroups[id] = group;
        *partner = fLastId;
        // Clears the candidate, so a third port starts a new pair instead of joining this one.
        fLastId = -1;
        return group;
    }
    fLastId = id;
    fLastIsOutput = isOutput;
    fLastThread = std::this_thread::get_id();
    fLastName = own;
    return group;
}

void JackPortGroups::Leave(int32 id)
{
    // The partner keeps its entry, so the name stays taken until both have left.
    fGroups.erase(id);
    if (fLastId == id)
        fLastId = -1;
}

std::string JackPortGroups::GroupOf(int32 id) const
{
    auto found = fGroups.find(id);
    return found != fGroups.end() ? found->second : "";
}

std::string JackPortGroups::_UniqueName(std::string base) const
{
    // Tries "Velvane", then "Velvane 2", "Velvane 3" and so on.
    for (int n = 1;; n++) {
        std::string candidate = n == 1 ? base : base + " " + std::to_string(n);
        bool taken = false;
        for (const auto& [id, group] : fGroups)
            taken = taken || group == candidate;
        if (!taken)
            return candidate;
    }
}

} // namespace BPrivate
