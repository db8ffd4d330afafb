#pragma once
// The indexes a PC table's new entries take during a sync (1 to 65535, the entry identifier's
// low 16 bits): the one after the highest any row holds, as an import gives them; once 65535
// is taken, the lowest free one.

#include <set>
#include <string>

namespace zdz {

class IndexPool {
public:
    static constexpr int kLast = 0xFFFF;

    // An index a row holds.
    void Use(int index);
    // The next index, taken from now on; 0 when every one is in use, and why says so.
    int Take(std::string& why);

private:
    std::set<int> m_used;
    int m_highest = 0;
};

}  // namespace zdz
