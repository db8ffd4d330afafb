#include "Registry.h"

#include "IdentityFamily.h"
#include "PhonebookFamily.h"

namespace emulator {

const std::vector<FamilyEntry>& Families() {
    static const std::vector<FamilyEntry> families = {
        {"", {}, MakeIdentityFamily},
        {PhonebookState::kSection, [] { return std::make_unique<PhonebookState>(); }, MakePhonebookFamily},
    };
    return families;
}

}  // namespace emulator
