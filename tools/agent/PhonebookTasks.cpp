// The phonebook agent's handset tasks: LOAD, WRITE, DELETE, DELETEALL, and the deletes of
// the PC table, each the library's workflow with its results printed.

#include "AgentApp.h"
#include "ExitCodes.h"
#include "Phonebook.h"
#include "Stop.h"
#include "SyncReport.h"

#include "app/Losses.h"
#include "framework/CString.h"
#include "record/Limits.h"
#include "record/Printable.h"
#include "phonebook/PhonebookSync.h"
#include "phonebook/PhonebookWorkflows.h"

#include <cstdio>
#include <string>
#include <vector>

namespace agent {

namespace {

void Told(const zdz::Error& error, zdz::Report& report = Printed()) { report.Err("zeduduza-agent: " + error.cause + "\n"); }

int Load(AgentApp& app, ETargetType target) {
    AgentObserver observer(app);
    zdz::PhonebookWorkflows workflows(app.Phonebook(), observer);
    std::vector<std::string> loaded;
    for (const ETargetType t : {TARGET_ME, TARGET_SM}) {
        if (target != t && target != TARGET_ALL) continue;
        const zdz::PboLoad load = StopsAs([&] { return workflows.Load(t, app.GetOptions().fullScan); },
                                          [&loaded] { return LoadStopped(loaded); });
        if (load.error) {
            Told(load.error);
            return ExitOf(load.error);
        }
        const int found = static_cast<int>(load.scan.contacts.size());
        std::printf("loaded %d contact%s from the %s (%d locations)\n", found, found == 1 ? "" : "s", load.memory.name,
                    load.memory.Locations());
        loaded.push_back(std::string("the ") + load.memory.name);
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
    WriteTally tally;
    zdz::PboWriteOptions options;
    options.skipDuplicates = o.skipDuplicates;
    options.takes = tally.Taking(o);
    options.stored = [&](const CPboItem& given, const CPboItem& stored) {
        tally.Recorded(given.m_nIndex);
        lossy += zdz::ReportLosses(app.Words(), given.m_strName, zdz::ContactLosses(given, stored, sim, typed));
    };
    const zdz::PboWrite w = StopsAs([&] { return workflows.Write(target, options); }, [&] {
        return tally.Stop("contact", "contacts", std::string("the ") + workflows.Memory(target).name,
                          std::string("phonebook write --mem ") + (sim ? "sm" : "me"), true);
    });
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
    // An error that comes with refused or unfollowed still has a count worth printing, so only
    // other errors stop here. In the partial case the count comes first, then the cause.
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
        Told(result.error, app.Words());
        return ExitOf(result.error);
    }
    if (o.all) app.Words().Out("deleted " + std::to_string(result.deleted) + (result.deleted == 1 ? " entry" : " entries") + " of the PC table\n");
    else app.Words().Out("deleted entry " + std::to_string(*o.index) + " from the PC table\n");
    return kExitDone;
}

int Sync(AgentApp& app, ETargetType target) {
    AgentObserver observer(app);
    const Options& o = app.GetOptions();
    const bool sim = target == TARGET_SM;
    const bool typed = !sim && zdz::IsLongRecordModel(CurrentPhone().GetModel());
    zdz::PboSyncOptions options;
    ApplySyncOptions(o, options.prefer, options.take, options.dryRun);
    options.newTo = o.newTo;
    options.folder = o.with;
    int made = 0, lossy = 0;
    options.made = PrintAsMade(made);
    options.stored = [&](const CPboItem& given, const CPboItem& stored) {
        lossy += zdz::ReportLosses(app.Words(), given.m_strName, zdz::ContactLosses(given, stored, sim, typed));
    };
    const zdz::PboSync sync = StopsAs([&] { return zdz::PhonebookSync(app.Phonebook(), observer).Run(target, options); },
                                      [&made] {
                                          return Stopped{std::to_string(made) + " change" + (made == 1 ? "" : "s") +
                                                             " made and kept, each shown above",
                                                         "the next phonebook sync completes it"};
                                      });
    if (o.synced) o.synced(std::string("the ") + sync.memory.name, sync);
    return ReportSync(sync, std::string("the ") + sync.memory.name, o.dryRun, made, lossy > 0);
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
    // PC rows branch off first because DeleteOne takes a single index and does not look at o.all.
    if (app.m_eTarget == TARGET_PC) return DeleteFromPc(app, o);
    return DeleteOne(app, app.m_eTarget, o.index.value_or(0));
}

int PhonebookDeleteAll(AgentApp& app) {
    return DeleteAll(app, app.m_eTarget);
}

}  // namespace agent
