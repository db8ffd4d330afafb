#pragma once
// The agent's serve task: a page on this machine over the tables and the handset's tasks,
// served from inside the agent until Ctrl-C or SIGTERM.

#include "CommandLine.h"

namespace agent {

// The exit code; every failure has been told on standard error.
int Serve(const Request& request);

}  // namespace agent
