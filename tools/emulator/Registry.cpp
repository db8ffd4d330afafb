/*
 * Keeps the ordered table of command families and offers a command to each in turn until one
 * answers. MakeFamilies builds a fresh set of command objects from the table, which the caller
 * owns and passes to AskFamilies.
 */
#include "Registry.h"

#include "IdentityFamily.h"
#include "MessagesFamily.h"
#include "OrganiserFamily.h"
#include "PhonebookFamily.h"

namespace emulator {

const std::vector<FamilyEntry>& Families() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<FamilyEntry> families = {
        // Before the identity family: it answers "AT#PMODE?" with the sending state.
        {MessagesState::kSection, [] { return std::make_unique<MessagesState>(); }, MakeMessagesFamily},
        {"", {}, MakeIdentityFamily},
        {PhonebookState::kSection, [] { return std::make_unique<PhonebookState>(); }, MakePhonebookFamily},
        {OrganiserState::kSection, [] { return std::make_unique<OrganiserState>(); }, MakeOrganiserFamily},
    };
    return families;
}

std::vector<std::unique_ptr<CommandFamily>> MakeFamilies() {
    std::vector<std::unique_ptr<CommandFamily>> out;
    for (const FamilyEntry& family : Families()) out.push_back(family.makeCommands());
    return out;
}

bool AskFamilies(const std::vector<std::unique_ptr<CommandFamily>>& families, const std::string& command,
                 Handset& handset, Session& session, Response& response) {
    // Stops at the first true, so later families do not see an answered command.
    for (const auto& family : families)
        if (family->Handle(command, handset, session, response)) return true;
    return false;
}

}  // namespace emulator
