// The messages agent: no operations yet; start-up alone switches the handset.

#include "Family.h"

namespace agent {

const Family& MessagesFamily() {
    static const Family family{"messages", "the messages agent (no operations yet)", EDITOR_MESSAGE, {}};
    return family;
}

}  // namespace agent
