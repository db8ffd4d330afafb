#pragma once
// The command families of the emulator, in the order they are asked.
//
// Adding a family means adding its files and one line in Registry.cpp:
//  - its state: a struct derived from StateOf<itself> with a kSection naming its fixture
//    section, its FromJson/ToJson for that section, and an accessor for tests
//    (as Phonebook(handset) in PhonebookFamily.h); a family without state leaves makeState empty;
//  - its commands: a CommandFamily whose Handle answers the commands it knows and returns false
//    for the rest; field splitting, numbers and UTF-8 cuts come from Fields.h;
//  - its line in Families(): the section, the state's factory, the commands' factory.
// Each command goes to the families in the list's order and the first that answers it wins, so a
// family that takes a command over from a later one goes before it: the message family, which
// answers "AT#PMODE?" with its sending state, goes before the identity family, which otherwise
// answers "#PMODE: 1".
// Faults (refusals, silence, hang-ups, garbage, delays, chunks) are the server's, never a
// family's: they apply to every family alike.

#include "Family.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace emulator {

struct FamilyEntry {
    const char* section;  // the family's fixture section; "" for a family without state
    std::function<std::unique_ptr<FamilyState>()> makeState;       // empty: no state
    std::function<std::unique_ptr<CommandFamily>()> makeCommands;  // one per server
};

const std::vector<FamilyEntry>& Families();

// The commands of every registered family, in the registry's order.
std::vector<std::unique_ptr<CommandFamily>> MakeFamilies();

// Asks the families in turn; the first that knows the command answers it. False when none does.
bool AskFamilies(const std::vector<std::unique_ptr<CommandFamily>>& families, const std::string& command,
                 Handset& handset, Session& session, Response& response);

}  // namespace emulator
