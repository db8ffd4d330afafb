#pragma once
// The first 32-bit word of every record and of every table row: a 16-bit index in the low
// half, the handset memory in bits 28 to 30. Contacts, messages and organiser items each give
// the middle bits a meaning of their own; the index and the storage are read here only.

#include <zeduduza/platform/VLComn.h>

#include <cstdint>

// Which rows a table operation addresses: the handset memory's, the SIM's or the PC's.
enum EDBType { EDB_ME = 0, EDB_PC = 2, EDB_SM = 3 };

namespace zdz {

inline int EntryIndex(std::uint32_t id) { return static_cast<int>(id & 0xFFFFu); }
inline int EntryIndex(std::int32_t id) { return EntryIndex(static_cast<std::uint32_t>(id)); }
// The storage as it is stored: 0 to 7, not only the MobileStorage values.
inline constexpr unsigned kStorageShift = 28;
inline constexpr std::uint32_t kStorageMask = 0x7u;
inline int EntryStorage(std::uint32_t id) { return static_cast<int>((id >> kStorageShift) & kStorageMask); }
inline int EntryStorage(std::int32_t id) { return EntryStorage(static_cast<std::uint32_t>(id)); }

// A whole index that the 16 bits of a row hold: 65541 is not row 5.
inline bool IsEntryIndex(std::int32_t id, int index) { return index >= 0 && index <= 0xFFFF && EntryIndex(id) == index; }

}  // namespace zdz

// A contact's identifier: the PCSuiteType in bits 16 to 31 (the storage in bits 28 to 30),
// the low 16 bits of the record index in bits 0 to 15.
class PCSuiteID {
public:
    PCSuiteID() = default;
    explicit PCSuiteID(std::uint32_t id) : m_dwID(id) {}
    PCSuiteID(PCSuiteType type, int index)
        : m_dwID((static_cast<std::uint32_t>(type) << 16) | (static_cast<std::uint32_t>(index) & 0xFFFF)) {}

    int Index() const { return zdz::EntryIndex(m_dwID); }
    int Storage() const { return zdz::EntryStorage(m_dwID); }
    PCSuiteType Type() const { return static_cast<PCSuiteType>(m_dwID >> 16); }
    std::uint32_t m_dwID = 0;
};
