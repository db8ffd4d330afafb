#include "framework/ProgramModule.h"

#include <dlfcn.h>
#include <filesystem>
#include <system_error>

namespace zdz {

void* LoadProgramModule(const char* relative, const char* symbol, std::string& why) {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        why = "the program's own path is not known: " + ec.message();
        return nullptr;
    }
    const std::filesystem::path path = program.parent_path() / relative;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        why = ::dlerror();
        return nullptr;
    }
    void* entry = ::dlsym(handle, symbol);
    if (!entry) why = path.string() + " is not the module expected (it has no " + symbol + ")";
    return entry;
}

}  // namespace zdz
