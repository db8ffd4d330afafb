// The organiser agent's handset tasks: LOAD, WRITE, MODIFY, DELETE, DELETEALL, and the deletes
// of the PC table, over the library's workflows; this file reads the command line, prints what
// they did and gives the exit code. list and import come from the family's codec
// (OrganiserFamily.cpp).

#include "AgentApp.h"
#include "ExitCodes.h"
#include "Organiser.h"
#include "Stop.h"
#include "SyncReport.h"

#include "app/Losses.h"
#include "framework/CString.h"
#include "organiser/CalendarFile.h"
#include "organiser/OrganiserSync.h"
#include "organiser/OrganiserWorkflows.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace agent {

namespace {

using zdz::org::KindInfo;
using zdz::OrganiserWorkflows;

// Says the failure on standard error; its exit code.
int Say(const zdz::Error& error, zdz::Report& report = Printed()) {
    // An empty error prints nothing but still goes through ExitOf, so a caller can end with this
    // call whether its work succeeded or failed.
    if (error) report.Err("zeduduza-agent: " + error.cause + "\n");
    return ExitOf(error);
}

// The kinds a task works on: the one --kind names, or all four.
std::vector<const KindInfo*> ChosenKinds(const Options& o) {
    std::vector<const KindInfo*> kinds;
    // The order is that of AllKinds, whatever the options say. A word that matches no kind leaves
    // the list empty.
    for (const KindInfo* k : OrganiserWorkflows::AllKinds())
        if (o.kind.empty() || o.kind == k->word) kinds.push_back(k);
    return kinds;
}

// Zero takes the plural, as in "0 items".
const char* Plural(int n, const char* one, const char* many) { return n == 1 ? one : many; }

// Nothing is printed until the workflow has returned, and a load that ends in an error prints its
// cause and none of the per-kind counts.
int Load(AgentApp& app) {
    AgentObserver told(app);
    OrganiserWorkflows workflows(app.Organiser(), told);
    const zdz::OrgLoad load = StopsAs([&] { return workflows.Load(ChosenKinds(app.GetOptions())); }, [] { return LoadStopped({}); });
    if (load.error) return Say(load.error);
    for (const zdz::OrgScan& scan : load.kinds) {
        const int n = static_cast<int>(scan.items.size());
        // Anniversaries arrive in the same scan as the other items, so only their class tells them
        // apart. They are part of n, not added to it: five items of which two are anniversaries
        // print 5 first, then "(2 anniversaries)".
        const int anniversaries = static_cast<int>(std::count_if(scan.items.begin(), scan.items.end(),
                                                                 [](const COrgItem& i) { return i.Class() == ORG_ANNIVERSARY; }));
        std::printf("loaded %d %s", n, scan.kind->Items(n));
        if (anniversaries) std::printf(" (%d %s)", anniversaries, Plural(anniversaries, "anniversary", "anniversaries"));
        std::printf(" of %d slots\n", scan.slots);
    }
    return kExitDone;
}

// The workflow does the writing and calls back into this function for its items. The callbacks
// hold lossy and tally by reference, so both must outlive the Write call.
int WriteAll(AgentApp& app) {
    AgentObserver told(app);
    OrganiserWorkflows workflows(app.Organiser(), told);
    const Options& o = app.GetOptions();
    bool lossy = false;
    WriteTally tally;
    zdz::OrgWriteOptions options;
    options.takes = tally.Taking(o);
    options.stored = [&app, &lossy, &tally](const COrgItem& given, const COrgItem& stored) {
        tally.Recorded(given.Index());
        // The |= makes ReportLosses run for every stored item. With || the first loss would
        // short-circuit the call, and the losses of later items would go unreported.
        lossy |= zdz::ReportLosses(app.Words(), given.m_strText, zdz::OrgLosses(given, stored));
    };
    const zdz::OrgWrite write = StopsAs([&] { return workflows.Write(options); },
                                        [&] { return tally.Stop("item", "items", "the handset", "organiser write"); });
    // When nothing was tried there is no count to give, only the cause. Once something was tried
    // the counts come first, and the error is looked at after them.
    if (!write.tried) return Say(write.error);
    std::printf("wrote %d %s", write.written, Plural(write.written, "item", "items"));
    if (write.skipped) std::printf(", %d not written", write.skipped);
    std::printf("\n");
    // These items did reach the handset, so they are reported apart from the counts, on standard
    // error. Their presence alone does not alter the exit code chosen below.
    if (!write.lost.empty()) {
        std::fprintf(stderr, "zeduduza-agent: the mirror could not record %zu %s the handset now holds (%s):", write.lost.size(),
                     Plural(static_cast<int>(write.lost.size()), "item", "items"), write.lostCause.c_str());
        for (const std::string& l : write.lost) std::fprintf(stderr, " %s;", l.c_str());
        std::fputs(" a LOAD of the organiser will bring the mirror up to date\n", stderr);
    }
    // An error outranks losses: a run with both returns the error's code, not kExitNotKept.
    if (write.error) return ExitOf(write.error);
    return lossy ? kExitNotKept : kExitDone;  // done, with losses
}

// The first line of FILE ("-": standard input) that is not blank.
std::optional<std::string> FirstLine(const std::string& input) {
    // There are three outcomes: nullopt when the file cannot be opened, the line itself, or an
    // empty string when the input holds only blanks. Modify sends the empty string to the JSON
    // parser, which rejects it, so blank input ends as a line that is not JSON.
    std::ifstream file;
    if (input != "-") {
        file.open(input);
        if (!file) return std::nullopt;
    }
    std::istream& in = input == "-" ? std::cin : file;
    // getline strips only the newline, so a blank line from a CRLF file still holds '\r' and must
    // count as blank. A returned line may keep its trailing '\r', which JSON accepts as
    // whitespace.
    for (std::string line; std::getline(in, line);)
        if (line.find_first_not_of(" \t\r") != std::string::npos) return line;
    return std::string();
}

// The input is read, parsed and checked before the workflow is built, so a bad line ends the task
// with no Modify call. The slot and kind handed over are the command line's.
int Modify(AgentApp& app, const KindInfo& k, int slot) {
    const Options& o = app.GetOptions();
    const auto line = FirstLine(o.input);
    if (!line) {
        std::fprintf(stderr, "zeduduza-agent: cannot open %s\n", o.input.c_str());
        return kExitFailed;
    }
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(*line);
    } catch (const nlohmann::json::exception&) {  // a syntax error, or a number that overflows
        std::fputs("zeduduza-agent: the item to write is not a JSON line as list prints it\n", stderr);
        return kExitNotKept;
    }
    // This check has to come before OrgItemFromJson, which discards the problem text and returns
    // whatever it had read. A line without m_eClass, for instance, would come back as a new
    // record's values.
    if (const std::string why = CheckOrgItemJson(j); !why.empty()) {
        std::fprintf(stderr, "zeduduza-agent: the item to write cannot be taken: %s\n", why.c_str());
        return kExitNotKept;
    }
    AgentObserver told(app);
    OrganiserWorkflows workflows(app.Organiser(), told);
    const zdz::OrgChange change = workflows.Modify(k, slot, OrgItemFromJson(j));
    // The change and the error are looked at separately: a result carrying both prints the
    // modified line and still returns the error's code.
    if (change.changed) std::printf("modified slot %d of %s\n", slot, k.place);
    return Say(change.error);
}

