// Write and Read as the programs call them: forwarded to the iCalendar module, loaded on the
// first call from its place relative to the program (ZDZ_ICAL_MODULE, set by the build: the
// same relative path in the build tree as under the install prefix).
#include "organiser/ICal.h"

#include <dlfcn.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace zdz::ical {
namespace {

struct Loaded {
    const Module* module = nullptr;
    std::string error;
};

Loaded Load() {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {nullptr, "the program's own path is not known: " + ec.message()};
    const std::filesystem::path path = program.parent_path() / ZDZ_ICAL_MODULE;
    // Never closed: its functions may be called until the program ends.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return {nullptr, ::dlerror()};
    const auto entry = reinterpret_cast<decltype(&zdz_ical_module)>(::dlsym(handle, "zdz_ical_module"));
    if (!entry) return {nullptr, path.string() + " is not the iCalendar module"};
    return {entry(), {}};
}

const Module& TheModule() {
    static const Loaded loaded = Load();
    if (!loaded.module) throw std::runtime_error("iCalendar support cannot be loaded: " + loaded.error);
    return *loaded.module;
}

}  // namespace

std::string Write(const std::vector<COrgItem>& items, const std::vector<std::string>& uids, std::int64_t stamp) {
    return TheModule().write(items, uids, stamp);
}

std::vector<COrgItem> Read(std::string_view text, std::vector<std::string>& problems, std::vector<std::string>* uids) {
    return TheModule().read(text, problems, uids);
}

}  // namespace zdz::ical
