#pragma once
// The phonebook family's pieces: its handset tasks and the JSON codec of its tables.

#include "Family.h"

#include <memory>

namespace agent {

class AgentApp;

// Its handset operations after start-up, one a registered operation; the exit code.
int PhonebookLoad(AgentApp& app);
int PhonebookWrite(AgentApp& app);
int PhonebookDelete(AgentApp& app);
int PhonebookDeleteAll(AgentApp& app);
// sync --mem me|sm: the memory and the PC table kept equal both ways.
int PhonebookSync(AgentApp& app);

std::unique_ptr<TableCodec> MakePhonebookCodec();

}  // namespace agent
