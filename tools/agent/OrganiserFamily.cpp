// The organiser family: its operations, and its rows as JSON lines keyed by the record's
// member names.

#include "CodecTables.h"
#include "Organiser.h"

#include "app/BaseApp.h"
#include "organiser/OrgCodes.h"

#include <cstdio>
#include <string_view>

namespace agent {

namespace {

enum class Field { Memory, Index, Class, Kind, Text, Contact, Date, Int, Tag };

using Key = JsonKey<Field>;

constexpr Key kKeys[] = {
    {"memory", Field::Memory},        {"m_nIndex", Field::Index},     {"m_eClass", Field::Class},
    {"m_nKind", Field::Kind},         {"m_strCategory", Field::Text}, {"m_strText", Field::Text},
    {"m_strText2", Field::Text},      {"m_strContact", Field::Contact}, {"m_dtStart", Field::Date},
    {"m_dtEnd", Field::Date},         {"m_dtAlarm", Field::Date},     {"m_nAlarm", Field::Int},
    {"m_dwTag", Field::Tag},          {"m_nMelody", Field::Int},      {"m_nRepeat", Field::Int},
    {"m_dtRepeatEnd", Field::Date},   {"m_nTaskParam", Field::Int},   {"m_nTaskParam2", Field::Int},
};

nlohmann::ordered_json DateJson(const COleDateTime& value) {
    if (value.GetStatus() == COleDateTime::null) return nullptr;
    const CString text = value.Format(L"%Y-%m-%dT%H:%M:%S");
    if (value.GetStatus() != COleDateTime::valid || text == L"Invalid DateTime") return "invalid";
    return ToUtf8(text.str());
}

// "2007-03-05T08:30:00" or "2007-03-05"; null; "invalid". False for anything else.
bool ParseDate(const nlohmann::json& value, COleDateTime& out) {
    if (value.is_null()) {
        out = NullDateTime();
        return true;
    }
    if (!value.is_string()) return false;
    const std::string& text = value.get_ref<const std::string&>();
    if (text == "invalid") {
        out = COleDateTime();
        out.SetStatus(COleDateTime::invalid);
        return true;
    }
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
    const bool dateOnly = text.size() == 10 && std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &used) == 3;
    const bool full = text.size() == 19 &&
                      std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &used) == 6;
    if (!(dateOnly || full) || used != static_cast<int>(text.size())) return false;
    return out.SetDateTime(y, mo, d, h, mi, s) == 0;
}

class OrganiserCodec : public CodecOver<PimMdb::COrganiser, &CBaseApp::m_PhoneOrg, &CBaseApp::m_PhoneOrg2, &CBaseApp::m_PCOrg> {
public:
    // The key's top byte is the item's kind byte, not a memory: every organiser item lives in
    // the handset's own memory.
    std::int32_t EntryId() override { return m_table->m_OrgKey & 0x00FFFFFF; }

    nlohmann::ordered_json Row() override {
        COrgItem item;
        m_app.ReadOrgFromDB(*m_table, item);
        return OrgItemToJson(item);
    }

    const char* IndexKey() const override { return "m_nIndex"; }
    const char* Noun(bool plural) const override { return plural ? "items" : "item"; }
    std::string Check(const nlohmann::json& line) const override { return CheckOrgItemJson(line); }

    void Add(const nlohmann::json& line, int index) override {
        COrgItem item = OrgItemFromJson(line);
        item.SetIndex(index);
        m_app.WriteOrgToDB(item, *m_table);
    }

};

}  // namespace

nlohmann::ordered_json OrgItemToJson(const COrgItem& item) {
    nlohmann::ordered_json j = RowObject(20);
    j["m_nIndex"] = item.Index();
    j["m_eClass"] = static_cast<int>(item.Class());
    j["m_nKind"] = item.Kind();
    j["m_strCategory"] = ToUtf8(item.m_strCategory.str());
    j["m_strText"] = ToUtf8(item.m_strText.str());
    j["m_strText2"] = ToUtf8(item.m_strText2.str());
    j["m_strContact"] = ToUtf8(item.m_strContact.str());
    j["m_dtStart"] = DateJson(item.m_dtStart);
    j["m_dtEnd"] = DateJson(item.m_dtEnd);
    j["m_dtAlarm"] = DateJson(item.m_dtAlarm);
    j["m_nAlarm"] = item.m_nAlarm;
    j["m_dwTag"] = item.m_dwTag;
    j["m_nMelody"] = item.m_nMelody;
    j["m_nRepeat"] = item.m_nRepeat;
    j["m_dtRepeatEnd"] = DateJson(item.m_dtRepeatEnd);
    j["m_nTaskParam"] = item.m_nTaskParam;
    j["m_nTaskParam2"] = item.m_nTaskParam2;
    return j;
}

