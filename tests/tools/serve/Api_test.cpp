// The page's view of a table: the query a request's parameters give, and the page of rows the
// server cuts from a table however large.

#include "CommandLine.h"
#include "serve/Api.h"
#include "serve/OrganiserForm.h"

#include "record/FieldWords.h"

#include <gtest/gtest.h>

namespace {

using agent::serve::ParseQuery;
using agent::serve::TablePage;
using agent::serve::TableQuery;

// The view has the index in column 1 and the name in column 2, which the sorts and row[2] below
// rely on.
const agent::Family& Phonebook() { return agent::PhonebookFamily(); }

TEST(ServeApi, QueriesTakeOnlyTheirOwnWords) {
    struct Case {
        std::map<std::string, std::string> params;
        bool ok;
        std::size_t offset, limit;
    };
    // An offset or limit left out falls back to 0 and 100. A limit out of range is pulled to the
    // nearest bound (0 becomes 1, 100000 becomes kMostRows), while a text that is no plain count,
    // such as -1 or 1e3, refuses the whole query.
    const Case cases[] = {
        {{}, true, 0, 100},
        {{{"offset", "40"}, {"limit", "20"}}, true, 40, 20},
        {{{"limit", "100000"}}, true, 0, agent::serve::kMostRows},  // never a whole large table
        {{{"limit", "0"}}, true, 0, 1},
        {{{"limit", "-1"}}, false, 0, 0},
        {{{"offset", "1e3"}}, false, 0, 0},
        {{{"side", "sim"}}, false, 0, 0},
        {{{"mem", "xx"}}, false, 0, 0},
        {{{"sort", "5"}}, false, 0, 0},  // the phonebook's view has five columns, 0 to 4
        {{{"sort", "4"}}, true, 0, 100},
        {{{"box", "inbox"}}, false, 0, 0},  // the phonebook has no boxes
    };
    for (const Case& c : cases) {
        std::string why;
        const auto query = ParseQuery(Phonebook(), c.params, why);
        const std::string shown = nlohmann::json(c.params).dump();
        ASSERT_EQ(query.has_value(), c.ok) << shown << ": " << why;
        // A refused query must carry its reason, and the row ends here because there is no query
        // to read.
        if (!query) {
            EXPECT_FALSE(why.empty()) << shown;
            continue;
        }
        EXPECT_EQ(query->offset, c.offset) << shown;
        EXPECT_EQ(query->limit, c.limit) << shown;
    }
}

// Contacts as list gives them, the nth named "Contact n" at index n.
std::vector<nlohmann::ordered_json> Contacts(int count) {
    std::vector<nlohmann::ordered_json> rows;
    // Odd numbers go to ME and even ones to SM, so of 1200 contacts each memory holds 600.
    for (int n = 1; n <= count; ++n)
        rows.push_back({{"memory", n % 2 ? "ME" : "SM"}, {"m_nIndex", n}, {"m_strName", "Contact " + std::to_string(n)}, {"m_strNumber1", "030" + std::to_string(n)}});
    return rows;
}

TEST(ServeApi, APageIsCutFromTheRowsThatPassTheFilter) {
    const auto rows = Contacts(1200);
    struct Case {
        const char* name;
        TableQuery query;
        std::size_t total;
        std::vector<std::string> names;
    };
    // Each query sets only what its row is about; the other members keep their defaults.
    TableQuery byIndexDown;
    // Compared as numbers: as text, 999 would come ahead of 1200 here.
    byIndexDown.sortColumn = 1;
    byIndexDown.descending = true;
    byIndexDown.limit = 2;
    TableQuery sim;
    sim.memory = "sm";
    sim.limit = 2;
    TableQuery text;
    // Lower case against "Contact": the match ignores case and takes any part of the text, so 119
    // and 1190 to 1199 pass, eleven rows.
    text.text = "contact 119";
    TableQuery past;
    past.offset = 5000;
    TableQuery last;
    last.offset = 1199;
    // An offset of 1199 skips all but the last of the 1200 rows, so offsets count from 0.
    const Case cases[] = {
        {"by index, highest first", byIndexDown, 1200, {"Contact 1200", "Contact 1199"}},
        {"one memory", sim, 600, {"Contact 2", "Contact 4"}},
        {"a text", text, 11, {"Contact 119", "Contact 1190", "Contact 1191", "Contact 1192", "Contact 1193", "Contact 1194", "Contact 1195",
                               "Contact 1196", "Contact 1197", "Contact 1198", "Contact 1199"}},
        {"past the end", past, 1200, {}},
        {"the last row", last, 1200, {"Contact 1200"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const nlohmann::json page = TablePage(Phonebook(), rows, c.query);
        // The total counts the rows that pass the filter, before offset and limit cut the page:
        // sim gives 600 with two rows, and an offset of 5000 still gives 1200 with none.
        EXPECT_EQ(page["total"], c.total);
        std::vector<std::string> names;
        for (const auto& row : page["rows"]) names.push_back(row[2].get<std::string>());
        EXPECT_EQ(names, c.names);
    }
}

}  // namespace

// The organiser's PC-entry form: each kind's fields as its write sends them to the handset's
// family, named as the sync names them, the choices the library's own codes with their words.
namespace {

// Returns a pointer into form, so the form must outlive its use; nullptr when it has no such kind.
const nlohmann::json* KindIn(const nlohmann::json& form, const std::string& kind) {
    for (const auto& k : form["kinds"])
        if (k["kind"] == kind) return &k;
    return nullptr;
}

std::vector<std::string> Names(const nlohmann::json& kind) {
    std::vector<std::string> names;
    for (const auto& f : kind["fields"]) names.push_back(f["name"]);
    return names;
}

// Empty when the kind has no field with that key, which is how the rows below say that a kind has
// no alarm or no repeat.
std::vector<std::string> ChoiceWords(const nlohmann::json& kind, const std::string& key) {
    std::vector<std::string> words;
    for (const auto& f : kind["fields"])
        if (f["key"] == key)
            for (const auto& c : f["choices"]) words.push_back(c["words"]);
    return words;
}

TEST(ServeOrganiserForm, EachKindShowsTheFieldsItsWriteSendsWithTheLibrarysChoices) {
    using V = std::vector<std::string>;
    struct Case {
        const char* model;  // "": no handset seen yet, a standard one's form
        const char* kind;
        V names;
        V alarms;
        V repeats;
    };
    const V standardLeads{"none", "3 min before", "5 min before", "10 min before", "30 min before", "1 hour before", "2 hours before",
                          "at alarm time"};
    const V longRecordAlarms{"none", "on", "long-record 2", "long-record 3", "long-record 4"};
    const V todoAlarms{"none", "on", "at alarm time"};
    // The empty model must give the same schedule as TX-100. The other model's schedule drops
    // category and contact and gains a repeat with its end.
    const Case cases[] = {
        {"", "schedule", {"text", "start", "end", "category", "contact", "alarm", "alarm time"}, standardLeads, {}},
        {"TX-100", "schedule", {"text", "start", "end", "category", "contact", "alarm", "alarm time"}, standardLeads, {}},
        {"TX-100", "countdown", {"text", "start", "alarm"}, {"none", "on"}, {}},
        {"TX-100", "todo", {"text", "due", "priority", "alarm"}, todoAlarms, {}},
        {"TX-100", "memo", {"text"}, {}, {}},
        {"TX-310 NORTH_ALPHA", "schedule", {"text", "start", "end", "alarm", "alarm time", "repeat", "repeat end"}, longRecordAlarms,
         {"none", "every day", "every week", "every 2 weeks", "every month"}},
        {"TX-310 NORTH_ALPHA", "countdown", {"text", "start", "end", "alarm"}, longRecordAlarms, {}},
        {"TX-310 NORTH_ALPHA", "todo", {"text", "due", "priority", "alarm"}, todoAlarms, {}},
        {"TX-310 NORTH_ALPHA", "memo", {"text"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.kind);
        const nlohmann::json form = agent::serve::OrganiserForm(c.model);
        const nlohmann::json* kind = KindIn(form, c.kind);
        // Stops the test here, as the checks below read through the pointer.
        ASSERT_NE(kind, nullptr) << form;
        EXPECT_EQ(Names(*kind), c.names) << *kind;
        EXPECT_EQ(ChoiceWords(*kind, "m_nAlarm"), c.alarms) << *kind;
        EXPECT_EQ(ChoiceWords(*kind, "m_nRepeat"), c.repeats) << *kind;
    }
}

TEST(ServeOrganiserForm, EachFieldIsAKeyImportTakesAndSaysWhatItTakesAndItsLimit) {
    const nlohmann::json form = agent::serve::OrganiserForm("TX-100");
    ASSERT_EQ(form["kinds"].size(), 4u) << form;
    for (const auto& kind : form["kinds"]) {
        SCOPED_TRACE(kind["kind"].get<std::string>());
        EXPECT_TRUE(kind["class"].is_number_integer());
        EXPECT_TRUE(kind["limit"].get<std::string>().starts_with("the PC table holds at most ")) << kind["limit"];
        for (const auto& f : kind["fields"]) {
            const std::string key = f["key"], input = f["input"];
            // Each key is looked up among the organiser's field words, so the form cannot offer a
            // field that has no entry there.
            EXPECT_TRUE(zdz::FindWords(zdz::kOrganiserWords, key)) << key;
            // Holds both ways: a field marked as a choice lists its choices, and one that lists
            // choices is marked so.
            EXPECT_EQ(input == "choice", f.contains("choices")) << f;
            if (key.starts_with("m_dt")) {
                EXPECT_EQ(input, "time") << f;
            }
            // A choice's value is what the line carries: the code, or the category's text.
            for (const auto& choice : f.value("choices", nlohmann::json::array()))
                EXPECT_TRUE(key == "m_strCategory" ? choice["value"].is_string() : choice["value"].is_number_integer()) << f;
        }
    }
    // The two rules a person meets first: a memo's text, and a standard schedule's day.
    EXPECT_EQ((*KindIn(form, "memo"))["fields"][0]["limit"], "no quotation mark");
    // fields[1] below is the start: the fields come in the order the test above lists, text first.
    const auto& schedule = *KindIn(form, "schedule");
    EXPECT_EQ(schedule["fields"][1]["limit"], "at most 9 entries on one day");
    EXPECT_EQ(schedule["limit"], "the PC table holds at most 20 schedule entries");
    // The table's limit depends on the model: 20 schedule entries for TX-100, 200 here. The
    // unnamed form lives until the comparison is done, so the pointer into it holds.
    EXPECT_EQ((*KindIn(agent::serve::OrganiserForm("TX-310 NORTH_ALPHA"), "schedule"))["limit"], "the PC table holds at most 200 schedule entries");
}

}  // namespace
