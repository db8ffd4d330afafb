// The organiser family: its operations, and its rows as JSON lines keyed by the record's
// member names.

#include "CodecTables.h"
#include "JsonValues.h"
#include "Organiser.h"

#include "app/BaseApp.h"
#include "organiser/OrgItem.h"
#include "organiser/OrgCodes.h"
#include "record/Limits.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace agent {

namespace {

// Moves organiser items between table rows, COrgItem records and JSON objects, and registers the
// operations on them. A JSON line goes through ReadOrgItem, where kKeys picks the check for each
// key, into an item; AddRead then writes that item and reads the row back. On the way out
// AppendFields writes JSON text straight from the columns, and a row it refuses with false is left
// to Row and OrgItemToJson, which go through the record. Both ways must give the same keys, in the
// same order, with the same values. Read has to come before AddRead, since they share m_read.
enum class Field { Memory, Uid, Index, Class, Kind, Text, Contact, Date, Int, Tag };

struct Key {
    const char* name;   // the JSON key
    Field field;
    CString COrgItem::*text = nullptr;       // Text, Contact
    COleDateTime COrgItem::*date = nullptr;  // Date
    int COrgItem::*number = nullptr;         // Int
};

constexpr Key kKeys[] = {
    {"memory", Field::Memory},
    {"uid", Field::Uid},
    {"m_nIndex", Field::Index},
    {"m_eClass", Field::Class},
    {"m_nKind", Field::Kind},
    {"m_strCategory", Field::Text, &COrgItem::m_strCategory},
    {"m_strText", Field::Text, &COrgItem::m_strText},
    {"m_strText2", Field::Text, &COrgItem::m_strText2},
    {"m_strContact", Field::Contact, &COrgItem::m_strContact},
    {"m_dtStart", Field::Date, nullptr, &COrgItem::m_dtStart},
    {"m_dtEnd", Field::Date, nullptr, &COrgItem::m_dtEnd},
    {"m_dtAlarm", Field::Date, nullptr, &COrgItem::m_dtAlarm},
    {"m_nAlarm", Field::Int, nullptr, nullptr, &COrgItem::m_nAlarm},
    {"m_dwTag", Field::Tag},
    {"m_nMelody", Field::Int, nullptr, nullptr, &COrgItem::m_nMelody},
    {"m_nRepeat", Field::Int, nullptr, nullptr, &COrgItem::m_nRepeat},
    {"m_dtRepeatEnd", Field::Date, nullptr, &COrgItem::m_dtRepeatEnd},
    {"m_nTaskParam", Field::Int, nullptr, nullptr, &COrgItem::m_nTaskParam},
    {"m_nTaskParam2", Field::Int, nullptr, nullptr, &COrgItem::m_nTaskParam2},
};
// Every key is said in the words the library gives it.
static_assert(EveryKeyWorded(kKeys, zdz::kOrganiserWords));

// AppendIsoDate writes the value with its quotes, which a JSON string must not hold twice, so the
// first and last characters are cut off: 21 characters become the 19 of 2007-03-05T08:30:00.
// AppendDate makes the same decisions in the same order, and a change to one has to be made in
// both.
nlohmann::ordered_json DateJson(const COleDateTime& value) {
    if (value.GetStatus() == COleDateTime::null) return nullptr;
    // Nearly every date-time is written without Format (and its wide text).
    if (std::string quoted; AppendIsoDate(quoted, value)) return quoted.substr(1, quoted.size() - 2);
    const CString text = value.Format(L"%Y-%m-%dT%H:%M:%S");
    // Either sign is enough: a status other than valid, or Format's own words for a date it cannot
    // write.
    if (value.GetStatus() != COleDateTime::valid || text == L"Invalid DateTime") return "invalid";
    return ToUtf8(text.str());
}

// The same, written as a dump of it writes it.
void AppendDate(std::string& out, const COleDateTime& value) {
    if (value.GetStatus() == COleDateTime::null) {
        out += "null";
        return;
    }
    // The code below counts on a false result having added nothing to out, since it then appends
    // the whole value itself.
    if (AppendIsoDate(out, value)) return;
    const CString text = value.Format(L"%Y-%m-%dT%H:%M:%S");
    if (value.GetStatus() != COleDateTime::valid || text == L"Invalid DateTime") out += "\"invalid\"";
    else AppendJsonString(out, ToUtf8(text.str()));
}

// The tag column is a double: a broken row (negative, past 32 bits, not a number) reads as
// the nearest 32-bit value, as the record does.
std::uint32_t TagOf(double stored) {
    // Put as a negated test because NaN compares false with everything: it gives 0 here, along
    // with zero and the negative numbers.
    if (!(stored > 0)) return 0;
    // Tested before the cast, since converting a double outside the target's range is undefined.
    // 5000000000.0 gives 4294967295, while 12.9 passes and is cut to 12 below.
    if (stored >= 4294967295.0) return UINT32_MAX;
    return static_cast<std::uint32_t>(stored);
}

// "2007-03-05T08:30:00" or "2007-03-05"; null; "invalid". Nothing for anything else.
std::optional<COleDateTime> ItemDate(const nlohmann::json& value) {
    // An empty optional means a refused value, so a JSON null has to come back as a real date-time
    // with the null status.
    if (value.is_null()) return NullDateTime();
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    if (text != "invalid") return DateTimeText(text, true);
    // DateJson writes this word for a broken date-time, so it is read back into one with the
    // invalid status; refusing it would stop a printed row from being read again.
    COleDateTime invalid;
    invalid.SetStatus(COleDateTime::invalid);
    return invalid;
}

// Why a line cannot be an item ("" when it can); every value that fits goes into item.
std::string ReadOrgItem(const nlohmann::json& line, COrgItem& item) {
    if (!line.is_object()) return "not a JSON object";
    if (!line.contains("m_eClass")) return "no class (0 schedule, 1 anniversary, 2 to-do, 3 alarm, 4 memo, 5 countdown)";
    std::int64_t index = 0, cls = 0, kind = 0;  // the key's parts
    std::string problem = ReadKeys(kKeys, zdz::kOrganiserWords, line, [&](const Key& key, const std::string& name, const nlohmann::json& value) -> std::string {
        switch (key.field) {
        case Field::Memory:
        case Field::Uid:
            return value.is_string() ? "" : name + " must be a string";
        case Field::Index: {
            // Any integer: import gives the item its index.
            const Integer n = IntegerIn(value, 0, 0xFFFF);
            index = n.value.value_or(0);
            return n.integer ? "" : name + " must be an integer";
        }
        case Field::Class: {
            const Integer n = IntegerIn(value, ORG_SCHEDULE, ORG_COUNTDOWN);
            if (!n) return name + " must be a class from 0 to 5";
            cls = *n;
            return "";
        }
        case Field::Kind: {
            const Integer n = IntegerIn(value, 0, 0xFF);
            if (!n) return name + " must be an integer from 0 to 255";
            kind = *n;
            return "";
        }
        case Field::Int: {
            const Integer n = IntegerIn(value, INT32_MIN, INT32_MAX);
            if (!n) return name + " must be a 32-bit integer";
            item.*key.number = static_cast<int>(*n);
            return "";
        }
        case Field::Tag: {
            const Integer n = IntegerIn(value, 0, UINT32_MAX);
            if (!n) return name + " must be an integer from 0 to 4294967295";
            item.m_dwTag = static_cast<std::uint32_t>(*n);
            return "";
        }
        case Field::Date: {
            const auto date = ItemDate(value);
            if (!date) return name + " must be a date-time such as 2007-03-05T08:30:00 (or null)";
            item.*key.date = *date;
            return "";
        }
        case Field::Text:
        case Field::Contact: {
            // The table keeps the contact ahead of the alarm time, separated by ';'.
            const TextValue text = key.field == Field::Contact
                                       ? TextField(name, value, ';', "separates the stored contact from the alarm time")
                                       : TextField(name, value);
            if (text.text) item.*key.text = CString(FromUtf8(*text.text));
            return text.problem;
        }
        }
        return "";
    });
    item.m_ID = COrgItem::MakeKey(static_cast<int>(index), static_cast<OrgClass>(cls), static_cast<int>(kind));
    return problem;
}

// An item as its UID knows it: its key in the table, its text and its start.
zdz::UidItem UidItemOf(const nlohmann::ordered_json& row) {
    // A part that is missing or out of range counts as 0, so the row still gets a key.
    const auto part = [&row](const char* key, std::int64_t high) { return static_cast<int>(IntegerAt(row, key, 0, high).value.value_or(0)); };
    // Read up to 255 and not just 5, so that a row with a class outside the known ones keeps it in
    // its key; when WordOf has no word for it, "item" is used.
    const int cls = part("m_eClass", 0xFF);
    const char* word = zdz::org::WordOf(cls);
    // DateJson gives null for an unset start, and get<std::string> would throw on that, so the
    // type is tested before the text is taken.
    const auto start = row.find("m_dtStart");
    return {static_cast<std::int32_t>(COrgItem::MakeKey(part("m_nIndex", 0xFFFF), static_cast<OrgClass>(cls), part("m_nKind", 0xFF))),
            word ? word : "item", row.value("m_strText", std::string()), start != row.end() && start->is_string() ? start->get<std::string>() : ""};
}

class OrganiserCodec : public CodecOver<PimMdb::COrganiser, &CBaseApp::m_PhoneOrg, &CBaseApp::m_PhoneOrg2, &CBaseApp::m_PCOrg> {
public:
    // The key's top byte is the item's kind byte, not a memory: every organiser item lives in
    // the handset's own memory.
    std::int32_t EntryId() override { return m_table->m_OrgKey & 0x00FFFFFF; }
    // Column 1 is the packed key, and the mask has to match the one in EntryId: 0x02010005 becomes
    // 0x00010005 in both.
    std::int32_t EntryIdOf(const rowset::RowReader& row) const override { return static_cast<std::int32_t>(row.Int(1)) & 0x00FFFFFF; }

