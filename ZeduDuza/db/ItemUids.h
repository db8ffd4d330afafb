#pragma once
// The UID each contact and organiser item carries in the files other programs read (vCard
// UID, iCalendar UID), so that an address book or a calendar updates an item it holds
// instead of adding it again, and never takes two items for one. The UIDs of a table's items
// are kept in a small table of their own, ItemUid, in the same database as the table.
//
// A UID is made the first time an item is seen: the origin (the handset's serial number),
// the item's kind and a random part, "350000000000001-schedule-5e1f0c...". It stays with the
// item at its key while it keeps one of its two marks (a contact's name or numbers, an
// organiser item's text or start); a key whose item changed both holds another item, which
// gets a UID of its own. It follows its item to another key (a restore, a renumbering) when
// the item is found there whole, or, with its first mark alone, when no other item that is
// gone or new has that mark. Two items of a table never hold one UID.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace PimMdb {
class CPhonebook;
class COrganiser;
}  // namespace PimMdb

namespace zdz {

// The longest UID kept, in bytes, whatever format it came in: one longer is none other
// programs are sure to hold.
inline constexpr std::size_t kLongestUid = 255;

// Whether an item keeps uid as its own: one line of UTF-8 (no control character), of 1 to
// kLongestUid bytes.
bool KeepsUid(std::string_view uid);
// What is said of a uid not kept, in the same words in every format, for an item of that
// noun ("contact", "item"): `UID "..." is none a contact keeps (...); the contact gets one of its own`.
std::string UidNotKept(std::string_view uid, std::string_view noun);

// One item as UIDs tell items apart.
struct UidItem {
    std::int32_t key = 0;  // its key in the table (EntryId, OrgKey)
    std::string kind;      // a word for what it is, part of a UID made for it: "contact", "todo"
    std::string mark1;     // a contact's name, an item's text
    std::string mark2;     // a contact's numbers, an item's start
};

// The UIDs of one open table. A database that cannot be written gives the UIDs all the same;
// those made are then not kept.
class ItemUids {
public:
    ItemUids(PimMdb::CPhonebook& table, std::string origin);
    ItemUids(PimMdb::COrganiser& table, std::string origin);
    ~ItemUids();
    ItemUids(const ItemUids&) = delete;
    ItemUids& operator=(const ItemUids&) = delete;

    // The UID of every item of the table (all of them: an item not given is taken as gone), in
    // the order given. An item this table has no UID for yet takes one of this origin's that
    // the table of from holds for the same item (a restore: the PC table's items came from a
    // backup of this handset, and went back onto it), where no other item of this table has it.
    std::vector<std::string> Assign(const std::vector<UidItem>& items, ItemUids* from = nullptr);
    // An item just added to the table keeps the UID it came with (an import); what it keeps:
    // uid, or a new one where another item of the table holds uid already or uid is empty.
    std::string Keep(const UidItem& item, const std::string& uid);

    // An import's update: the key the item uid was given to stands at (none: no item of the
    // table holds it), and whether item, as it stands at its key now, is still that one (it
    // keeps one of its marks: another item put at a key whose item left is not).
    std::optional<std::int32_t> KeyOf(const std::string& uid);
    bool Holds(const std::string& uid, const UidItem& item);
    // The item holding uid leaves its key for a new version of itself, which Keep then places
    // with the same UID, at this key or another.
    void Release(const std::string& uid);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace zdz
