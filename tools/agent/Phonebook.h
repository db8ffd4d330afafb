#pragma once
// The phonebook family's pieces: its handset tasks and the JSON codec of its tables.

#include "Family.h"

#include <memory>

namespace agent {

class AgentApp;

// Runs the phonebook operation of the command line after start-up; the exit code.
int RunPhonebook(AgentApp& app);

std::unique_ptr<TableCodec> MakePhonebookCodec();

}  // namespace agent
