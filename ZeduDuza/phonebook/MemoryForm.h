#pragma once
// A contact as one memory of the connected handset keeps it: the SIM a name and one number,
// the handset memory every field, and, on a model that keeps them, the numbers' types; each
// within the limits the handset reported. A value the handset holds cut by those limits (or
// cut shorter still by a handset that counts otherwise) is the value it was given, so that a
// memory's limits never pass for a change.

#include "phonebook/PhonebookSession.h"

#include <string>
#include <vector>

namespace zdz {

// One field a memory keeps, with the limit the handset reported for it (0: none said).
struct KeptField {
    std::string name;           // in the person's words: "name", "number 2", "number 2's type", "e-mail 1"
    CString value;
    int limit = 0;
    bool dropsWhenLong = false;  // a value over the limit is not kept at all (an e-mail), rather than cut
    int slot = 0;                // a number (or its type): which of the five; 0 none
    bool type = false;
};

class MemoryForm {
public:
    // typed: the memory keeps the numbers' types (the handset memory of a long-record model
    // whose profile has them).
    MemoryForm(bool sim, bool typed, const SPboInfo& limits);
    // The memory of the connected handset, with the limits its start-up read.
    static MemoryForm Of(const PhonebookSession& session, MobileStorage storage);

    bool Sim() const { return m_sim; }
    // The fields in the order they are told; the SIM's one number is the contact's first.
    std::vector<KeptField> Fields(const CPboItem& c) const;
    // The contact as the memory would keep it: what it cannot hold dropped, the rest cut to
    // its limits, carriage returns gone.
    CPboItem Kept(CPboItem c) const;
    // A fingerprint of what the memory keeps of a contact.
    std::string Print(const CPboItem& c) const;
    // Whether what the handset holds of a field is the value given, as the memory keeps it.
    static bool Holds(const KeptField& held, const KeptField& given);
    // Whether the handset's contact is the one given, as the memory keeps it.
    bool Same(const CPboItem& held, const CPboItem& given) const;
    // ... with the given fields' values as a record kept them (Fields' order).
    bool Same(const CPboItem& held, const std::vector<std::string>& given) const;

private:
    bool m_sim;
    bool m_typed;
    SPboInfo m_limits;
};

}  // namespace zdz
