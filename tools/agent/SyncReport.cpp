#include "SyncReport.h"

#include "AgentApp.h"
#include "ExitCodes.h"

#include <cstdio>

namespace agent {

namespace {

std::string Shown(const std::string& value) { return value.empty() ? "\"\"" : value; }

}  // namespace

std::string ChangeLine(const zdz::SyncChange& c) {
    static const char* const kActions[] = {"create", "update", "delete"};
    std::string line = std::string("→ ") + (c.to == zdz::SyncSide::Handset ? "handset" : "pc") + "  " +
                       kActions[static_cast<int>(c.action)] + "  " + Shown(c.name);
    for (std::size_t i = 0; i < c.fields.size(); ++i)
        line += (i ? "; " : ": ") + c.fields[i].field + " " + Shown(c.fields[i].before) + " → " + Shown(c.fields[i].after);
    return line;
}

void ApplySyncOptions(const Options& o, std::optional<zdz::SyncSide>& prefer, bool& dryRun) {
    dryRun = o.dryRun;
    if (o.prefer == "handset") prefer = zdz::SyncSide::Handset;
    if (o.prefer == "pc") prefer = zdz::SyncSide::Pc;
}

std::function<void(const zdz::SyncChange&)> PrintAsMade(int& made) {
    return [&made](const zdz::SyncChange& c) {
        std::printf("%s\n", ChangeLine(c).c_str());
        std::fflush(stdout);
        ++made;
    };
}

int ReportSync(const zdz::SyncOutcome& sync, const std::string& what, bool dryRun, int made, bool lossy) {
    if (dryRun) {
        for (const zdz::SyncChange& c : sync.changes) std::printf("%s\n", ChangeLine(c).c_str());
        made = static_cast<int>(sync.changes.size());
    }
    for (const zdz::SyncChange& c : sync.changes)
        if (!dryRun && !c.done && !c.failure.empty())
            std::fprintf(stderr, "zeduduza-agent: not done: %s (%s)\n", ChangeLine(c).c_str(), c.failure.c_str());
    // Both versions, field by field: name, field, handset value, PC value.
    for (const zdz::SyncConflict& c : sync.conflicts)
        for (const zdz::SyncField& f : c.fields)
            std::printf("conflict  %s (%s): %s: handset %s, PC %s\n", Shown(c.name).c_str(), c.what.c_str(), f.field.c_str(),
                        Shown(f.before).c_str(), Shown(f.after).c_str());
    for (const std::string& r : sync.refused) std::fprintf(stderr, "zeduduza-agent: %s\n", r.c_str());
    if (sync.error && sync.changes.empty() && sync.conflicts.empty()) {
        std::fprintf(stderr, "zeduduza-agent: %s\n", sync.error.cause.c_str());
        return ExitOf(sync.error);
    }
    const int conflicts = static_cast<int>(sync.conflicts.size());
    std::printf("%s %s: %d change%s%s, %d conflict%s, %d pair%s of equal entries made%s\n", dryRun ? "dry run of the sync of" : "synced",
                what.c_str(), made, made == 1 ? "" : "s", dryRun ? " planned" : "", conflicts, conflicts == 1 ? "" : "s", sync.paired,
                sync.paired == 1 ? "" : "s", dryRun ? "; nothing changed" : "");
    if (conflicts)
        std::fprintf(stderr, "zeduduza-agent: %d conflict%s left as they are: settle them with --prefer handset|pc, or make both sides equal\n",
                     conflicts, conflicts == 1 ? "" : "s");
    if (sync.error) {
        std::fprintf(stderr, "zeduduza-agent: %s\n", sync.error.cause.c_str());
        return ExitOf(sync.error);
    }
    if (!sync.refused.empty()) return kExitRefused;
    return conflicts || lossy ? kExitNotKept : kExitDone;
}

}  // namespace agent
