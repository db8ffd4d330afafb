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

// The same, or cut where the value given is longer than the memory takes (by the handset's own
// count where it reported no limit; an over-long e-mail may be dropped whole). A type is kept
// as it is or not at all.
bool MemoryForm::Holds(const KeptField& held, const KeptField& given) {
    const std::wstring& h = held.value.str();
    const std::wstring& g = given.value.str();
    if (h == g) return true;
    if (given.type) return false;
    const bool over = given.limit <= 0 || static_cast<int>(g.size()) > given.limit;
    if (!over || !g.starts_with(h)) return false;
    return !h.empty() || (given.dropsWhenLong && given.limit > 0);
}

bool MemoryForm::Same(const CPboItem& held, const CPboItem& given) const {
    const auto h = Fields(held), g = Fields(given);
    for (std::size_t i = 0; i < h.size(); ++i)
        if (!Holds(h[i], g[i])) return false;
    return true;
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

}  // namespace zdz
