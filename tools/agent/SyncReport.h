#pragma once
// What a sync task prints, for every family: each change line as it is made ("→ handset
// update  Zoë Adler: number 2 0171555 → 0171556"), the plan of a dry run, the changes not
// done, the conflicts field by field, the entries refused, one summary line, and its exit code.

#include "db/SyncEngine.h"

#include <functional>
#include <map>
#include <string>

namespace agent {

struct Options;

// "→ handset  update  Zoë Adler: number 2 0171555 → 0171556", as the plan and the run print it.
std::string ChangeLine(const zdz::SyncChange& change);

// The engine's options from the command line's --dry-run and --prefer.
void ApplySyncOptions(const Options& o, std::optional<zdz::SyncSide>& prefer, std::map<std::string, zdz::SyncSide>& take, bool& dryRun);

// Prints each change once it is made, at once, so that a sync cut short has said what it did;
// counts them in made.
std::function<void(const zdz::SyncChange&)> PrintAsMade(int& made);

// The rest of one sync of what (its memory or kind, "the SIM", "the to-do list"): made, the
// changes printed as made; lossy, whether the handset did not keep all of an entry it took.
// The exit code.
// archive: the messages' sync, which adds to the PC side and pairs no equal entries;
// keptDeleted: the messages it did not archive again because the PC side deleted them.
int ReportSync(const zdz::SyncOutcome& sync, const std::string& what, bool dryRun, int made, bool lossy, bool archive = false,
               int keptDeleted = 0);

}  // namespace agent