    bool AppendFields(const rowset::RowReader& row, std::string& out, RowNumbers& numbers) override {
        const std::string_view category = row.Text(3), text = row.Text(4), text2 = row.Text(5), extra = row.Text(13);
        if (!PlainText(category, 255) || !PlainText(text, 255) || !PlainText(text2, 255) || !PlainText(extra, 255)) return false;
        // The contact stands ahead of the first ';' of column 13; a "Contact:" in it, or an
        // alarm time kept there, takes the record path.
        const std::size_t semicolon = extra.find(';');
        const std::string_view contact = semicolon == std::string_view::npos ? std::string_view() : extra.substr(0, semicolon);
        if (contact.find("Contact:") != std::string_view::npos) return false;
        const auto alarm = static_cast<std::int32_t>(row.Int(8));
        if (!m_longRecord) m_longRecord = zdz::IsLongRecordModel(CurrentPhone().GetModel(), zdz::ModelCase::Upper);
        if (!extra.empty() && zdz::org::KeepsAlarmTime(alarm, *m_longRecord)) return false;

        COrgItem key;  // the packed key's parts
        key.m_ID = static_cast<std::uint32_t>(row.Int(1));
        numbers.index = key.Index();
        numbers.group = key.Class();
        const double start = row.Real(6);
        // A stored 0.0 is a null date-time.
        const auto date = [](double days) { return days == 0.0 ? NullDateTime() : COleDateTime(days); };
        AppendJsonKey(out, "m_nIndex");
        AppendJsonInteger(out, key.Index());
        AppendJsonKey(out, "m_eClass");
        AppendJsonInteger(out, key.Class());
        AppendJsonKey(out, "m_nKind");
        AppendJsonInteger(out, key.Kind());
        AppendJsonKey(out, "m_strCategory");
        AppendJsonString(out, category, true);
        AppendJsonKey(out, "m_strText");
        AppendJsonString(out, text, true);
        AppendJsonKey(out, "m_strText2");
        AppendJsonString(out, text2);
        AppendJsonKey(out, "m_strContact");
        AppendJsonString(out, contact);
        AppendJsonKey(out, "m_dtStart");
        AppendDate(out, date(start));
        AppendJsonKey(out, "m_dtEnd");
        AppendDate(out, date(row.Real(7)));
        AppendJsonKey(out, "m_dtAlarm");
        AppendDate(out, COleDateTime(start));  // no alarm time of its own: the start's, 0.0 too
        AppendJsonKey(out, "m_nAlarm");
        AppendJsonInteger(out, alarm);
        AppendJsonKey(out, "m_dwTag");
        AppendJsonInteger(out, TagOf(row.Real(9)));
        static const COrgItem kNew;  // what a row does not keep
        AppendJsonKey(out, "m_nMelody");
        AppendJsonInteger(out, kNew.m_nMelody);
        const auto repeat = static_cast<std::int32_t>(row.Int(10));
        AppendJsonKey(out, "m_nRepeat");
        AppendJsonInteger(out, repeat);
        AppendJsonKey(out, "m_dtRepeatEnd");
        AppendDate(out, repeat != -1 ? date(row.Real(11)) : kNew.m_dtRepeatEnd);
        const bool task = key.Class() == ORG_TASK;
        const auto params = static_cast<std::uint32_t>(row.Int(12));
        AppendJsonKey(out, "m_nTaskParam");
        AppendJsonInteger(out, task ? static_cast<int>(params & 0xFFFFu) : kNew.m_nTaskParam);
        AppendJsonKey(out, "m_nTaskParam2");
        AppendJsonInteger(out, task ? static_cast<int>(params >> 16) : kNew.m_nTaskParam2);
        out += '}';
        return true;
    }

