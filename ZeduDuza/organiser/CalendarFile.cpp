#include "organiser/CalendarFile.h"

#include "organiser/ICal.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <iterator>

namespace zdz {

namespace {

// What the writer gives from the fields the handset keeps: each is rewritten from the item;
// every other line of a file stays as it is.
constexpr std::string_view kHeld[] = {
    "SUMMARY", "DTSTART", "DTEND", "DUE", "STATUS", "RRULE", "VALARM", "CATEGORIES", "CONTACT",
    "X-ZEDUDUZA-KEY", "X-ZEDUDUZA-KIND", "X-ZEDUDUZA-SUMMARY", "X-ZEDUDUZA-CATEGORIES", "X-ZEDUDUZA-CONTACT",
    "X-ZEDUDUZA-END", "X-ZEDUDUZA-ALARM", "X-ZEDUDUZA-ALARM-TIME", "X-ZEDUDUZA-REPEAT", "X-ZEDUDUZA-REPEAT-END",
    "X-ZEDUDUZA-TAG", "X-ZEDUDUZA-MELODY", "X-ZEDUDUZA-TASK-PARAM", "X-ZEDUDUZA-TASK-PARAM2",
};

}  // namespace

std::optional<COrgItem> CalendarFile::Read(std::string_view text, std::string& uid, std::string& why) const {
    std::vector<std::string> problems, uids;
    std::vector<COrgItem> items;
    try {
        items = ical::Read(text, problems, &uids);
    } catch (const std::exception& e) {
        why = e.what();
        return std::nullopt;
    }
    if (items.size() != 1) {
        why = items.empty() ? "it holds no organiser item" : "it holds " + std::to_string(items.size()) + " items, not one";
        return std::nullopt;
    }
    uid = uids.front();
    return items.front();
}

std::string CalendarFile::Write(const COrgItem& item, const std::string& uid) const {
    COrgItem written = item;
    written.m_strContact.Replace(L"Contact:", L"");  // the handset read's own prefix, no part of the contact
    return ical::Write({written}, {uid}, static_cast<std::int64_t>(std::time(nullptr)));
}

bool CalendarFile::Held(std::string_view name) const {
    return std::find(std::begin(kHeld), std::end(kHeld), name) != std::end(kHeld);
}

const CalendarFile& CalendarFiles() {
    static const CalendarFile files;
    return files;
}

}  // namespace zdz
