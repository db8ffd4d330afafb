#include "db/IndexPool.h"

#include <algorithm>

namespace zdz {

void IndexPool::Use(int index) {
    m_used.insert(index);
    m_highest = std::max(m_highest, index);
}

int IndexPool::Take(std::string& why) {
    int index = m_highest < kLast ? m_highest + 1 : 0;
    for (int unused = 1; index == 0 && unused <= kLast; ++unused)
        if (!m_used.contains(unused)) index = unused;
    if (index != 0) Use(index);
    else why = "the PC table has no free index";
    return index;
}

}  // namespace zdz