int DeleteOne(AgentApp& app, const KindInfo& k, int slot) {
    AgentObserver told(app);
    OrganiserWorkflows workflows(app.Organiser(), told);
    const zdz::OrgChange change = workflows.Delete(k, slot);
    if (change.changed) std::printf("deleted slot %d of %s\n", slot, k.place);
    return Say(change.error);
}

int DeleteAll(AgentApp& app) {
    AgentObserver told(app);
    OrganiserWorkflows workflows(app.Organiser(), told);
    const zdz::OrgDeleteAll all = workflows.DeleteAll(ChosenKinds(app.GetOptions()));
    // The counts are printed before the error is considered, so whatever the result lists as
    // deleted is shown even when the task failed.
    for (const auto& [kind, deleted] : all.deleted) std::printf("deleted %d %s\n", deleted, kind->Items(deleted));
    return Say(all.error);
}

int DeleteFromPc(AgentApp& app, const Options& o) {
    // The test is whether an index was given, not its value, so --index 0 passes.
    if (!o.all && !o.index) {
        app.Words().Err("zeduduza-agent: DELETE from the PC table needs --index N (with --kind K) or --all\n");
        return kExitUsage;
    }
    AgentObserver told(app);
    OrganiserWorkflows workflows(app.Organiser(), told);
    // With --all the index is dropped: --all --index 3 passes nullopt, just as --all alone does.
    const zdz::OrgPcDelete pc =
        workflows.DeleteFromPc(o.all ? std::nullopt : o.index, zdz::org::KindNamed(o.kind.c_str()));
    // This must precede the general error test, which would also catch a missing item but without
    // the hint and with the code ExitOf gives.
    if (pc.error.fault == zdz::Fault::Missing) {
        app.Words().Err("zeduduza-agent: " + pc.error.cause + " (see 'list --table pc')\n");
        return kExitRefused;
    }
    if (pc.error) return Say(pc.error, app.Words());
    app.Words().Out("deleted " + std::to_string(pc.deleted) + " " + Plural(pc.deleted, "item", "items") + " from the PC table\n");
    return kExitDone;
}

