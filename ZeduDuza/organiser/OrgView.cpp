// The organiser table's readable view: the key split into kind and slot, codes by name, the
// packed extra column cut into contact, alarm time and melody.

#include "db/ViewSql.h"
#include "db/Tables.h"
#include "organiser/OrgCodes.h"
#include "organiser/OrgItem.h"

namespace zdz::views {

namespace {

// The first to-do value of a finished to-do, as the handset and iCalendar's COMPLETED give it.
constexpr int kTaskDone = 1;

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

}  // namespace

template <>
std::string ViewSql<PimMdb::COrganiserAccessor>(const std::string& table, Place place) {
    return IsOurName(table) ? OrganiserSql(table, place) : std::string();
}

}  // namespace zdz::views
