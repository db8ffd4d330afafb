#pragma once
// The messages family's pieces: its handset tasks and the JSON codec of its tables.

#include "Family.h"

#include <memory>
#include <vector>

namespace agent {

class AgentApp;

// Runs the message operation of the command line after start-up; the exit code.
int RunMessages(AgentApp& app);

std::unique_ptr<TableCodec> MakeMessagesCodec();

// Its files beside JSON lines, and its table on a terminal.
std::vector<FileFormat> MessagesFormats();
TableView MessagesView();

}  // namespace agent
