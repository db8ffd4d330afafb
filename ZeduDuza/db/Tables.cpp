/*
 * Ties each record's members to its columns by handing the description from the header, with the
 * record's status and length arrays, to rowset::MapDescribed. The static_asserts compare
 * descriptions and arrays at compile time, so a block 0 column added without growing both of its
 * arrays stops the build.
 */
#include "db/Tables.h"

#include <type_traits>

namespace {

// Every description numbers its columns 1, 2, 3, ... and gives each block exactly as many
// columns as the accessor has status and length fields for.
template <class TAccessor, std::size_t N>
constexpr bool Fits(const rowset::Column<TAccessor> (&columns)[N]) {
    // The size comes from the member's declared type, so no record has to exist.
    constexpr std::size_t status = std::extent_v<decltype(TAccessor::m_status)>;
    return rowset::IsWellFormed(columns) && rowset::CountInBlock(columns, 0) == status &&
           status == std::extent_v<decltype(TAccessor::m_length)>;
}

}  // namespace

namespace PimMdb {

static_assert(Fits(kPhonebookColumns));
static_assert(Fits(kGroupColumns));
static_assert(Fits(kOrganiserColumns));

void CPhonebookAccessor::MapColumns(rowset::ColumnMap& map) {
    rowset::MapDescribed(map, *this, kPhonebookColumns, m_status, m_length);
}

void CGroupAccessor::MapColumns(rowset::ColumnMap& map) {
    rowset::MapDescribed(map, *this, kGroupColumns, m_status, m_length);
}

void COrganiserAccessor::MapColumns(rowset::ColumnMap& map) {
    rowset::MapDescribed(map, *this, kOrganiserColumns, m_status, m_length);
}

}  // namespace PimMdb

namespace MsgMdb {

static_assert(Fits(kSmsColumns));
static_assert(Fits(kMmsColumns));

void CSmsAccessor::MapColumns(rowset::ColumnMap& map) {
    rowset::MapDescribed(map, *this, kSmsColumns, m_status, m_length);
}

void CMmsAccessor::MapColumns(rowset::ColumnMap& map) {
    rowset::MapDescribed(map, *this, kMmsColumns, m_status, m_length);
}

}  // namespace MsgMdb

namespace SetMdb {

static_assert(Fits(kProfileColumns));
// Fits counts block 0 alone, 22 columns here; the three of block 1 are counted against their own
// status array.
static_assert(rowset::CountInBlock(kProfileColumns, 1) == std::extent_v<decltype(CProfileAccessor::m_status2)>);

void CProfileAccessor::MapColumns(rowset::ColumnMap& map) {
    // The array pairs go in block order: block 0 first, then block 1.
    rowset::MapDescribed(map, *this, kProfileColumns, m_status, m_length, m_status2, m_length2);
}

}  // namespace SetMdb
