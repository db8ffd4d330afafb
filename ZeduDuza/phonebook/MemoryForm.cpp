#include "phonebook/MemoryForm.h"

#include "record/Limits.h"

#include <cstdint>
#include <cstdio>

namespace zdz {

namespace {

// The SIM keeps the first number a contact gives.
int FirstNumberSlot(const CPboItem& c) {
    for (int k = 1; k <= 5; ++k)
        if (!c.Number(k).IsEmpty()) return k;
    return 1;
}

}  // namespace

MemoryForm::MemoryForm(bool sim, bool typed, const SPboInfo& limits) : m_sim(sim), m_typed(!sim && typed), m_limits(limits) {}

MemoryForm MemoryForm::Of(const PhonebookSession& s, MobileStorage storage) {
    const bool sim = storage == STORAGE_SM;
    const bool typed = IsLongRecordModel(CurrentPhone().GetModel()) && CurrentPhone().PboUseDynamicFields();
    return MemoryForm(sim, typed, sim ? s.m_PboInfoSM : s.m_PboInfoME);
}

std::vector<KeptField> MemoryForm::Fields(const CPboItem& c) const {
    if (m_sim) {
        const int slot = FirstNumberSlot(c);
        return {{"name", c.m_strName, m_limits.nNameLen}, {"number", c.Number(slot), m_limits.nNumberLen, false, slot}};
    }
    std::vector<KeptField> fields{{"name", c.m_strName, m_limits.nNameLen}};
    for (int k = 1; k <= 5; ++k) {
        fields.push_back({"number " + std::to_string(k), c.Number(k), m_limits.nNumberLen, false, k});
        // A type says nothing of a number that is not there.
        if (m_typed) {
            const CString type = c.Number(k).IsEmpty() ? CString() : CString(std::to_wstring(c.NumberType(k)).c_str());
            fields.push_back({"number " + std::to_string(k) + "'s type", type, 0, false, k, true});
        }
    }
    fields.push_back({"e-mail 1", c.m_strEmail1, m_limits.nEmailLen, true});
    fields.push_back({"e-mail 2", c.m_strEmail2, 0, true});
    fields.push_back({"URL", c.m_strUrl, m_limits.nUrlLen});
    CString note = c.m_strNote;
    note.Remove(L'\r');
    fields.push_back({"note", note, m_limits.nEtcLen});
    return fields;
}

CPboItem MemoryForm::Kept(CPboItem c) const {
    for (CString* text : {&c.m_strName, &c.m_strNote, &c.m_strEmail1, &c.m_strEmail2, &c.m_strUrl}) text->Remove(L'\r');
    if (m_sim) {
        const int slot = FirstNumberSlot(c);
        c.m_strNumber1 = CutToLimit(c.Number(slot), m_limits.nNumberLen);
        for (int k = 2; k <= 5; ++k) c.Number(k).Empty();
        for (int k = 1; k <= 5; ++k) c.NumberType(k) = 0;
        for (CString* text : {&c.m_strEmail1, &c.m_strEmail2, &c.m_strUrl, &c.m_strNote}) text->Empty();
    } else {
        for (int k = 1; k <= 5; ++k) c.Number(k) = CutToLimit(c.Number(k), m_limits.nNumberLen);
        if (ExceedsLimit(c.m_strEmail1, m_limits.nEmailLen)) c.m_strEmail1.Empty();
        c.m_strUrl = CutToLimit(c.m_strUrl, m_limits.nUrlLen);
        c.m_strNote = CutToLimit(c.m_strNote, m_limits.nEtcLen);
    }
    c.m_strName = CutToLimit(c.m_strName, m_limits.nNameLen);
    return c;
}

std::string MemoryForm::Print(const CPboItem& c) const {
    std::uint64_t hash = 14695981039346656037ull;
    for (const KeptField& f : Fields(Kept(c))) {
        for (const char ch : ToUtf8(f.value.str()) + '\x1f') {
            hash ^= static_cast<unsigned char>(ch);
            hash *= 1099511628211ull;
        }
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

bool MemoryForm::Same(const CPboItem& held, const std::vector<std::string>& given) const {
    const auto h = Fields(held);
    if (given.size() != h.size()) return false;
    for (std::size_t i = 0; i < h.size(); ++i) {
        KeptField g = h[i];
        g.value = CString(FromUtf8(given[i]).c_str());
        if (!Holds(h[i], g)) return false;
    }
    return true;
}

// A field the handset holds as the PC's value stays the PC's; one it changed takes its place,
// in the field the PC copy keeps it in.
CPboItem MemoryForm::Merged(const CPboItem& pc, const CPboItem& handset, bool known) const {
    CPboItem merged = pc;
    const auto h = Fields(handset), p = Fields(pc);
    for (std::size_t i = 0; i < h.size(); ++i) {
        if (Holds(h[i], p[i], known)) continue;
        const KeptField& f = h[i];
        if (f.name == "name") merged.m_strName = f.value;
        else if (f.type) merged.NumberType(f.slot) = handset.NumberType(f.slot);
        else if (f.slot && m_sim) merged.Number(p[i].slot) = f.value;
        else if (f.slot) {
            merged.Number(f.slot) = f.value;
            merged.NumberType(f.slot) = handset.NumberType(f.slot);
        } else if (f.name == "e-mail 1") merged.m_strEmail1 = f.value;
        else if (f.name == "e-mail 2") merged.m_strEmail2 = f.value;
        else if (f.name == "URL") merged.m_strUrl = f.value;
        else if (f.name == "note") merged.m_strNote = f.value;
    }
    return merged;
}

}  // namespace zdz
