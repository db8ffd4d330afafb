#pragma once
// What a family's workflow gives back: one error value for every failure (which family, which
// operation, which entry, the cause in words and, for a table, the SQLite code), and the
// observer through which it tells its progress and the notes about single entries as it goes.
// The link's failures stay exceptions (CConMgrError); everything else is returned.

#include <zeduduza/record/Enums.h>

#include <string>

namespace zdz {

enum class Family { Phonebook, Messages, Organiser };

// What kind of failure stopped the work (or part of it); None: done.
enum class Fault {
    None,
    Handset,   // the handset refused, gave an answer that is none, or a count it did not keep to
    Full,      // the memory or kind is full: the rest was not written
    Missing,   // the entry to act on is not there
    Table,     // a table could not be read or written (a full disk, a broken database)
    Unknown,   // a change was sent, but what the handset did is not known (no read-back)
};

struct Error {
    Family family = Family::Phonebook;
    EOperationType operation = OP_LOAD;
    int entry = -1;         // the index, location or slot concerned; -1: none in particular
    Fault fault = Fault::None;
    std::string cause;      // in words: "the handset refused the read of location 4 of the SIM"
    int sqliteCode = 0;     // the table's own code, where a table failed

    explicit operator bool() const { return fault != Fault::None; }
};

// Told as a workflow goes. Every member has a default that does nothing.
class Observer {
public:
    virtual ~Observer() = default;
    virtual void Range(long /*total*/) {}
    virtual void Step(long /*done*/) {}
    virtual void Complete() {}
    // A note about one entry; the work goes on ("location 7 answered ERROR, but holds ...").
    virtual void Warning(const std::string& /*text*/) {}
};

}  // namespace zdz
