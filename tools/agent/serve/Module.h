#pragma once
// The page's module: the serve task with the HTTP library, loaded by the agent for that task
// alone. It holds its own copy of the agent and the library, so it starts the task from the
// request as the agent parsed it: its own settings and its own stop handlers.

#include "CommandLine.h"

extern "C" int zdz_serve_main(const agent::Request& request);
