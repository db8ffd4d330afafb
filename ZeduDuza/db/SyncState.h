#pragma once
// What a sync keeps between runs, per handset (its serial number) and per PC side: which PC
// entry and which handset entry are one, what each side held at the last sync (a fingerprint
// of the fields the memory keeps), the memory each PC entry belongs to, and the change about
// to be made on the handset, recorded before it is sent. The rows live in a small table of
// their own, SyncState, in the same database as the PC table, so that the PC side's changes
// and the pairs they make are committed together.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rowset {
class Database;
}

namespace zdz {

namespace sql {
class KeyedRows;
}

// One PC entry as the last sync left it.
struct SyncPair {
    int pcIndex = 0;          // the PC table's entry
    std::string memory;       // "ME" or "SM": the memory it belongs to
    std::optional<int> record;    // the handset entry's record index; none: not paired yet
    std::optional<int> location;  // ... and its location
    std::string pcPrint, handsetPrint;  // each side's fingerprint at the last sync
    // A handset change recorded before it was sent ("create", "update", "delete"; "" none),
    // with the fingerprints the pair takes once the handset holds it, and where.
    std::string intent;
    std::string intentPc, intentHandset;
    std::optional<int> intentLocation;
};

class SyncState {
public:
    // family: "phonebook"; handset: its serial number; side: the PC side ("pc": the PC table).
    SyncState(std::shared_ptr<rowset::Database> db, std::string family, std::string handset, std::string side);
    ~SyncState();
    SyncState(const SyncState&) = delete;
    SyncState& operator=(const SyncState&) = delete;

    // Every pair of this handset and side; nullopt when the table cannot be read (LastError).
    std::optional<std::vector<SyncPair>> Read();
    // Puts the pair of its PC entry in place of the one there; false on failure.
    bool Put(const SyncPair& pair);
    bool Remove(int pcIndex);
    // A folder side's entries: the index each file name was given, kept for good so that a
    // file keeps its index (and its pair) from one sync to the next; nullopt when unreadable.
    std::optional<std::map<std::string, int>> Files();
    bool PutFile(const std::string& name, int pcIndex);
    std::string LastError() const;
    int LastCode() const;

private:
    std::unique_ptr<sql::KeyedRows> m_rows;  // both tables' rows of this handset and side
};

}  // namespace zdz
