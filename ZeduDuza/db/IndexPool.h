#pragma once
// The indexes a PC table's new entries take (1 to 65535, the entry identifier's low 16 bits),
// during a sync or an import: the one after the highest any row holds; once 65535 is taken,
// the lowest free one. Indexes are only taken, never given back, so the search for a free one
// never looks at an index twice: a whole run is linear however full the table.

#include <string>
#include <vector>

namespace zdz {

class IndexPool {
public:
    static constexpr int kLast = 0xFFFF;

    bool Has(int index) const { return index >= 1 && index <= kLast && m_used[static_cast<std::size_t>(index)]; }
    // An index a row holds; one outside 1 to 65535 holds none.
    void Use(int index);
    // The index the next entry takes, not yet taken; 0 when every one is in use.
    int Next();
    // The next index, taken from now on; 0 when every one is in use, and why says so.
    int Take(std::string& why);

private:
    std::vector<bool> m_used = std::vector<bool>(kLast + 1);
    int m_highest = 0;
    int m_lowestFree = 1;  // no index below it is free
};

}  // namespace zdz
