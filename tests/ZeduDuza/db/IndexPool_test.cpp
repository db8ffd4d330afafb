// The index a sync's new PC entry takes: the one after the highest any row holds; once the
// last index (65535) is taken, the lowest free one; none when every index is in use.

#include "db/IndexPool.h"
#include "support/TestName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using zdz::IndexPool;

namespace {

// Every index from 1 to the last but those given.
std::vector<int> AllBut(std::initializer_list<int> free) {
    std::vector<int> used;
    for (int index = 1; index <= IndexPool::kLast; ++index)
        if (std::find(free.begin(), free.end(), index) == free.end()) used.push_back(index);
    return used;
}

struct Case {
    const char* what;
    std::vector<int> used;   // the indexes the rows hold
    std::vector<int> taken;  // what the takes after give, in turn
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class IndexPoolRule : public testing::TestWithParam<Case> {};

TEST_P(IndexPoolRule, TakesInTurn) {
    const Case& c = GetParam();
    IndexPool pool;
    for (const int index : c.used) pool.Use(index);
    std::vector<int> taken;
    for (const int index : c.used) EXPECT_EQ(pool.Has(index), index >= 1 && index <= IndexPool::kLast) << index;
    for (std::size_t i = 0; i < c.taken.size(); ++i) {
        std::string why;
        taken.push_back(pool.Take(why));
        EXPECT_EQ(why, taken.back() == 0 ? "the PC table has no free index" : "") << "take " << i + 1;
    }
    EXPECT_EQ(taken, c.taken);
}

const Case kCases[] = {
    {"an empty table starts at one", {}, {1, 2, 3}},
    {"rows in any order: after the highest", {7, 2, 5}, {8, 9}},
    {"a gap below the highest stays free while the top has room", {1, 3, 9}, {10, 11}},
    {"a row at zero counts for nothing", {0}, {1, 2}},
    {"rows outside 1 to 65535 (a broken key) count for nothing", {-1, 0x10000, 0x7FFFFFFF, 3}, {4, 5}},
    {"the highest just under the top: the top, then the lowest free", {4, 0xFFFE}, {0xFFFF, 1, 2, 3, 5}},
    {"the top taken: the lowest free, gap by gap", {2, 3, 6, 0xFFFF}, {1, 4, 5, 7}},
    {"one index free below the top", AllBut({40000}), {40000, 0}},
    {"every index in use", AllBut({}), {0, 0}},
};

INSTANTIATE_TEST_SUITE_P(IndexPool, IndexPoolRule, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return testing_support::TestName(info.param.what); });

}  // namespace
