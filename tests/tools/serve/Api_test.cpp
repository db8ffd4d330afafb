// The page's view of a table: the query a request's parameters give, and the page of rows the
// server cuts from a table however large.

#include "CommandLine.h"
#include "serve/Api.h"

#include <gtest/gtest.h>

namespace {

using agent::serve::ParseQuery;
using agent::serve::TablePage;
using agent::serve::TableQuery;

const agent::Family& Phonebook() { return agent::PhonebookFamily(); }

TEST(ServeApi, QueriesTakeOnlyTheirOwnWords) {
    struct Case {
        std::map<std::string, std::string> params;
        bool ok;
        std::size_t offset, limit;
    };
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
    TableQuery byIndexDown;
    byIndexDown.sortColumn = 1;
    byIndexDown.descending = true;
    byIndexDown.limit = 2;
    TableQuery sim;
    sim.memory = "sm";
    sim.limit = 2;
    TableQuery text;
    text.text = "contact 119";
    TableQuery past;
    past.offset = 5000;
    TableQuery last;
    last.offset = 1199;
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
        EXPECT_EQ(page["total"], c.total);
        std::vector<std::string> names;
        for (const auto& row : page["rows"]) names.push_back(row[2].get<std::string>());
        EXPECT_EQ(names, c.names);
    }
}

}  // namespace
