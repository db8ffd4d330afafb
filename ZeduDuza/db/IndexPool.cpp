/*
 * Hands out indexes from a table of used flags and two marks that only rise, so existing rows must
 * go through Use before the first Take.
 */
#include "db/IndexPool.h"

#include <algorithm>

namespace zdz {

void IndexPool::Use(int index) {
    // The vector access below is unchecked, so this bound keeps it in range.
    if (index < 1 || index > kLast) return;
    m_used[static_cast<std::size_t>(index)] = true;
    m_highest = std::max(m_highest, index);
}

int IndexPool::Next() {
    // With 5 and 9 used this gives 10; the gaps wait until 65535 is taken.
    if (m_highest < kLast) return m_highest + 1;
    while (m_lowestFree <= kLast && m_used[static_cast<std::size_t>(m_lowestFree)]) ++m_lowestFree;
    return m_lowestFree <= kLast ? m_lowestFree : 0;
}

int IndexPool::Take(std::string& why) {
    const int index = Next();
    if (index != 0) Use(index);
    else why = "the PC table has no free index";
    return index;
}

}  // namespace zdz
