// The phonebook table's readable view: the key split into memory, entry and location, each
// number apart from its type, the e-mails apart.

#include "db/ViewSql.h"
#include "db/Tables.h"
#include "phonebook/PboItem.h"
#include "phonebook/VCard.h"

namespace zdz::views {

namespace {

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

// A contact's location as the agent's list reads it: the number the Location text starts
// with (as a 32-bit value), or, where the row keeps none (a SIM contact), its record index.
std::string Location(const std::string& location, const std::string& index) {
    return "CASE WHEN " + location + " IS NULL OR " + location + " = '' THEN " + index +
           " ELSE max(-2147483648, min(2147483647, CAST(" + location + " AS INTEGER))) END";
}

// A contact's numbers: "[3]0123" is number 0123 of PC type 3 (work), a number without "[" is
// kept bare; as the mapping reads it, text ahead of the "[" is dropped. A text with "[" but no
// "]" is shown whole, untyped, rather than lost. The text after the "[" and the place of its
// "]" are worked out once each, in the selects below the view's own: every open of the file
// reads the view's text again.
std::string PhonebookSql(const std::string& table, Place place) {
    const auto col = [](std::string_view name) { return Col(PimMdb::kPhonebookColumns, name); };
    const std::vector<Named> types = NumberTypeNames();
    std::vector<std::string> rests, closes, columns;
    const std::string id = col("EntryId");
    columns.push_back(As(Memory(id, place), "memory"));
    const std::string index = "(" + id + " & " + kLowHalf + ")";
    columns.push_back(As(index, "entry"));
    columns.push_back(As(Location(col("Location"), index), "location"));
    columns.push_back(As(Text(col("Name")), "name"));
    for (int k = 1; k <= 5; ++k) {
        const std::string n = col("Number" + std::to_string(k));
        const std::string rest = Quoted("_rest" + std::to_string(k));    // the text after the "["
        const std::string close = Quoted("_close" + std::to_string(k));  // where its "]" is: 0 none, NULL no "["
        rests.push_back(As("CASE WHEN instr(" + n + ", '[') > 0 THEN substr(" + n + ", instr(" + n + ", '[') + 1) END",
                           "_rest" + std::to_string(k)));
        closes.push_back(As("instr(" + rest + ", ']')", "_close" + std::to_string(k)));
        const std::string number = "substr(" + rest + ", " + close + " + 1)";
        const std::string code = "substr(" + rest + ", 1, " + close + " - 1)";
        columns.push_back(As("CASE WHEN " + close + " > 0 THEN " + Text(number) + " ELSE " + Text(n) + " END",
                             "number" + std::to_string(k)));
        columns.push_back(As("CASE WHEN " + close + " > 0 AND " + number + " <> '' THEN " +
                                 Text(Case("CAST(" + code + " AS INTEGER)", types, code)) + " END",
                             "number" + std::to_string(k) + "_type"));
    }
    // "a;b": the first address before the first ";", the second everything after it.
    const std::string emails = col("Emails");
    columns.push_back(As(Text("COALESCE(" + Before(emails) + ", " + emails + ")"), "email1"));
    columns.push_back(As(Text(After(emails)), "email2"));
    columns.push_back(As(Text(col("Url")), "url"));
    columns.push_back(As(Text(col("Note")), "note"));
    return CreateStatement(table, columns,
                           "(SELECT *, " + Join(closes) + " FROM (SELECT *, " + Join(rests) + " FROM " + Quoted(table) + "))");
}

}  // namespace

template <>
std::string ViewSql<PimMdb::CPhonebookAccessor>(const std::string& table, Place place) {
    return IsOurName(table) ? PhonebookSql(table, place) : std::string();
}

}  // namespace zdz::views