    // Reads the record m_table stands on, so the table must already be at the wanted row. AddRead
    // relies on this straight after its write.
    nlohmann::ordered_json Row() override {
        COrgItem item;
        m_app.ReadOrgFromDB(*m_table, item);
        return OrgItemToJson(item);
    }

    const char* IndexKey() const override { return "m_nIndex"; }
    std::string Words(std::string_view key) const override { return WordsOf(zdz::kOrganiserWords, key); }
    bool ReportsChange(std::string_view key, const nlohmann::ordered_json& row) const override {
        if (key != "m_dtAlarm") return true;
        // The alarm time counts only where the alarm rings at it and the table keeps one: no
        // alarm, a lead time or an item with no time of its own ("invalid") has none to lose.
        const auto kept = row.find("m_dtAlarm");
        return IntegerAt(row, "m_nAlarm", INT32_MIN, INT32_MAX).value == zdz::org::kAlarmAtItsTime && kept != row.end() &&
               *kept != "invalid";
    }
    const char* Noun(bool plural) const override { return plural ? "items" : "item"; }
    std::string Check(const nlohmann::json& line) const override { return CheckOrgItemJson(line); }

    std::string Read(const nlohmann::json& line) override {
        // Starts from a new item, so that a key this line lacks gets its default and not the value
        // of the line before. AddRead also leaves m_read moved from.
        m_read = COrgItem();
        return ReadOrgItem(line, m_read);
    }

