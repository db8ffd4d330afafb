#pragma once
// An organiser item as the connected handset keeps it: each side's item taken through the
// write command and the reader of its kind (org::AsHandsetKeeps), then its fields as the kind
// holds them. A category outside the handset's four, a repeat or an alarm it cannot express,
// a text it cut, a memo's time (the handset stamps memos itself) never pass for a change.

#include "db/SyncEngine.h"
#include "organiser/OrgItem.h"

#include <string>
#include <vector>

namespace zdz {

class OrgForm : public SyncForm<COrgItem> {
public:
    // The fields of the item's kind in the order they are told: "text", "start", "alarm", ...
    std::vector<KeptField> Fields(const COrgItem& item) const override;
    std::string Print(const COrgItem& item) const override;
    std::string Name(const COrgItem& item) const override;
    // The handset's changes land in the members the PC item's write sends them from; the kind
    // (schedule or anniversary) stays the PC item's, its key with it.
    COrgItem Merged(const COrgItem& pc, const COrgItem& handset, bool known) const override;
};

// A field of an item's form as a person fills it in: its name as the sync's lines tell it
// ("due", "alarm time") and the key of the JSON line (import's) that gives it ("m_dtEnd").
struct OrgFormField {
    const char* name;
    const char* key;
};
// The fields the write of an item of the class sends to a handset of that family, in the
// order the sync tells them; none for a class without commands of its own.
std::vector<OrgFormField> FormFields(OrgClass cls, bool longRecord);

}  // namespace zdz
