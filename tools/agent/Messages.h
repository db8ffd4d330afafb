#pragma once
// The messages family's pieces: its handset tasks and the JSON codec of its tables.

#include "Family.h"

#include <memory>
#include <string>
#include <vector>

namespace agent {

class AgentApp;

// Its handset operations after start-up, one a registered operation; the exit code.
int MessagesLoad(AgentApp& app);
int MessagesWrite(AgentApp& app);
int MessagesSend(AgentApp& app);
int MessagesDelete(AgentApp& app);
int MessagesDeleteAll(AgentApp& app);
// The archive of --mem ME, SM or ALL into the PC table, and its new drafts to the handset.
int MessagesSync(AgentApp& app);

std::unique_ptr<TableCodec> MakeMessagesCodec();

// Its files beside JSON lines, and its table on a terminal.
std::vector<FileFormat> MessagesFormats();
TableView MessagesView();
// The boxes' words as the table shows them: "inbox", "drafts", "outbox".
std::vector<std::string> MessageBoxes();

}  // namespace agent