std::string CheckOrgItemJson(const nlohmann::json& line) {
    if (!line.is_object()) return "not a JSON object";
    if (!line.contains("m_eClass")) return "no m_eClass (0 schedule, 1 anniversary, 2 to-do, 3 alarm, 4 memo, 5 countdown)";
    for (const auto& [name, value] : line.items()) {
        const Key* key = FindKey(kKeys, name);
        if (!key) return "unknown key '" + name + "'";
        COleDateTime date;
        switch (key->field) {
        case Field::Memory:
            if (!value.is_string()) return name + " must be a string";
            break;
        case Field::Index:
            if (!value.is_number_integer()) return name + " must be an integer";
            break;
        case Field::Class:
            if (!IntegerIn(value, ORG_SCHEDULE, ORG_COUNTDOWN)) return name + " must be a class from 0 to 5";
            break;
        case Field::Kind:
            if (!IntegerIn(value, 0, 0xFF)) return name + " must be an integer from 0 to 255";
            break;
        case Field::Int:
            if (!IntegerIn(value, INT32_MIN, INT32_MAX)) return name + " must be a 32-bit integer";
            break;
        case Field::Tag:
            if (!IntegerIn(value, 0, UINT32_MAX)) return name + " must be an integer from 0 to 4294967295";
            break;
        case Field::Date:
            if (!ParseDate(value, date)) return name + " must be a date-time such as 2007-03-05T08:30:00 (or null)";
            break;
        case Field::Text:
        case Field::Contact: {
            if (!value.is_string()) return name + " must be a string";
            const auto& text = value.get_ref<const std::string&>();
            // A NUL ends the text in every table and on the handset.
            if (text.find('\0') != std::string::npos) return name + " holds a NUL character";
            // The table keeps the contact ahead of the alarm time, separated by ';'.
            if (key->field == Field::Contact && text.find(';') != std::string::npos)
                return name + " holds ';', which separates the stored contact from the alarm time";
            break;
        }
        }
    }
    return "";
}

COrgItem OrgItemFromJson(const nlohmann::json& j) {
    COrgItem item;
    const auto text = [&j](const char* key) { return CString(FromUtf8(j.value(key, std::string()))); };
    const auto date = [&j](const char* key, COleDateTime& out) {
        if (j.contains(key)) ParseDate(j.at(key), out);
    };
    item.m_ID = COrgItem::MakeKey(j.value("m_nIndex", 0), static_cast<OrgClass>(j.value("m_eClass", 0)), j.value("m_nKind", 0));
    item.m_strCategory = text("m_strCategory");
    item.m_strText = text("m_strText");
    item.m_strText2 = text("m_strText2");
    item.m_strContact = text("m_strContact");
    date("m_dtStart", item.m_dtStart);
    date("m_dtEnd", item.m_dtEnd);
    date("m_dtAlarm", item.m_dtAlarm);
    item.m_nAlarm = j.value("m_nAlarm", item.m_nAlarm);
    item.m_dwTag = j.value("m_dwTag", item.m_dwTag);
    item.m_nMelody = j.value("m_nMelody", item.m_nMelody);
    item.m_nRepeat = j.value("m_nRepeat", item.m_nRepeat);
    date("m_dtRepeatEnd", item.m_dtRepeatEnd);
    item.m_nTaskParam = j.value("m_nTaskParam", item.m_nTaskParam);
    item.m_nTaskParam2 = j.value("m_nTaskParam2", item.m_nTaskParam2);
    return item;
}

std::unique_ptr<TableCodec> MakeOrganiserCodec() { return std::make_unique<OrganiserCodec>(); }

namespace {

// The --kind words are the kinds' own.
std::vector<const char*> KindWords() {
    std::vector<const char*> words;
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
            {OP_LOAD, {}, "read the organiser (every kind, or --kind K) into the phone mirror table", false, false, false, false, KindUse::Optional},
            {OP_WRITE, {}, "write the PC table's items to free slots of their kinds"},
            {OP_MODIFY, {}, "write one item (a JSON line as list prints it) onto slot --index of --kind", false, false, false, false,
             KindUse::Required},
            {OP_DELETE, {TARGET_ME, TARGET_PC}, "delete slot --index of --kind (the PC table: its item, or --all)", false, true, false, false,
             KindUse::Required},
            {OP_DELETEALL, {}, "delete every item (of --kind K) from the handset and the mirror", false, false, false, false, KindUse::Optional},
        },
        &RunOrganiser,
        &MakeOrganiserCodec,
        KindWords(),
        OrganiserFormats(),
        OrganiserView(),
    };
    return family;
}

}  // namespace agent
