#pragma once
// The page's own files, built into the agent from tools/agent/serve/page/.

#include <string_view>
#include <vector>

namespace agent::serve {

struct PageFile {
    const char* path;  // "/", "/page.js"
    const char* type;  // its Content-Type
    std::string_view text;
};

const std::vector<PageFile>& PageFiles();

}  // namespace agent::serve