// Each kind on its own, in the table's order; the worst exit of them (a failure, then a
// refusal, then what was not kept). A kind that could not even be read stops the rest.
int Sync(AgentApp& app) {
    AgentObserver told(app);
    const Options& o = app.GetOptions();
    // Exit codes are compared by rank, not by number, and any code not named here ranks as a
    // failure. Kinds ending in not kept, refused and done give refused.
    const auto rank = [](int code) { return code == kExitDone ? 0 : code == kExitNotKept ? 1 : code == kExitRefused ? 2 : 3; };
    int worst = kExitDone;
    std::set<std::string> unreadable;
    for (const KindInfo* kind : ChosenKinds(o)) {
        zdz::OrgSyncOptions options;
        ApplySyncOptions(o, options.prefer, options.take, options.dryRun);
        options.folder = o.with;
        options.files = &zdz::CalendarFiles();
        // Both are declared inside the loop, so one kind's losses do not colour the next kind's
        // report.
        int made = 0;
        bool lossy = false;
        options.made = PrintAsMade(made);
        options.stored = [&app, &lossy](const COrgItem& given, const COrgItem& stored) {
            lossy |= zdz::ReportLosses(app.Words(), given.m_strText, zdz::OrgLosses(given, stored));
        };
        // The result is not const because its refused list is trimmed next: the set outlives the
        // loop, and inserting a text it already holds returns false, which removes the repeat.
        zdz::OrgSync sync = zdz::OrganiserSync(app.Organiser(), told).Run(*kind, options);
        // Every kind reads the whole folder: a file it cannot read is named once.
        std::erase_if(sync.refused, [&unreadable](const std::string& r) { return r.starts_with("cannot read ") && !unreadable.insert(r).second; });
        // The optional callback gets the result after that trimming and before the report is
        // printed.
        if (o.synced) o.synced(kind->place, sync);
        const int code = ReportSync(sync, kind->place, o.dryRun, made, lossy);
        if (rank(code) > rank(worst)) worst = code;
        // An error with neither changes nor conflicts is taken as a kind that could not be read.
        // The test follows the ranking, so that kind's code still counts; an error that came with
        // changes lets the next kind run.
        if (sync.error && sync.changes.empty() && sync.conflicts.empty()) break;
    }
    return worst;
}

}  // namespace

namespace {

const KindInfo* KindOf(const Options& o) { return o.kind.empty() ? nullptr : zdz::org::KindNamed(o.kind.c_str()); }

}  // namespace

// The command line was checked before start-up: the operation and memory are ones the family
// registered, and a delete has its --index or --all.
int OrganiserLoad(AgentApp& app) {
    return Load(app);
}

int OrganiserWrite(AgentApp& app) {
    return WriteAll(app);
}

int OrganiserModify(AgentApp& app) {
    const Options& o = app.GetOptions();
    const KindInfo* kind = KindOf(o);
    return kind && o.index ? Modify(app, *kind, *o.index) : kExitUsage;
}

int OrganiserDelete(AgentApp& app) {
    const Options& o = app.GetOptions();
    // The PC table is handled before a kind is required, since --all there works without --kind.
    if (app.m_eTarget == TARGET_PC) return DeleteFromPc(app, o);
    const KindInfo* kind = KindOf(o);
    return kind && o.index ? DeleteOne(app, *kind, *o.index) : kExitUsage;
}

int OrganiserDeleteAll(AgentApp& app) {
    return DeleteAll(app);
}

int OrganiserSync(AgentApp& app) {
    return Sync(app);
}

}  // namespace agent
