// The serve task's way in: the page's module, loaded only when the page is served, so that no
// other task loads the HTTP library and the TLS and compression libraries behind it.
#include "ExitCodes.h"
#include "Tasks.h"
#include "serve/Module.h"

#include "framework/ProgramModule.h"

#include <cstdio>

namespace agent {

int RunServeModule(const Request& request) {
    std::string why;
    const auto entry = reinterpret_cast<decltype(&zdz_serve_main)>(zdz::LoadProgramModule(ZDZ_SERVE_MODULE, "zdz_serve_main", why));
    if (!entry) {
        std::fprintf(stderr, "zeduduza-agent: the page cannot be served: %s\n", why.c_str());
        return kExitFailed;
    }
    return entry(request);
}

}  // namespace agent
