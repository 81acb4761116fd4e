#include "Tools.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

std::string find_program(const char* name)
{
    const char* path = getenv("PATH");
    std::string paths = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= paths.size()) {
        size_t end = paths.find(':', start);
        if (end == std::string::npos)
            end = paths.size();
        std::string candidate = paths.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

std::string missing_tools(std::initializer_list<const char*> programs)
{
    for (const char* program : programs) {
        if (find_program(program).empty())
            return std::string(program) + " is not installed";
    }
    return "";
}

bool setup_promised()
{
    const char* ci = getenv("CI");
    return getenv("VELVANE_VM") != nullptr || (ci != nullptr && strcmp(ci, "true") == 0);
}
