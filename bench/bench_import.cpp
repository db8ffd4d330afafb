// Import of JSON lines into an empty PC table.
//  - ImportLines/60000, /200000: contacts. The table holds 65,535 indexes: past them every
//    line is refused, and the goal is that each refusal costs no more than an accepted line
//    (time per line the same at both sizes).
//  - Import/<family> beside RawInsert/<family>: 10,000 lines of each family, the agent's import
//    beside its floor, a prepared insert into the same table of what nlohmann parses from the
//    same lines, in one transaction. The ratio of the two is printed at the end.

#include "Family.h"
#include "Tasks.h"

#include "db/Tables.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Compares whole names in a linear search and hands back the agent's own object, not a copy. An
// unknown name ends the program, since there is no family to return a reference to.
const agent::Family& FamilyNamed(const char* name) {
    for (const agent::Family* f : agent::Families())
        if (std::strcmp(f->name, name) == 0) return *f;
    std::abort();
}

// Standard output and error go nowhere while it lives: the time is the import's, not the terminal's.
class Quiet {
public:
    // Both descriptors are duplicated before either is replaced: the duplicates are the
    // destructor's way back to the old output.
    Quiet() : m_saved{::dup(STDOUT_FILENO), ::dup(STDERR_FILENO)}, m_null(::open("/dev/null", O_WRONLY)) {
        // Text still in the stdio buffers belongs to the old output; unflushed, it would follow
        // the descriptors to /dev/null and be lost.
        std::fflush(nullptr);
        ::dup2(m_null, STDOUT_FILENO);
        ::dup2(m_null, STDERR_FILENO);
    }
    ~Quiet() {
        // The same in reverse: what the import left in the buffers has to go to /dev/null before
        // the descriptors change back, or it would show up on the terminal.
        std::fflush(nullptr);
        ::dup2(m_saved[0], STDOUT_FILENO);
        ::dup2(m_saved[1], STDERR_FILENO);
        ::close(m_saved[0]);
        ::close(m_saved[1]);
        ::close(m_null);
    }
    // A copy would restore and close the same descriptors a second time.
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

private:
    int m_saved[2], m_null;
};

// Times the agent's import at the size given by the benchmark's argument. The file is written with
// the clock stopped.
void ImportLines(benchmark::State& state) {
    const long lines = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass gets a new directory with the data path inside it, so that rows of an earlier
        // pass do not use up indexes in this one.
        testing_support::TempDir dir;
        ::setenv("ZEDUDUZA_DATA", (dir.path() + "/data").c_str(), 1);
        const std::string file = dir.path() + "/pc.jsonl";
        {
            // The block ends before the import starts, which closes the stream and puts its last
            // buffered lines into the file.
            std::ofstream out(file);
            // For i = 7 the line is {"m_strName":"Contact 7","m_strNumber1":"0307"}.
            for (long i = 0; i < lines; ++i) out << R"({"m_strName":"Contact )" << i << R"(","m_strNumber1":"030)" << i << "\"}\n";
        }
        {
            // Made before the clock resumes and destroyed after it pauses, so redirecting the
            // output is not timed.
            const Quiet quiet;  // its report of every refused line goes nowhere
            state.ResumeTiming();
            benchmark::DoNotOptimize(agent::ImportLines(FamilyNamed("phonebook"), file));
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    // Counts the lines offered, refused ones included, so that the rates at the two sizes can be
    // compared.
    state.SetItemsProcessed(state.iterations() * lines);
}

// 10,000 lines of a family, as list prints them (the fields a person's file would give).
constexpr int kLines = 10'000;

// Builds a line from k alone, so the same k gives the same text in Import and RawInsert. A family
// name other than the first two falls to the organiser's branch. The ordered JSON type keeps the
// fields in the order they are set here.
std::string LineOf(const std::string& family, int k) {
    nlohmann::ordered_json j;
    char date[32];
    if (family == "phonebook") {
        j["m_strName"] = "Row " + std::to_string(k);
        j["m_strNumber1"] = "0401" + std::to_string(100000 + k);
        j["m_strEmail1"] = "r" + std::to_string(k) + "@example.org";
    } else if (family == "messages") {
        // The day stays within 1 to 28 and the minute within 0 to 59, so the date is valid for
        // every k: k = 61 gives 2007-03-06T08:01:00.
        std::snprintf(date, sizeof date, "2007-03-%02dT08:%02d:00", k % 28 + 1, k % 60);
        j["m_eClass"] = k % 3;
        // The braces make an array of one string, which RawInsert walks as a list of recipients.
        j["m_strRecipient"] = {"+4930" + std::to_string(100000 + k)};
        j["m_strCallback"] = "+4917" + std::to_string(100000 + k);
        j["m_strText"] = "Message number " + std::to_string(k) + ", bis morgen!";
        j["m_dtTime"] = date;
    } else {
        std::snprintf(date, sizeof date, "2007-03-%02dT08:30:00", k % 28 + 1);
        j["m_eClass"] = k % 6;
        j["m_nKind"] = 0;
        j["m_strText"] = "Item " + std::to_string(k);
        j["m_dtStart"] = date;
        j["m_dtEnd"] = date;
    }
    return j.dump();
}

