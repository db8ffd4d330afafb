// The readable views, their SQL made from the column descriptions and the code tables: no code
// list is written a second time here, and every name in the SQL is one of ours.

#include "db/Views.h"

#include "db/Tables.h"
#include "messages/SmsItem.h"
#include "organiser/OrgCodes.h"
#include "organiser/OrgItem.h"
#include "phonebook/PboItem.h"
#include "phonebook/VCard.h"
#include "rowset/Database.h"

#include <sqlite3.h>

#include <cctype>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace zdz::views {

namespace {

// The memory a key's storage bits (28 to 30) name; every row of the PC's own tables is "PC".
struct StorageName {
    int storage;
    const char* name;
};
constexpr StorageName kMemories[] = {{STORAGE_ME, "ME"}, {STORAGE_SM, "SM"}};
constexpr const char* kPcMemory = "PC";

// The message boxes by class, as the /TSMS: option names them.
struct BoxName {
    MsgClass cls;
    const char* name;
};
constexpr BoxName kBoxes[] = {{MSGCLASS_INBOX, "inbox"}, {MSGCLASS_DRAFTS, "drafts"}, {MSGCLASS_OUTBOX, "outbox"}};

// The first to-do value of a finished to-do, as the handset and iCalendar's COMPLETED give it.
constexpr int kTaskDone = 1;

// The key layouts: a 16-bit index (or slot) in the low half of every key.
constexpr const char* kLowHalf = "65535";

std::string Quoted(std::string_view name) {
    std::string out = "\"";
    for (const char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string Literal(std::string_view text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// A column of a table's description, quoted; a name the description lacks is our own mistake.
template <class TAccessor, std::size_t N>
std::string Col(const rowset::Column<TAccessor> (&columns)[N], std::string_view name) {
    for (const auto& c : columns)
        if (name == c.name) return Quoted(c.name);
    throw std::logic_error("no column " + std::string(name) + " in the table's description");
}

struct Named {
    long long code;
    std::string name;
};

// CASE expr WHEN code THEN 'name' ... ELSE otherwise END
std::string Case(const std::string& expr, const std::vector<Named>& names, const std::string& otherwise = "NULL") {
    std::string sql = "CASE " + expr;
    for (const Named& n : names) sql += " WHEN " + std::to_string(n.code) + " THEN " + Literal(n.name);
    return sql + " ELSE " + otherwise + " END";
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The PC type codes (the code inside "[n]") by the name of their vCard type.
std::vector<Named> NumberTypeNames() {
    std::vector<Named> names;
    for (const NumberTypeCode& code : kNumberTypeCodes) {
        const vcard::TelKind* kind = nullptr;
        for (const vcard::TelKind& k : vcard::kTelKinds)
            if (k.pcType == code.pc) kind = &k;
        if (!kind) throw std::logic_error("no type name for PC type code " + std::to_string(code.pc));
        names.push_back({code.pc, Lower(kind->type)});
    }
    return names;
}

std::string Memory(const std::string& key, Place place) {
    if (place == Place::Pc) return Literal(kPcMemory);
    std::vector<Named> names;
    for (const StorageName& m : kMemories) names.push_back({m.storage, m.name});
    return Case("((" + key + " >> 28) & 7)", names);
}

std::string Text(const std::string& column) { return "NULLIF(" + column + ", '')"; }

// A stored day count as ISO 8601 text: NULL for none (SQL NULL, or the 0.0 that stands for a
// null date-time), 'invalid' for a value outside the years 100 to 9999 that the date-time
// value keeps. Before 30 December 1899 the whole days count back while the fraction is still
// the time of day (-1.25 is 29 December 1899, 06:00); seconds are rounded as the value rounds them.
std::string IsoDate(const std::string& c) {
    const std::string forward = "(CASE WHEN " + c + " < 0 THEN 2 * CAST(" + c + " AS INTEGER) - " + c + " ELSE " + c + " END)";
    return "CASE WHEN " + c + " IS NULL OR " + c + " = 0 THEN NULL"
           " WHEN typeof(" + c + ") NOT IN ('integer', 'real') OR NOT (" + c + " >= -657435.0 AND " + c +
           " < 2958466.0) THEN 'invalid'"
           " ELSE strftime('%Y-%m-%dT%H:%M:%S', 2415018.5 + round(" + forward + " * 86400.0) / 86400.0) END";
}

// The text before the first ';' of column, and the text after it; NULL without a ';'.
std::string Before(const std::string& column) {
    return "CASE WHEN instr(" + column + ", ';') > 0 THEN substr(" + column + ", 1, instr(" + column + ", ';') - 1) END";
}
std::string After(const std::string& column) {
    return "CASE WHEN instr(" + column + ", ';') > 0 THEN substr(" + column + ", instr(" + column + ", ';') + 1) END";
}

std::string As(const std::string& expr, std::string_view name) { return expr + " AS " + Quoted(name); }

std::string Join(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : ",\n  ") + item;
    return out;
}

// Written as sqlite_master keeps it, so that the stored view can be told from ours by its text.
std::string CreateStatement(const std::string& table, const std::vector<std::string>& columns, const std::string& from) {
    return "CREATE VIEW " + Quoted(ViewName(table)) + " AS SELECT\n  " + Join(columns) + "\nFROM " +
           from + " ORDER BY rid";
}

// A contact's location as the agent's list reads it: the number the Location text starts
// with (as a 32-bit value), or, where the row keeps none (a SIM contact), its record index.
std::string Location(const std::string& location, const std::string& index) {
    return "CASE WHEN " + location + " IS NULL OR " + location + " = '' THEN " + index +
           " ELSE max(-2147483648, min(2147483647, CAST(" + location + " AS INTEGER))) END";
}

// A contact's numbers: "[3]0123" is number 0123 of PC type 3 (work), a number without "[" is
// kept bare; as the mapping reads it, text ahead of the "[" is dropped. A text with "[" but no
// "]" is shown whole, untyped, rather than lost.
std::string PhonebookSql(const std::string& table, Place place) {
    const auto col = [](std::string_view name) { return Col(PimMdb::kPhonebookColumns, name); };
    const std::vector<Named> types = NumberTypeNames();
    std::vector<std::string> rests, columns;
    const std::string id = col("EntryId");
    columns.push_back(As(Memory(id, place), "memory"));
    const std::string index = "(" + id + " & " + kLowHalf + ")";
    columns.push_back(As(index, "entry"));
    columns.push_back(As(Location(col("Location"), index), "location"));
    columns.push_back(As(Text(col("Name")), "name"));
    for (int k = 1; k <= 5; ++k) {
        const std::string n = col("Number" + std::to_string(k));
        const std::string rest = Quoted("_rest" + std::to_string(k));  // the text after the "["
        rests.push_back(As("CASE WHEN instr(" + n + ", '[') > 0 THEN substr(" + n + ", instr(" + n + ", '[') + 1) END",
                           "_rest" + std::to_string(k)));
        const std::string close = "instr(" + rest + ", ']')";
        const std::string number = "substr(" + rest + ", " + close + " + 1)";
        const std::string code = "substr(" + rest + ", 1, " + close + " - 1)";
        columns.push_back(As("CASE WHEN " + rest + " IS NULL OR " + close + " = 0 THEN " + Text(n) + " ELSE " +
                                 Text(number) + " END",
                             "number" + std::to_string(k)));
        columns.push_back(As("CASE WHEN " + rest + " IS NULL OR " + close + " = 0 OR " + number + " = '' THEN NULL ELSE " +
                                 Text(Case("CAST(" + code + " AS INTEGER)", types, code)) + " END",
                             "number" + std::to_string(k) + "_type"));
    }
    // "a;b": the first address before the first ";", the second everything after it.
    const std::string emails = col("Emails");
    columns.push_back(As(Text("COALESCE(" + Before(emails) + ", " + emails + ")"), "email1"));
    columns.push_back(As(Text(After(emails)), "email2"));
    columns.push_back(As(Text(col("Url")), "url"));
    columns.push_back(As(Text(col("Note")), "note"));
    return CreateStatement(table, columns, "(SELECT *, " + Join(rests) + " FROM " + Quoted(table) + ")");
}

// A message's key: index in bits 0 to 15, class (the box) in 16 to 19, storage in 28 to 30;
// its attributes: the agent's value in bits 0 to 15, the marks in bits 16 and 19.
std::string SmsSql(const std::string& table, Place place) {
    const auto col = [](std::string_view name) { return Col(MsgMdb::kSmsColumns, name); };
    const std::string key = col("SmsKey"), attr = col("SmsAttr");
    std::vector<Named> boxes;
    for (const BoxName& b : kBoxes) boxes.push_back({b.cls, b.name});
    const std::vector<std::string> columns = {
        As(Memory(key, place), "memory"),
        As(Case("((" + key + " >> 16) & 15)", boxes), "box"),
        As("(" + key + " & " + kLowHalf + ")", "position"),
        As(IsoDate(col("SmsTime")), "time"),
        As(Text(col("SmsCallback")), "callback"),
        // "111;222;": each destination followed by ";"
        As(Text("rtrim(" + col("SmsRecipients") + ", ';')"), "recipients"),
        As(col("SmsText"), "text"),
        As("((" + attr + " >> 16) & 1)", "mark1"),
        As("((" + attr + " >> 19) & 1)", "mark2"),
        As("(" + attr + " & " + kLowHalf + ")", "extra"),
    };
    return CreateStatement(table, columns, Quoted(table));
}

// A view's date-time as the agent's list prints it: "2007-03-05 08:30"; NULL for none or 'invalid'.
std::string Minutes(const std::string& iso) {
    return "CASE WHEN length(" + iso + ") = 19 THEN substr(replace(" + iso + ", 'T', ' '), 1, 16) END";
}

// An item's key: slot in bits 0 to 15, class in 16 to 23, the kind byte in 24 to 31. Its
// extra column packs "Contact:12;MT:2007,3,5,8,30,0,;Melody:3;": the contact without its
// prefix, the alarm time (six numbers, all -1 for none) and the melody. An organiser key names
// no memory, so the place changes nothing here.
std::string OrganiserSql(const std::string& table, [[maybe_unused]] Place place) {
    const auto col = [](std::string_view name) { return Col(PimMdb::kOrganiserColumns, name); };
    const std::string key = col("OrgKey"), extra = col("OrgExtra"), alarm = col("OrgAlarm"), repeat = col("OrgRepeat");
    const std::string cls = "((" + key + " >> 16) & 255)";
    const auto isClass = [&cls](OrgClass c) { return cls + " = " + std::to_string(c); };
    std::vector<Named> kinds;
    for (const org::ClassWord& c : org::ClassWords()) kinds.push_back({c.cls, c.word});
    // Only a lead time is named; every other code rings at a time, as list shows it.
    std::vector<Named> leads;
    for (const org::PcAlarm& a : org::kPcAlarms)
        if (a.minutesBefore > 0) leads.push_back({a.pc, a.name});

    // The packed column cut at its ";" step by step, one query level each.
    const std::string cut1 = "(SELECT *, " + As(Before(extra), "_contact") + ", " + As(After(extra), "_after1") +
                             " FROM " + Quoted(table) + ")";
    const std::string after1 = Quoted("_after1");
    const std::string cut2 = "(SELECT *, " + As("replace(" + Before(after1) + ", 'MT:', '')", "_mt") + ", " +
                             As(After(after1), "_after2") + " FROM " + cut1 + ")";
    const std::string mt = Quoted("_mt"), after2 = Quoted("_after2");
    const std::string cut3 = "(SELECT *, " + As("'[' || rtrim(" + mt + ", ',') || ']'", "_list") + ", " +
                             As(Before(after2), "_melody") + " FROM " + cut2 + ")";
    const std::string list = Quoted("_list");
    const auto part = [&list](int i) { return "json_extract(" + list + ", '$[" + std::to_string(i) + "]')"; };
    const std::string cut4 = "(SELECT *, " +
                             As("CASE WHEN json_valid(" + list + ") AND json_array_length(" + list + ") = 6 AND " + part(0) +
                                    " BETWEEN 100 AND 9999 THEN printf('%04d-%02d-%02dT%02d:%02d:%02d', " + part(0) + ", " +
                                    part(1) + ", " + part(2) + ", " + part(3) + ", " + part(4) + ", " + part(5) + ") END",
                                "_alarm") +
                             " FROM " + cut3 + ")";
    const std::string alarmText = Quoted("_alarm");
    // A time the calendar does not have (30 February, all -1) is none.
    const std::string cut5 =
        "(SELECT *, " +
        As("CASE WHEN strftime('%Y-%m-%dT%H:%M:%S', julianday(" + alarmText + ")) = " + alarmText + " THEN " + alarmText +
               " END",
           "_alarm_time") +
        ", " + As(IsoDate(col("OrgStart")), "_start") + " FROM " + cut4 + ")";
    const std::string alarmTime = Quoted("_alarm_time"), start = Quoted("_start");
    const std::string melody = Quoted("_melody"), contact = Quoted("_contact");
    const std::string params = col("OrgTaskParams");
    // A countdown that keeps no alarm time of its own (a standard handset's: on or off) rings
    // at its target, its start.
    const std::string ringsAt =
        "COALESCE(" + alarmTime + ", CASE WHEN " + isClass(ORG_COUNTDOWN) + " THEN " + start + " END)";
    const std::vector<std::string> columns = {
        As(Case(cls, kinds), "kind"),
        As("(" + key + " & " + kLowHalf + ")", "slot"),
        As("((" + key + " >> 24) & 255)", "kind_byte"),
        As(start, "start"),
        As(IsoDate(col("OrgEnd")), "ends"),
        As(Text(col("OrgText")), "text"),
        As(Text(col("OrgCategory")), "category"),
        // As the mapping reads it: up to the first ";", every "Contact:" taken out.
        As("CASE WHEN " + extra + " IS NULL OR " + extra + " = '' THEN NULL ELSE " +
               Text("replace(COALESCE(" + contact + ", ''), 'Contact:', '')") + " END",
           "contact"),
        As("CASE WHEN COALESCE(" + alarm + ", 0) = 0 THEN NULL ELSE " +
               Case(alarm, leads, "COALESCE('at ' || " + Minutes(ringsAt) + ", 'on')") + " END",
           "alarm"),
        As(alarm, "alarm_code"),
        As(alarmTime, "alarm_time"),
        As("NULLIF(" + repeat + ", -1)", "repeat"),
        As("CASE WHEN " + repeat + " = -1 THEN NULL ELSE " + IsoDate(col("OrgRepeatEnd")) + " END", "repeat_end"),
        As("CASE WHEN substr(" + melody + ", 1, 7) = 'Melody:' THEN CAST(substr(" + melody + ", 8) AS INTEGER) END",
           "melody"),
        As(Text(col("OrgText2")), "text2"),
        As("CAST(" + col("OrgTag") + " AS INTEGER)", "tag"),
        As("CASE WHEN " + isClass(ORG_TASK) + " THEN (COALESCE(" + params + ", 0) & 65535) = " + std::to_string(kTaskDone) +
               " END",
           "done"),
        As("CASE WHEN " + isClass(ORG_TASK) + " THEN " + params + " & 65535 END", "task_param"),
        As("CASE WHEN " + isClass(ORG_TASK) + " THEN (" + params + " >> 16) & 65535 END", "task_param2"),
    };
    return CreateStatement(table, columns, cut5);
}

bool IsOurName(const std::string& name) {
    if (name.empty()) return false;
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

}  // namespace

std::string ViewName(const std::string& table) { return IsOurName(table) ? Lower(table) + "_view" : std::string(); }

template <>
std::string ViewSql<PimMdb::CPhonebookAccessor>(const std::string& table, Place place) {
    return IsOurName(table) ? PhonebookSql(table, place) : std::string();
}

template <>
std::string ViewSql<MsgMdb::CSmsAccessor>(const std::string& table, Place place) {
    return IsOurName(table) ? SmsSql(table, place) : std::string();
}

template <>
std::string ViewSql<PimMdb::COrganiserAccessor>(const std::string& table, Place place) {
    return IsOurName(table) ? OrganiserSql(table, place) : std::string();
}

namespace {

// The statement that made the view of that name, as sqlite_master keeps it; nullopt for no
// view (or no answer).
std::optional<std::string> StoredView(rowset::Database& db, const std::string& view) {
    sqlite3_stmt* stmt = db.Prepare("SELECT sql FROM sqlite_master WHERE type = 'view' AND name = ?1 COLLATE NOCASE");
    if (!stmt) return std::nullopt;
    sqlite3_bind_text(stmt, 1, view.c_str(), static_cast<int>(view.size()), SQLITE_TRANSIENT);
    std::optional<std::string> sql;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(stmt, 0);
        sql = text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
    }
    sqlite3_reset(stmt);  // no read left open on the file
    return sql;
}

}  // namespace

template <class TAccessor>
bool CreateView(rowset::Database& db, const std::string& table, Place place) {
    const std::string sql = ViewSql<TAccessor>(table, place);
    if (sql.empty()) return false;
    const std::string view = ViewName(table);
    const std::optional<std::string> stored = StoredView(db, view);
    // Every open of every table comes here: the view as we make it costs one read.
    if (stored == sql) return true;
    if (!stored) return db.Execute(sql);
    // An older version's view: replaced whole or kept as it was, inside or outside a transaction.
    if (!db.Execute("SAVEPOINT zdz_view")) return false;
    if (db.Execute("DROP VIEW IF EXISTS " + Quoted(view)) && db.Execute(sql)) return db.Execute("RELEASE zdz_view");
    db.Execute("ROLLBACK TO zdz_view");
    db.Execute("RELEASE zdz_view");
    return false;
}

template bool CreateView<PimMdb::CPhonebookAccessor>(rowset::Database&, const std::string&, Place);
template bool CreateView<MsgMdb::CSmsAccessor>(rowset::Database&, const std::string&, Place);
template bool CreateView<PimMdb::COrganiserAccessor>(rowset::Database&, const std::string&, Place);

}  // namespace zdz::views
