#pragma once
// A table's columns written once, as data: ordinal, name, type and width of each column and the
// accessor member that holds it. The binding (MapColumns) and a family's mapping both read it:
//
//   inline constexpr rowset::Column<CPhonebookAccessor> kPhonebookColumns[] = {
//       rowset::Int<&CPhonebookAccessor::m_EntryId>(1, "EntryId"),
//       rowset::Text<&CPhonebookAccessor::m_Name>(3, "Name"),   // width from the member: 51
//   };
//   constexpr std::size_t kName = rowset::SlotOf(kPhonebookColumns, "Name");  // m_status[kName]
//
// The type and width come from the member's own declaration, so they cannot disagree with it.

#include <zeduduza/rowset/Rowset.h>
#include <zeduduza/rowset/Types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace rowset {

template <class TAccessor>
struct Column {
    DBORDINAL ordinal;
    const char* name;
    DBTYPE type;
    DBLENGTH maxLength;      // bytes, two per character of text (terminator included)
    int block;               // which status and length arrays: 0 the first, 1 the second
    void* (*value)(TAccessor&);

    // Characters of text the field holds, terminator included; 0 for other types.
    constexpr std::size_t Width() const { return type == DBTYPE_WSTR ? maxLength / 2 : 0; }
};

namespace detail {

template <class M>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
    using Class = C;
    using Type = T;
};

template <auto Member>
using ClassOf = typename MemberOf<decltype(Member)>::Class;
template <auto Member>
using TypeOf = typename MemberOf<decltype(Member)>::Type;

template <auto Member>
constexpr Column<ClassOf<Member>> Make(DBORDINAL ordinal, const char* name, DBTYPE type, DBLENGTH max, int block) {
    return {ordinal, name, type, max, block, +[](ClassOf<Member>& record) -> void* { return &(record.*Member); }};
}

}  // namespace detail

template <auto Member>
constexpr auto Int(DBORDINAL ordinal, const char* name, int block = 0) {
    static_assert(std::is_same_v<detail::TypeOf<Member>, std::int32_t>, "an I4 column is held in a 32-bit integer");
    return detail::Make<Member>(ordinal, name, DBTYPE_I4, 4, block);
}
template <auto Member>
constexpr auto Real(DBORDINAL ordinal, const char* name, int block = 0) {
    static_assert(std::is_same_v<detail::TypeOf<Member>, double>, "an R8 column is held in a double");
    return detail::Make<Member>(ordinal, name, DBTYPE_R8, 8, block);
}
template <auto Member>
constexpr auto Date(DBORDINAL ordinal, const char* name, int block = 0) {
    static_assert(std::is_same_v<detail::TypeOf<Member>, double>, "a DATE column is held in a double day count");
    return detail::Make<Member>(ordinal, name, DBTYPE_DATE, 8, block);
}
template <auto Member>
constexpr auto Text(DBORDINAL ordinal, const char* name, int block = 0) {
    using T = detail::TypeOf<Member>;
    static_assert(std::is_array_v<T> && std::is_same_v<std::remove_extent_t<T>, wchar_t>,
                  "a WSTR column is held in an array of wide characters");
    return detail::Make<Member>(ordinal, name, DBTYPE_WSTR, static_cast<DBLENGTH>(2 * std::extent_v<T>), block);
}

// Element of its block's status and length arrays that a column uses: columns take the
// elements of their block in the order of the description. Not a constant expression when
// the name is not in the description, so a mistyped name does not compile where a constant
// is needed.
template <class TAccessor, std::size_t N>
constexpr std::size_t SlotOf(const Column<TAccessor> (&columns)[N], std::string_view name) {
    std::size_t slot[2] = {0, 0};
    for (const auto& c : columns) {
        if (std::string_view(c.name) == name) return slot[c.block];
        ++slot[c.block];
    }
    throw std::logic_error("no such column");
}

template <class TAccessor, std::size_t N>
constexpr std::size_t CountInBlock(const Column<TAccessor> (&columns)[N], int block) {
    std::size_t n = 0;
    for (const auto& c : columns) n += c.block == block ? 1 : 0;
    return n;
}

// Ordinals run 1, 2, 3, ... in the order of the description and names are unique.
template <class TAccessor, std::size_t N>
constexpr bool IsWellFormed(const Column<TAccessor> (&columns)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        if (columns[i].ordinal != i + 1) return false;
        for (std::size_t k = 0; k < i; ++k)
            if (std::string_view(columns[k].name) == columns[i].name) return false;
    }
    return true;
}

// The binding of an accessor record from its description; status and length of block b come
// from status[b] and length[b].
template <class TAccessor, std::size_t N>
void MapDescribed(ColumnMap& map, TAccessor& record, const Column<TAccessor> (&columns)[N],
                  std::span<DBSTATUS> status0, std::span<DBLENGTH> length0,
                  std::span<DBSTATUS> status1 = {}, std::span<DBLENGTH> length1 = {}) {
    std::size_t slot[2] = {0, 0};
    for (const auto& c : columns) {
        const int b = c.block;
        const auto status = b == 0 ? status0 : status1;
        const auto length = b == 0 ? length0 : length1;
        if (slot[b] >= status.size() || slot[b] >= length.size())
            throw std::logic_error(std::string("no status or length field for column ") + c.name);
        map.Add(c.ordinal, c.type, c.value(record), c.maxLength, &length[slot[b]], &status[slot[b]], c.name);
        ++slot[b];
    }
}

}  // namespace rowset