std::string WriteLines(const std::string& dir, const std::string& family) {
    const std::string file = dir + "/" + family + ".jsonl";
    std::ofstream out(file);
    for (int k = 1; k <= kLines; ++k) out << LineOf(family, k) << '\n';
    return file;
}

// Filled by RatioReporter during the run and read by main after it.
std::map<std::string, double> g_seconds;  // by benchmark name, for the ratios

// The counterpart of RawInsert for one family: the same lines from WriteLines, but taken in
// through the agent's own import into a fresh data path.
void Import(benchmark::State& state, const char* family) {
    for (auto _ : state) {
        state.PauseTiming();
        testing_support::TempDir dir;
        ::setenv("ZEDUDUZA_DATA", (dir.path() + "/data").c_str(), 1);
        const std::string file = WriteLines(dir.path(), family);
        {
            const Quiet quiet;
            state.ResumeTiming();
            benchmark::DoNotOptimize(agent::ImportLines(FamilyNamed(family), file));
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

// The table as the agent makes it: a row id, then the described columns.
template <class Accessor, std::size_t N>
std::string CreateTable(const char* name, const rowset::Column<Accessor> (&columns)[N]) {
    // The array is taken by reference so that its length N is deduced from the column description.
    std::string sql = std::string("CREATE TABLE \"") + name + "\" (rid INTEGER PRIMARY KEY";
    // Each column brings its own leading comma, as rid already stands before it. A type that is
    // neither DBTYPE_I4 nor DBTYPE_WSTR becomes REAL, which suits the day numbers that Days
    // returns.
    for (const auto& c : columns)
        sql += std::string(", \"") + c.name + "\" " + (c.type == DBTYPE_I4 ? "INTEGER" : c.type == DBTYPE_WSTR ? "TEXT" : "REAL");
    return sql + ")";
}

// A missing key or a value that is not a string gives an empty text instead of an exception, so
// the insert binds an empty string and not NULL.
std::string Text(const nlohmann::json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Days since 30 December 1899 of "YYYY-MM-DDTHH:MM:SS", as the table keeps a date-time.
double Days(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // All six numbers have to be read; an empty or shortened text gives 0. For example,
    // 2007-03-06T08:30:00 becomes about 39147.354, the fraction being 8.5 hours of 24.
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) return 0;
    COleDateTime t(y, mo, d, h, mi, s);
    return t.m_dt;
}

// The floor: each line parsed, its values bound to one prepared insert, all in one transaction.
void RawInsert(benchmark::State& state, const char* family) {
    // As a std::string the name is compared by its characters below; comparing the char pointers
    // would compare addresses.
    const std::string name = family;
    for (auto _ : state) {
        state.PauseTiming();
        testing_support::TempDir dir;
        const std::string file = WriteLines(dir.path(), family);
        sqlite3* db = nullptr;
        sqlite3_open((dir.path() + "/floor.db").c_str(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        const std::string create = name == "phonebook"  ? CreateTable("Phonebook", PimMdb::kPhonebookColumns)
                                   : name == "messages" ? CreateTable("Sms", MsgMdb::kSmsColumns)
                                                        : CreateTable("Organiser", PimMdb::kOrganiserColumns);
        sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
        // The numbers after the question marks have to match the bind calls in the loop: for
        // messages, 3 is the recipients, 4 the time and 5 the text. Spare and SmsAttr are
        // constants and need no bind.
        const char* insert = name == "phonebook"
                                 ? "INSERT INTO Phonebook (EntryId, Spare, Name, Number1, Emails, Location) VALUES (?1, 65535, ?2, ?3, ?4, ?5)"
                             : name == "messages"
                                 ? "INSERT INTO Sms (SmsKey, SmsAttr, SmsCallback, SmsRecipients, SmsTime, SmsText) VALUES (?1, 0, ?2, ?3, ?4, ?5)"
                                 : "INSERT INTO Organiser (OrgKey, OrgText, OrgStart, OrgEnd) VALUES (?1, ?2, ?3, ?4)";
        // Opening the file, preparing the statement, parsing, inserting and committing all count
        // as time; creating the database and table does not.
        state.ResumeTiming();
        std::ifstream in(file);
        // IMMEDIATE takes the write lock at once. With one transaction round the loop there is one
        // commit for all 10,000 rows instead of one for each.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, insert, -1, &stmt, nullptr);
        int index = 0;
        for (std::string line; std::getline(in, line);) {
            const nlohmann::json j = nlohmann::json::parse(line);
            // Counts from 1 and serves as the row's key; the phonebook also stores it as the
            // location text.
            ++index;
            sqlite3_bind_int(stmt, 1, index);
            if (name == "phonebook") {
                const std::string a = Text(j, "m_strName"), b = Text(j, "m_strNumber1"), c = Text(j, "m_strEmail1");
                sqlite3_bind_text(stmt, 2, a.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(stmt, 3, b.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(stmt, 4, c.c_str(), -1, SQLITE_TRANSIENT);
                // SQLITE_TRANSIENT makes SQLite copy the text during the call. That is essential
                // here, as the temporary string is gone before sqlite3_step runs.
                sqlite3_bind_text(stmt, 5, std::to_string(index).c_str(), -1, SQLITE_TRANSIENT);
            } else if (name == "messages") {
                const std::string a = Text(j, "m_strCallback"), c = Text(j, "m_strText");
                std::string to;
                for (const auto& r : j["m_strRecipient"]) to += r.get<std::string>() + ";";
                sqlite3_bind_text(stmt, 2, a.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(stmt, 3, to.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_double(stmt, 4, Days(Text(j, "m_dtTime")));
                sqlite3_bind_text(stmt, 5, c.c_str(), -1, SQLITE_TRANSIENT);
            } else {
                const std::string a = Text(j, "m_strText");
                sqlite3_bind_text(stmt, 2, a.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_double(stmt, 3, Days(Text(j, "m_dtStart")));
                sqlite3_bind_double(stmt, 4, Days(Text(j, "m_dtEnd")));
            }
            sqlite3_step(stmt);
            // A statement has to be reset before it can be bound again. Reset keeps the old
            // bindings, but each branch binds all its parameters anew for every row.
            sqlite3_reset(stmt);
        }
        // Finalized before the close, because sqlite3_close refuses while a prepared statement is
        // still open.
        sqlite3_finalize(stmt);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        state.PauseTiming();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

// Keeps each run's time per iteration, so that main can print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Only plain iteration runs are kept, not aggregates such as a mean. The accumulated time
        // is in seconds over all iterations, hence the division; a later run of the same name
        // replaces the earlier value.
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                g_seconds[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
        // Handing the runs on keeps the usual console table.
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

BENCHMARK(ImportLines)->Arg(60'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->Iterations(1);
// The second argument becomes the part of the name after the slash, and the fixed count adds
// "/iterations:5". Main looks the results up by exactly this name, so a change here has to be made
// there too.
BENCHMARK_CAPTURE(Import, phonebook, "phonebook")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(RawInsert, phonebook, "phonebook")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Import, messages, "messages")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(RawInsert, messages, "messages")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Import, organiser, "organiser")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(RawInsert, organiser, "organiser")->Unit(benchmark::kMillisecond)->Iterations(5);

// Written out in place of BENCHMARK_MAIN because the ratios need a reporter of their own and a
// step after the run.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* family : {"phonebook", "messages", "organiser"}) {
        const auto agent = g_seconds.find(std::string("Import/") + family + "/iterations:5");
        const auto floor = g_seconds.find(std::string("RawInsert/") + family + "/iterations:5");
        // A family is passed over when either of its benchmarks did not run, as with a filter on
        // the command line; the last test keeps a zero out of the division.
        if (agent == g_seconds.end() || floor == g_seconds.end() || floor->second <= 0) continue;
        // Seconds are printed as milliseconds: 0.5 s against 0.2 s gives 500.0 ms, 200.0 ms and
        // ratio 2.50.
        std::printf("import of %d %s lines: %.1f ms; raw prepared insert of the same lines: %.1f ms; ratio %.2f\n", kLines, family,
                    1e3 * agent->second, 1e3 * floor->second, agent->second / floor->second);
    }
    benchmark::Shutdown();
    return 0;
}
