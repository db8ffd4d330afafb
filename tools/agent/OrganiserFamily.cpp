// The organiser agent: no operations yet; start-up alone switches the handset.

#include "Family.h"

namespace agent {

const Family& OrganiserFamily() {
    static const Family family{"organiser", "the organiser agent (no operations yet)", EDITOR_ORGANISER, {}};
    return family;
}

}  // namespace agent
