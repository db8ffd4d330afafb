// The organiser's other forms: iCalendar files, and the table list prints on a terminal.

#include "Organiser.h"

#include "organiser/ICal.h"
#include "organiser/OrgCodes.h"

#include <ctime>
#include <string>

namespace agent {

namespace {

// What a person calls each class (m_eClass 0 to 5).

// "2007-03-05T12:30:00" as "2007-03-05 12:30"; null and "invalid" as nothing.
std::string Shown(const nlohmann::ordered_json& value) {
    if (!value.is_string()) return "";
    std::string text = value.get<std::string>();
    // Only the full 19-character form is reshaped; a bare date such as 2007-03-05, with 10
    // characters, is shown as it is.
    if (text.size() != 19) return text == "invalid" ? "" : text;
    // Position 10 holds the 'T'. The 16 characters kept end after the minutes.
    text[10] = ' ';
    return text.substr(0, 16);
}

std::string AlarmText(const nlohmann::ordered_json& row) {
    const auto code = IntegerAt(row, "m_nAlarm", INT32_MIN, INT32_MAX).value.value_or(0);
    if (code == 0) return "";
    // A code is shown by name only when its alarm comes some minutes before the start. Other codes
    // fall through to the alarm time, or to "on" when there is no time to show.
    for (const auto& alarm : zdz::org::kPcAlarms)
        if (alarm.pc == code && alarm.minutesBefore > 0) return alarm.name;
    const std::string at = row.contains("m_dtAlarm") ? Shown(row.at("m_dtAlarm")) : "";
    return at.empty() ? "on" : "at " + at;
}

std::vector<std::string> Cells(const nlohmann::ordered_json& row) {
    const Integer cls = IntegerAt(row, "m_eClass", INT32_MIN, INT32_MAX);
    const char* word = cls ? zdz::org::WordOf(static_cast<int>(*cls)) : nullptr;
    // A class without a word is shown as its number, a missing one as an empty cell.
    const std::string kind = word ? word : cls ? std::to_string(*cls) : "";
    return {kind, IndexCell(row), row.contains("m_dtStart") ? Shown(row.at("m_dtStart")) : "",
            row.value("m_strText", std::string()), AlarmText(row)};
}

std::string WriteIcs(const std::vector<nlohmann::ordered_json>& rows, TableKind table) {
    std::vector<COrgItem> items;
    for (const auto& row : rows) items.push_back(OrgItemFromJson(row));
    // Items and UIDs belong together by position, so both are made from rows in its own order.
    return zdz::ical::Write(items, OrganiserUids(rows, table), std::time(nullptr));
}

std::vector<nlohmann::json> ReadIcs(std::string_view text, std::vector<std::string>& problems) {
    std::vector<std::string> uids;
    std::vector<COrgItem> items = zdz::ical::Read(text, problems, &uids);
    std::vector<nlohmann::json> lines;
    for (std::size_t i = 0; i < items.size(); ++i) {
        nlohmann::json line = OrgItemToJson(items[i]);
        items[i] = COrgItem();  // a long text is held once, not twice
        // The uid is added to the line because COrgItem cannot carry it; AddRead looks for it
        // there.
        if (!uids[i].empty()) line["uid"] = uids[i];
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace

std::vector<FileFormat> OrganiserFormats() { return {{"ics", "component", &WriteIcs, &ReadIcs}}; }

// Cells has to return its five texts in the order of these headings.
TableView OrganiserView() { return {{"kind", "slot", "start", "text", "alarm"}, 3, &Cells}; }

}  // namespace agent
