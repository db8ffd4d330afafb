// The phonebook agent's handset tasks: LOAD, WRITE, DELETE, DELETEALL, and the deletes of
// the PC table, each the library's workflow with its results printed.

#include "AgentApp.h"
#include "ExitCodes.h"
#include "Losses.h"
#include "Phonebook.h"

#include "framework/CString.h"
#include "record/Limits.h"
#include "record/Printable.h"
#include "phonebook/PhonebookSync.h"
#include "phonebook/PhonebookWorkflows.h"

#include <cstdio>
#include <string>

namespace agent {

namespace {

void Told(const zdz::Error& error) { std::fprintf(stderr, "zeduduza-agent: %s\n", error.cause.c_str()); }

int Load(AgentApp& app, ETargetType target) {
    AgentObserver observer(app);
    zdz::PhonebookWorkflows workflows(app.Phonebook(), observer);
    for (const ETargetType t : {TARGET_ME, TARGET_SM}) {
        if (target != t && target != TARGET_ALL) continue;
        const zdz::PboLoad load = workflows.Load(t, app.GetOptions().fullScan);
        if (load.error) {
            Told(load.error);
            return ExitOf(load.error);
        }
        const int found = static_cast<int>(load.scan.contacts.size());
        std::printf("loaded %d contact%s from the %s (%d locations)\n", found, found == 1 ? "" : "s", load.memory.name,
                    load.memory.Locations());
    }
    return kExitDone;
}

// What a WRITE that went to the handset did, printed; the exit code of its error.
int Written(const zdz::PboWrite& w) {
    if (w.settled)
        std::printf("%d contact%s already written by the interrupted write\n", w.settled, w.settled == 1 ? "" : "s");
    std::printf("wrote %d contact%s to the %s", w.written, w.written == 1 ? "" : "s", w.memory.name);
    if (w.skipped) std::printf(", skipped %d already there", w.skipped);
    if (w.refused) std::printf(", %d not written", w.refused);
    std::printf("\n");
    if (w.error.fault == zdz::Fault::Full) {
        std::fprintf(stderr, "zeduduza-agent: the %s is full; %d contact%s not written\n", w.memory.name, w.left,
                     w.left == 1 ? "" : "s");
        return kExitRefused;
    }
    if (!w.lost.empty()) {
        std::fprintf(stderr, "zeduduza-agent: the mirror could not record %zu contact%s the handset now holds (%s):",
                     w.lost.size(), w.lost.size() == 1 ? "" : "s", w.lostCause.c_str());
        for (const CPboItem& c : w.lost) std::fprintf(stderr, " \"%s\" at location %d;", zdz::Printable(c.m_strName).c_str(), c.m_nDialIndex);
        std::fprintf(stderr, " a LOAD of the %s will bring the mirror up to date\n", w.memory.name);
        return kExitFailed;
    }
    if (!w.closed) {
        Told(w.error);
        return kExitRefused;
    }
    return ExitOf(w.error);
}

int Write(AgentApp& app, ETargetType target) {
    AgentObserver observer(app);
    zdz::PhonebookWorkflows workflows(app.Phonebook(), observer);
    const Options& o = app.GetOptions();
    const bool typed = zdz::IsLongRecordModel(CurrentPhone().GetModel());
    const bool sim = target == TARGET_SM;
    int lossy = 0;
    zdz::PboWriteOptions options;
    options.skipDuplicates = o.skipDuplicates;
    options.takes = [&o](int index) { return o.Takes(index); };
    options.stored = [&](const CPboItem& given, const CPboItem& stored) {
        lossy += ReportLosses(given.m_strName, ContactLosses(given, stored, sim, typed));
    };
    const zdz::PboWrite w = workflows.Write(target, options);
    if (!w.sent) {
        Told(w.error);
        return ExitOf(w.error);
    }
    const int code = Written(w);
    if (w.records) {
        Told(w.records);
        return kExitFailed;
    }
    return code != kExitDone ? code : lossy ? kExitNotKept : kExitDone;  // done, with losses
}

int DeleteOne(AgentApp& app, ETargetType target, int index) {
    AgentObserver observer(app);
    zdz::PhonebookWorkflows workflows(app.Phonebook(), observer);
    if (const zdz::Error error = workflows.Delete(target, index)) {
        Told(error);
        return ExitOf(error);
    }
    std::printf("deleted entry %d from the %s\n", index, workflows.Memory(target).name);
    return kExitDone;
}

int DeleteAll(AgentApp& app, ETargetType target) {
    AgentObserver observer(app);
    zdz::PhonebookWorkflows workflows(app.Phonebook(), observer);
    const zdz::PboDeleteAll result = workflows.DeleteAll(target);
    if (result.error && !result.refused && !result.unfollowed) {
        Told(result.error);
        return ExitOf(result.error);
    }
    std::printf("deleted %d contact%s from the %s\n", result.deleted, result.deleted == 1 ? "" : "s", workflows.Memory(target).name);
    if (result.error) Told(result.error);
    return ExitOf(result.error);
}

// The PC table's entries need no handset exchange; every row goes in one transaction.
int DeleteFromPc(AgentApp& app, const Options& o) {
    AgentObserver observer(app);
    zdz::PhonebookWorkflows workflows(app.Phonebook(), observer);
    const zdz::PcDelete result = workflows.DeleteFromPc(o.all ? std::nullopt : o.index);
    if (result.error) {
        Told(result.error);
        return ExitOf(result.error);
    }
    if (o.all) std::printf("deleted %d entr%s of the PC table\n", result.deleted, result.deleted == 1 ? "y" : "ies");
    else std::printf("deleted entry %d from the PC table\n", *o.index);
    return kExitDone;
}

std::string Shown(const std::string& value) { return value.empty() ? "\"\"" : value; }

// "→ handset  update  Zoë Adler: number 2 0171555 → 0171556", as the plan and the run print it.
std::string ChangeLine(const zdz::SyncChange& c) {
    static const char* const kActions[] = {"create", "update", "delete"};
    std::string line = std::string("→ ") + (c.to == zdz::SyncSide::Handset ? "handset" : "pc") + "  " +
                       kActions[static_cast<int>(c.action)] + "  " + Shown(c.name);
    for (std::size_t i = 0; i < c.fields.size(); ++i)
        line += (i ? "; " : ": ") + c.fields[i].field + " " + Shown(c.fields[i].before) + " → " + Shown(c.fields[i].after);
    return line;
}

int Sync(AgentApp& app, ETargetType target) {
    AgentObserver observer(app);
    const Options& o = app.GetOptions();
    const bool sim = target == TARGET_SM;
    const bool typed = !sim && zdz::IsLongRecordModel(CurrentPhone().GetModel());
    zdz::PboSyncOptions options;
    options.dryRun = o.dryRun;
    options.newTo = o.newTo;
    if (o.prefer == "handset") options.prefer = zdz::SyncSide::Handset;
    if (o.prefer == "pc") options.prefer = zdz::SyncSide::Pc;
    // Each change told as it is made, so that a sync cut short has said what it did.
    int made = 0, lossy = 0;
    options.made = [&made](const zdz::SyncChange& c) {
        std::printf("%s\n", ChangeLine(c).c_str());
        std::fflush(stdout);
        ++made;
    };
    options.stored = [&](const CPboItem& given, const CPboItem& stored) {
        lossy += ReportLosses(given.m_strName, ContactLosses(given, stored, sim, typed));
    };
    const zdz::PboSync sync = zdz::PhonebookSync(app.Phonebook(), observer).Run(target, options);
    if (o.dryRun) {
        for (const zdz::SyncChange& c : sync.changes) std::printf("%s\n", ChangeLine(c).c_str());
        made = static_cast<int>(sync.changes.size());
    }
    for (const zdz::SyncChange& c : sync.changes)
        if (!o.dryRun && !c.done && !c.failure.empty())
            std::fprintf(stderr, "zeduduza-agent: not done: %s (%s)\n", ChangeLine(c).c_str(), c.failure.c_str());
    // Both versions, field by field: name, field, handset value, PC value.
    for (const zdz::SyncConflict& c : sync.conflicts)
        for (const zdz::SyncField& f : c.fields)
            std::printf("conflict  %s (%s): %s: handset %s, PC %s\n", Shown(c.name).c_str(), c.what.c_str(), f.field.c_str(),
                        Shown(f.before).c_str(), Shown(f.after).c_str());
    for (const std::string& r : sync.refused) std::fprintf(stderr, "zeduduza-agent: %s\n", r.c_str());
    if (sync.error && sync.changes.empty() && sync.conflicts.empty()) {
        Told(sync.error);
        return ExitOf(sync.error);
    }
    const int conflicts = static_cast<int>(sync.conflicts.size());
    std::printf("%s the %s: %d change%s%s, %d conflict%s, %d pair%s of equal entries made%s\n", o.dryRun ? "dry run of the sync of" : "synced",
                sync.memory.name, made, made == 1 ? "" : "s", o.dryRun ? " planned" : "", conflicts, conflicts == 1 ? "" : "s",
                sync.paired, sync.paired == 1 ? "" : "s", o.dryRun ? "; nothing changed" : "");
    if (conflicts) std::fprintf(stderr, "zeduduza-agent: %d conflict%s left as they are: settle them with --prefer handset|pc, or make both sides equal\n",
                                conflicts, conflicts == 1 ? "" : "s");
    if (sync.error) {
        Told(sync.error);
        return ExitOf(sync.error);
    }
    if (!sync.refused.empty()) return kExitRefused;
    return conflicts || lossy ? kExitNotKept : kExitDone;
}

}  // namespace

int PhonebookSync(AgentApp& app) {
    return Sync(app, app.m_eTarget);
}

// The command line was checked before start-up: the operation and memory are ones the family
// registered, and a delete has its --index or --all.
int PhonebookLoad(AgentApp& app) {
    return Load(app, app.m_eTarget);
}

int PhonebookWrite(AgentApp& app) {
    return Write(app, app.m_eTarget);
}

int PhonebookDelete(AgentApp& app) {
    const Options& o = app.GetOptions();
    if (app.m_eTarget == TARGET_PC) return DeleteFromPc(app, o);
    return DeleteOne(app, app.m_eTarget, o.index.value_or(0));
}

int PhonebookDeleteAll(AgentApp& app) {
    return DeleteAll(app, app.m_eTarget);
}

}  // namespace agent
