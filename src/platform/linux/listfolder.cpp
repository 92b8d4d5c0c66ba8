// SPDX-License-Identifier: GPL-3.0-or-later
// A folder's names straight from the directory stream: a theme lists tens
// of thousands of them at start-up, and needs nothing but the names.

#include "platform/platform.h"

#include <cstring>

#include <dirent.h>

namespace platform {

void listFolder(const std::string &folder, const std::function<void(std::string_view name)> &onName)
{
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        onName(std::string_view(name, std::strlen(name)));
    }
    ::closedir(dir);
}

} // namespace platform
