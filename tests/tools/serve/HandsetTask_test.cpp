// The lines the page shows of what a task printed: whole lines only, a terminal bar's redraws
// and empty lines left out, and a report that prints hands on each line as it completes.

#include "serve/HandsetTask.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

TEST(TakeLines, WholeLinesOnlyAndABarsRedrawsLeftOut) {
    struct Case {
        const char* printed;
        Lines lines;
        std::string pending;
    } cases[] = {
        {"", {}, ""},
        {"one\ntwo\n", {"one", "two"}, ""},
        {"one\ntw", {"one"}, "tw"},
        {"\n\nzeduduza-agent: Zoë: note not kept\n", {"zeduduza-agent: Zoë: note not kept"}, ""},
        {"\r[####    ] 1/2\r[########] 2/2\nloaded 2 contacts\n", {"[########] 2/2", "loaded 2 contacts"}, ""},
    };
    for (const Case& c : cases) {
        Lines lines;
        std::string pending = c.printed;
        agent::serve::TakeLines(pending, "stderr", [&lines](const char* stream, const std::string& line) {
            EXPECT_STREQ(stream, "stderr");
            lines.push_back(line);
        });
        EXPECT_EQ(lines, c.lines) << c.printed;
        EXPECT_EQ(pending, c.pending) << c.printed;
    }
}

TEST(LineReport, EachStreamsLinesAsTheyCompleteAndTheRestAtTheEnd) {
    std::vector<std::pair<std::string, std::string>> said;
    agent::serve::LineReport report([&said](const char* stream, const std::string& line) { said.emplace_back(stream, line); });
    report.Out("listed 2");
    report.Err("zeduduza-agent: cannot read the pc table: disk I/O error\n");
    report.Out(" rows\n");
    report.Err("half");
    EXPECT_EQ(said.size(), 2u);
    report.Finish();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"stderr", "zeduduza-agent: cannot read the pc table: disk I/O error"}, {"stdout", "listed 2 rows"}, {"stderr", "half"}};
    EXPECT_EQ(said, expected);
}

}  // namespace