    // Needs a Read of the same line just before: the item comes from m_read, and line gives only
    // the uid. The given index replaces the line's own. Since m_read is moved away, one Read
    // serves one AddRead.
    std::optional<nlohmann::ordered_json> AddRead(const nlohmann::json& line, int index) override {
        m_read.SetIndex(index);
        m_app.WriteOrgToDB(std::move(m_read), *m_table);
        // The rowset's last change tells whether the write succeeded, so it is asked before Row
        // reads the record and before a UID is kept for it.
        if (m_table->GetRowset().LastChange() != S_OK) return std::nullopt;
        // The record holds what was written: the row as the table keeps it.
        nlohmann::ordered_json row = Row();
        // The UID a component came with stays with its item, as the row keeps it.
        if (const auto uid = line.find("uid"); uid != line.end() && uid->is_string()) Uids().Keep(UidItemOf(row), uid->get<std::string>());
        return row;
    }

    int IndexOfUid(const std::string& uid) override { return PcIndexOf(uid); }
    bool RowHoldsUid(const std::string& uid) override { return CurrentRowHolds(uid, &UidItemOf); }
    void ReleaseUid(const std::string& uid) override { Uids().Release(uid); }

private:
    std::optional<bool> m_longRecord;  // the handset last seen keeps long records
    COrgItem m_read;                   // the line Read last

};

}  // namespace

