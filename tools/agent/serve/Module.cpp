#include "serve/Module.h"

#include "Stop.h"
#include "Tasks.h"
#include "serve/Server.h"

extern "C" __attribute__((visibility("default"))) int zdz_serve_main(const agent::Request& request) {
    // The agent's handlers set the agent's own stop request; this copy looks at its own.
    agent::InstallStopHandlers();
    return agent::Execute(request, agent::Serve);
}
