#pragma once
// A contact as one memory of the connected handset keeps it: the SIM a name and one number,
// the handset memory every field, and, on a model that keeps them, the numbers' types; each
// within the limits the handset reported. A value the handset holds cut by those limits (or
// cut shorter still by a handset that counts otherwise) is the value it was given, so that a
// memory's limits never pass for a change.

#include "db/SyncEngine.h"
#include "phonebook/PhonebookSession.h"

#include <string>
#include <vector>

namespace zdz {

class MemoryForm : public SyncForm<CPboItem> {
public:
    // typed: the memory keeps the numbers' types (the handset memory of a long-record model
    // whose profile has them).
    MemoryForm(bool sim, bool typed, const SPboInfo& limits);
    // The memory of the connected handset, with the limits its start-up read.
    static MemoryForm Of(const PhonebookSession& session, MobileStorage storage);

    bool Sim() const { return m_sim; }
    // The fields in the order they are told; the SIM's one number is the contact's first.
    std::vector<KeptField> Fields(const CPboItem& c) const override;
    // The contact as the memory would keep it: what it cannot hold dropped, the rest cut to
    // its limits, carriage returns gone.
    CPboItem Kept(CPboItem c) const;
    // A fingerprint of what the memory keeps of a contact.
    std::string Print(const CPboItem& c) const override;
    std::string Name(const CPboItem& c) const override { return ToUtf8(c.m_strName.str()); }
    // The SIM's number replaces the PC's first number, whichever that is.
    CPboItem Merged(const CPboItem& pc, const CPboItem& handset, bool known) const override;
    // Whether what the handset holds of a field is the value given, as the memory keeps it.
    static bool Holds(const KeptField& held, const KeptField& given, bool known = false) { return HeldAs(held, given, known); }
    // Whether the handset's contact is the one given, as the memory keeps it.
    using SyncForm<CPboItem>::Same;
    // ... with the given fields' values as a record kept them (Fields' order).
    bool Same(const CPboItem& held, const std::vector<std::string>& given) const;

private:
    bool m_sim;
    bool m_typed;
    SPboInfo m_limits;
};

}  // namespace zdz