nlohmann::ordered_json OrgItemToJson(const COrgItem& item) {
    nlohmann::ordered_json j = RowObject(20);
    AddKey(j, "m_nIndex", item.Index());
    // Cast to int so that the class goes out as the number ReadOrgItem takes.
    AddKey(j, "m_eClass", static_cast<int>(item.Class()));
    AddKey(j, "m_nKind", item.Kind());
    AddKey(j, "m_strCategory", ToUtf8(item.m_strCategory.str()));
    AddKey(j, "m_strText", ToUtf8(item.m_strText.str()));
    AddKey(j, "m_strText2", ToUtf8(item.m_strText2.str()));
    AddKey(j, "m_strContact", ToUtf8(item.m_strContact.str()));
    AddKey(j, "m_dtStart", DateJson(item.m_dtStart));
    AddKey(j, "m_dtEnd", DateJson(item.m_dtEnd));
    AddKey(j, "m_dtAlarm", DateJson(item.m_dtAlarm));
    AddKey(j, "m_nAlarm", item.m_nAlarm);
    AddKey(j, "m_dwTag", item.m_dwTag);
    AddKey(j, "m_nMelody", item.m_nMelody);
    AddKey(j, "m_nRepeat", item.m_nRepeat);
    AddKey(j, "m_dtRepeatEnd", DateJson(item.m_dtRepeatEnd));
    AddKey(j, "m_nTaskParam", item.m_nTaskParam);
    AddKey(j, "m_nTaskParam2", item.m_nTaskParam2);
    return j;
}

// Runs the full read on an item that is thrown away, so a check and a real read follow the same
// rules.
std::string CheckOrgItemJson(const nlohmann::json& line) {
    COrgItem item;
    return ReadOrgItem(line, item);
}

// The problem text is dropped and a refused value leaves the member at its default, so a caller
// that must turn down a bad line calls CheckOrgItemJson first.
COrgItem OrgItemFromJson(const nlohmann::json& line) {
    COrgItem item;
    ReadOrgItem(line, item);
    return item;
}

std::unique_ptr<TableCodec> MakeOrganiserCodec() { return std::make_unique<OrganiserCodec>(); }

std::vector<std::string> OrganiserUids(const std::vector<nlohmann::ordered_json>& rows, TableKind table) {
    OrganiserCodec codec;
    std::string error;
    // No rows means the table is not opened at all. A table that does not open also gives an empty
    // list and its error is not passed on, so the caller sees no UIDs in both cases.
    if (rows.empty() || !codec.Open(table, error)) return {};
    return codec.AssignUids(rows, &UidItemOf);
}

namespace {

// The --kind words are the kinds' own.
std::vector<const char*> KindWords() {
    std::vector<const char*> words;
    // Pointers are kept, not copies, so the words have to outlive the family, which lasts until
    // the program ends.
    for (const auto& kind : zdz::org::Kinds()) words.push_back(kind.word);
    return words;
}

}  // namespace

const Family& OrganiserFamily() {
    static const Family family{
        "organiser",
        "the organiser agent: schedule entries and anniversaries, countdowns, to-do entries and memos",
        EDITOR_ORGANISER,
        {
            {OP_LOAD, &OrganiserLoad, {}, "read the organiser (every kind, or --kind K) into the phone mirror table", false, false, false, false, KindUse::Optional},
            {OP_WRITE, &OrganiserWrite, {}, "write the PC table's items to free slots of their kinds"},
            {OP_MODIFY, &OrganiserModify, {}, "write one item (a JSON line as list prints it) onto slot --index of --kind", false, false, false, false,
             KindUse::Required},
            {OP_DELETE, &OrganiserDelete, {TARGET_ME, TARGET_PC}, "delete slot --index of --kind (the PC table: its item, or --all)", false, true, false, false,
             KindUse::Required},
            {OP_DELETEALL, &OrganiserDeleteAll, {}, "delete every item (of --kind K) from the handset and the mirror", false, false, false, false, KindUse::Optional},
        },
        &MakeOrganiserCodec,
        KindWords(),
        OrganiserFormats(),
        OrganiserView(),
        {"m_eClass", nullptr, 3, "m_dtStart"},  // --sort name: by the text
        &OrganiserSync,
        true,
        &OrganiserUids,
    };
    return family;
}

}  // namespace agent
