#pragma once
// The messages family's pieces: its handset tasks and the JSON codec of its tables.

#include "Family.h"

#include <memory>

namespace agent {

class AgentApp;

// Runs the message operation of the command line after start-up; the exit code.
int RunMessages(AgentApp& app);

std::unique_ptr<TableCodec> MakeMessagesCodec();

}  // namespace agent
