/*
 * Turns a sync's options into the engine's settings and its outcome into terminal lines and an
 * exit code. The callback from PrintAsMade prints and counts changes while the sync runs;
 * ReportSync then takes that count together with the outcome. ChangeLine words a change the same
 * way whether it was made, planned or not done. Changes, conflicts and the summary go to standard
 * output; failures, refusals and the advice on conflicts go to standard error.
 */
#include "SyncReport.h"

#include "AgentApp.h"
#include "ExitCodes.h"

#include <cstdio>

namespace agent {

namespace {

// An empty value prints as a pair of quotes, so that a field being filled or cleared still shows
// both sides of its arrow.
std::string Shown(const std::string& value) { return value.empty() ? "\"\"" : value; }

}  // namespace

std::string ChangeLine(const zdz::SyncChange& c) {
    // Indexed by the action's numeric value: the order here must match the enum's.
    static const char* const kActions[] = {"create", "update", "delete"};
    std::string line = std::string("→ ") + (c.to == zdz::SyncSide::Handset ? "handset" : "pc") + "  " +
                       kActions[static_cast<int>(c.action)] + "  " + Shown(c.name);
    for (std::size_t i = 0; i < c.fields.size(); ++i)
        line += (i ? "; " : ": ") + c.fields[i].field + " " + Shown(c.fields[i].before) + " → " + Shown(c.fields[i].after);
    return line;
}

// Without --prefer, prefer keeps what the caller put in it. Entries are added to take, replacing
// one of the same name.
void ApplySyncOptions(const Options& o, std::optional<zdz::SyncSide>& prefer, std::map<std::string, zdz::SyncSide>& take, bool& dryRun) {
    dryRun = o.dryRun;
    // Any word but "handset" means the PC.
    const auto side = [](const std::string& word) { return word == "handset" ? zdz::SyncSide::Handset : zdz::SyncSide::Pc; };
    if (!o.prefer.empty()) prefer = side(o.prefer);
    for (const auto& [entry, word] : o.take) take[entry] = side(word);
}

// The callback holds a reference to made, so the counter must outlive it.
std::function<void(const zdz::SyncChange&)> PrintAsMade(int& made) {
    return [&made](const zdz::SyncChange& c) {
        std::printf("%s\n", ChangeLine(c).c_str());
        // Output to a pipe or file is buffered: without the flush, a killed run would lose lines
        // for changes already made.
        std::fflush(stdout);
        ++made;
    };
}

int ReportSync(const zdz::SyncOutcome& sync, const std::string& what, bool dryRun, int made, bool lossy, bool archive, int keptDeleted) {
    if (dryRun) {
        for (const zdz::SyncChange& c : sync.changes) std::printf("%s\n", ChangeLine(c).c_str());
        // A dry run made nothing, so the plan's length replaces the caller's count.
        made = static_cast<int>(sync.changes.size());
    }
    // Each change not made; a reason told once for the ones after it that share it.
    std::string told;
    for (const zdz::SyncChange& c : sync.changes) {
        if (dryRun || c.done || c.failure.empty()) continue;
        // Only the reason just before is compared: failures A, A, B, A print A, "the same", B, A.
        std::fprintf(stderr, "zeduduza-agent: not done: %s (%s)\n", ChangeLine(c).c_str(), c.failure == told ? "the same" : c.failure.c_str());
        told = c.failure;
    }
    // Both versions, field by field: name, field, handset value, PC value; a side that deleted
    // the entry reads "deleted".
    for (const zdz::SyncConflict& c : sync.conflicts)
        for (const zdz::SyncField& f : c.fields) {
            // In a conflict, before holds the handset's value and after the PC's, not an old and a
            // new one.
            const std::string handset = c.deleted == zdz::SyncSide::Handset ? "deleted" : Shown(f.before);
            const std::string pc = c.deleted == zdz::SyncSide::Pc ? "deleted" : Shown(f.after);
            std::printf("conflict  %s (%s): %s: handset %s, PC %s\n", Shown(c.name).c_str(), c.what.c_str(), f.field.c_str(),
                        handset.c_str(), pc.c_str());
        }
    for (const std::string& r : sync.refused) std::fprintf(stderr, "zeduduza-agent: %s\n", r.c_str());
    // With neither changes nor conflicts to sum up, the cause stands alone; refused entries have
    // been told by now.
    if (sync.error && sync.changes.empty() && sync.conflicts.empty()) {
        std::fprintf(stderr, "zeduduza-agent: %s\n", sync.error.cause.c_str());
        return ExitOf(sync.error);
    }
    const int conflicts = static_cast<int>(sync.conflicts.size());
    const auto count = [](int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); };
    // A sync that failed part-way says so where a whole one says "synced".
    const std::string lead = sync.error ? "the sync of " + what + " stopped" : "synced " + what;
    if (archive) {
        // Done changes towards the PC are archived messages and the rest of made are drafts: 5
        // made, 3 of them on the PC, gives 2 drafts.
        int archived = 0;
        for (const zdz::SyncChange& c : sync.changes) archived += c.done && c.to == zdz::SyncSide::Pc;
        // A delete on the PC side is not carried to the handset, nor undone: told on every sync.
        const std::string kept =
            keptDeleted ? "; " + count(keptDeleted, "message", "messages") + " deleted on the PC side, not archived again" : "";
        std::printf("%s: %s archived, %s written to the handset%s\n", lead.c_str(), count(archived, "message", "messages").c_str(),
                    count(made - archived, "draft", "drafts").c_str(), kept.c_str());
    } else if (dryRun)
        std::printf("dry run of the sync of %s: it would make %s and %s, and leave %s; nothing changed\n", what.c_str(),
                    count(made, "change", "changes").c_str(), count(sync.paired, "pair of equal entries", "pairs of equal entries").c_str(),
                    count(conflicts, "conflict", "conflicts").c_str());
    else
        std::printf("%s: %s, %s, %s made\n", lead.c_str(), count(made, "change", "changes").c_str(),
                    count(conflicts, "conflict", "conflicts").c_str(), count(sync.paired, "pair of equal entries", "pairs of equal entries").c_str());
    if (conflicts == 1)
        std::fputs("zeduduza-agent: 1 conflict left as it is: settle it with --prefer handset|pc (or --take 'NAME=handset' for one entry), or make both sides equal\n", stderr);
    else if (conflicts)
        std::fprintf(stderr, "zeduduza-agent: %d conflicts left as they are: settle them with --prefer handset|pc (or --take 'NAME=handset' for one entry), or make both sides equal\n",
                     conflicts);
    // An error outranks every other result, and its cause follows the summary of what was done
    // before it.
    if (sync.error) {
        std::fprintf(stderr, "zeduduza-agent: %s\n", sync.error.cause.c_str());
        return ExitOf(sync.error);
    }
    // One refused entry beside two conflicts ends in kExitRefused; conflicts and losses count only
    // when nothing was refused.
    if (!sync.refused.empty()) return kExitRefused;
    return conflicts || lossy ? kExitNotKept : kExitDone;
}

}  // namespace agent
