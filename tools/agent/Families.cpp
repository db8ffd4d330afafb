// The families the agent knows: one line each.

#include "Family.h"

namespace agent {

const std::vector<const Family*>& Families() {
    static const std::vector<const Family*> families = {
        &PhonebookFamily(),
        &MessagesFamily(),
        &OrganiserFamily(),
    };
    return families;
}

}  // namespace agent
