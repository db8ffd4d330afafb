// The engine's rules that need no family's entry type: fields compared and told.

#include "db/SyncEngine.h"

namespace zdz {

// A cut shows as a held value that starts the given one. With limit 5, "Barba" passes for
// "Barbara" (7 characters, over the limit); with limit 10 it does not, as nothing forced a cut.
// With limit 0 it passes only when known is false.
bool HeldAs(const KeptField& held, const KeptField& given, bool known) {
    const std::wstring& h = held.value.str();
    const std::wstring& g = given.value.str();
    if (h == g) return true;
    if (given.type) return false;
    if (known && given.limit <= 0) return false;
    const bool over = given.limit <= 0 || static_cast<int>(g.size()) > given.limit;
    if (!over || !g.starts_with(h)) return false;
    // An empty string starts every value, so it counts only for a field that drops whole, and only
    // over a reported limit.
    return !h.empty() || (given.dropsWhenLong && given.limit > 0);
}

namespace sync_detail {

std::string Utf8(const CString& text) { return ToUtf8(text.str()); }

// Fields are matched by position, and those past the shorter list are ignored.
std::vector<SyncField> Differences(const std::vector<KeptField>& h, const std::vector<KeptField>& p, bool known) {
    std::vector<SyncField> out;
    for (std::size_t i = 0; i < h.size() && i < p.size(); ++i)
        if (!HeldAs(h[i], p[i], known)) out.push_back({h[i].name, Utf8(h[i].value), Utf8(p[i].value)});
    return out;
}

// Empty fields are left out, as there is nothing to tell of them.
std::vector<SyncField> OneSided(const std::vector<KeptField>& fields, bool handsetHasIt) {
    std::vector<SyncField> out;
    for (const KeptField& f : fields) {
        const std::string value = Utf8(f.value);
        if (!value.empty()) out.push_back({f.name, handsetHasIt ? value : "", handsetHasIt ? "" : value});
    }
    return out;
}

// Compared exactly, without HeldAs: both versions are the PC's, so no memory's limit excuses a
// difference.
std::vector<SyncField> Changed(const std::vector<KeptField>& x, const std::vector<KeptField>& y) {
    std::vector<SyncField> out;
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i)
        if (x[i].value != y[i].value) out.push_back({x[i].name, Utf8(x[i].value), Utf8(y[i].value)});
    return out;
}

// done stays false until RunSync has carried the change out.
SyncChange Change(SyncSide to, SyncAction action, std::string name, std::vector<SyncField> fields, int pcIndex, int location) {
    SyncChange c;
    c.to = to;
    c.action = action;
    c.name = std::move(name);
    c.fields = std::move(fields);
    c.pcIndex = pcIndex;
    c.location = location;
    return c;
}

// The intent fields keep their defaults; RunSync fills them just before a handset change is sent.
SyncPair Pair(int pcIndex, const std::string& memory, std::optional<int> record, std::optional<int> location, std::string pcPrint,
              std::string handsetPrint) {
    SyncPair p;
    p.pcIndex = pcIndex;
    p.memory = memory;
    p.record = record;
    p.location = location;
    p.pcPrint = std::move(pcPrint);
    p.handsetPrint = std::move(handsetPrint);
    return p;
}

}  // namespace sync_detail

}  // namespace zdz
