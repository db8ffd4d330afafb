// Write and Read as the programs call them: forwarded to the iCalendar module, loaded on the
// first call from its place relative to the program (ZDZ_ICAL_MODULE, set by the build: the
// same relative path in the build tree as under the install prefix).
#include "organiser/ICal.h"

#include "framework/ProgramModule.h"

#include <stdexcept>
#include <string>

namespace zdz::ical {
namespace {

struct Loaded {
    const Module* module = nullptr;
    std::string error;
};

Loaded Load() {
    std::string why;
    const auto entry = reinterpret_cast<decltype(&zdz_ical_module)>(LoadProgramModule(ZDZ_ICAL_MODULE, "zdz_ical_module", why));
    if (!entry) return {nullptr, why};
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
