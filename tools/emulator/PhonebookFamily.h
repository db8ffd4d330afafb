#pragma once
// The phonebook family: the handset memory ("me") and the SIM ("sm"), their commands, and the
// fixture's "phonebook" section:
//   "phonebook": {"me": {"slots": 200, "numberLen": 40, ..., "contacts": [
//                   {"location": 1, "index": 1, "name": "Zoë", "numbers": [{"number": "+49...", "type": 0}, ...],
//                    "email1": "", "email2": "", "url": "", "note": "",
//                    "head": ["0", "0"], "tail": ["200", ""], "created": "20080101T000000"}]},
//                 "sm": {"slots": 250, "numberLen": 20, "nameLen": 14, "contacts": [
//                   {"location": 0, "index": 1, "name": "Ana", "number": "0612345"}]}}
// "head", "tail", "reserved" and "created" are optional; a write fills them with what it sent.

#include "Family.h"
#include "Handset.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace emulator {

struct Contact {
    int index = 0;      // record index the handset reports in the first field
    std::string name;
    std::string numbers[5];
    int types[5] = {0, 1, 2, 3, 4};  // handset type codes
    std::string email1, email2, url, note;
    // Fields a handset-memory write carries that the handset keeps without reading them, answered
    // back by a read as they were written: those between the location and the name (the reply
    // has room for the last two), those after the note (sent quoted), and the creation time.
    std::vector<std::string> head{"0", "0"};
    std::vector<std::string> tail{"200", ""};
    std::string created = "20080101T000000";
    // The long-record write's six fields between the numbers and the e-mails; kept, though no
    // read reply has a place for them.
    std::vector<std::string> reserved;

    bool operator==(const Contact&) const = default;
};

struct PhonebookMemory {
    int slots = 0;
    int numberLen = 0, nameLen = 0, emailLen = 0, email2Len = 0, urlLen = 0, etcLen = 0;
    // The characters of a name it keeps, where that is fewer than it says (0: as it says): a
    // handset that counts otherwise than its own answer.
    int nameKept = 0;
    std::map<int, Contact> contacts;  // by location

    int NameKept() const { return nameKept > 0 ? nameKept : nameLen; }

    bool operator==(const PhonebookMemory&) const = default;
};

struct PhonebookState : StateOf<PhonebookState> {
    static constexpr const char* kSection = "phonebook";

    PhonebookMemory me{500, 40, 30, 50, 50, 128, 100, 0, {}};  // locations 1 to slots
    PhonebookMemory sm{250, 20, 14, 0, 0, 0, 0, 0, {}};     // locations 0 to slots - 1

    void FromJson(const Json& section) override;
    Json ToJson() const override;

    friend bool operator==(const PhonebookState& a, const PhonebookState& b) { return a.me == b.me && a.sm == b.sm; }
};

inline PhonebookState& Phonebook(Handset& h) { return h.State<PhonebookState>(); }
inline const PhonebookState& Phonebook(const Handset& h) { return h.State<PhonebookState>(); }
// Not of a temporary handset: the reference would outlive it. Use Server::Snapshot<PhonebookState>().
const PhonebookState& Phonebook(const Handset&& h) = delete;

std::unique_ptr<CommandFamily> MakePhonebookFamily();

}  // namespace emulator
