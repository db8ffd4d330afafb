// The message table's readable view: the key split into memory, box and position, the
// attributes into their marks, the time as ISO 8601 text.

#include "db/ViewSql.h"
#include "db/Tables.h"
#include "messages/SmsItem.h"

namespace zdz::views {

namespace {

// The message boxes by class, as the /TSMS: option names them.
struct BoxName {
    MsgClass cls;
    const char* name;
};
constexpr BoxName kBoxes[] = {{MSGCLASS_INBOX, "inbox"}, {MSGCLASS_DRAFTS, "drafts"}, {MSGCLASS_OUTBOX, "outbox"}};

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

}  // namespace

template <>
std::string ViewSql<MsgMdb::CSmsAccessor>(const std::string& table, Place place) {
    return IsOurName(table) ? SmsSql(table, place) : std::string();
}

}  // namespace zdz::views
