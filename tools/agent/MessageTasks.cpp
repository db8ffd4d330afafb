// The messages agent's handset tasks: LOAD, WRITE, SEND, DELETE, DELETEALL, the deletes of the
// PC table, and the archive (sync). The workflows are the library's; here are their options from the command line,
// what they did in words, and the exit codes.

#include "AgentApp.h"
#include "ExitCodes.h"
#include "Messages.h"
#include "Stop.h"
#include "SyncReport.h"

#include "app/Losses.h"
#include "messages/MessagesSync.h"
#include "messages/MessagesWorkflows.h"
#include "settings/Settings.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace agent {

namespace {

int Said(const zdz::Error& error, const char* more = "", zdz::Report& report = Printed()) {
    report.Err("zeduduza-agent: " + error.cause + more + "\n");
    return ExitOf(error);
}

// The field losses of each message read back, said as they come; lossy set when there were any.
auto LossReport(const AgentApp& app, bool& lossy) {
    return [&report = app.Words(), &lossy](const CSmsItem& given, const CSmsItem& kept) {
        CString name;
        name.Format(L"message %d", given.Index());
        lossy = zdz::ReportLosses(report, name, zdz::MessageLosses(given, kept)) || lossy;
    };
}

int Load(AgentApp& app, ETargetType target) {
    std::vector<MsgClass> boxes = zdz::AllSmsBoxes();
    if (app.m_eSmsBox != SMSBOX_OTHER && app.m_strCmdLine.Find(L"/TSMS:") >= 0)
        boxes = {static_cast<MsgClass>(app.m_eSmsBox)};
    std::vector<ETargetType> memories;
    if (target == TARGET_ME || target == TARGET_ALL) memories.push_back(TARGET_ME);
    if (target == TARGET_SM || target == TARGET_ALL) memories.push_back(TARGET_SM);
    AgentObserver told(app);
    zdz::MessagesWorkflows workflows(app.Messages(), told);
    std::vector<std::string> loaded;
    for (const ETargetType memory : memories) {
        const zdz::SmsLoad load = StopsAs([&] { return workflows.Load(memory, boxes); }, [&loaded] { return LoadStopped(loaded); });
        if (load.error) return Said(load.error);
        const std::size_t n = load.loaded.front().messages.size();
        std::printf("loaded %zu message%s from the %s\n", n, n == 1 ? "" : "s", load.loaded.front().memory.name);
        loaded.push_back(std::string("the ") + load.loaded.front().memory.name);
    }
    if (app.m_bSmsTooLong) std::puts("warning: some texts or numbers were longer than the table keeps (255 characters) and were cut");
    return kExitDone;
}

int Write(AgentApp& app, ETargetType target) {
    if (target == TARGET_SM) {
        std::fputs("zeduduza-agent: the SIM keeps no drafts: WRITE goes to the handset memory (--mem ME)\n", stderr);
        return kExitRefused;
    }
    const Options& o = app.GetOptions();
    bool lossy = false;
    WriteTally tally;
    zdz::SmsWriteOptions options;
    options.takes = tally.Taking(o);
    options.stored = [&tally, report = LossReport(app, lossy)](const CSmsItem& given, const CSmsItem& kept) {
        tally.Recorded(given.Index());
        report(given, kept);
    };
    AgentObserver told(app);
    const zdz::SmsWrite w = StopsAs([&] { return zdz::MessagesWorkflows(app.Messages(), told).Write(options); },
                                    [&] { return tally.Stop("message", "messages", "the drafts of the handset memory", "messages write --mem me"); });
    if (!w.finished) return Said(w.error);
    std::printf("wrote %d message%s to the drafts of the %s", w.written, w.written == 1 ? "" : "s", w.memory.name);
    if (w.refused) std::printf(", %d not written", w.refused);
    std::printf("\n");
    if (w.error.fault == zdz::Fault::Full) return Said(w.error);
    if (w.unrecorded) return kExitFailed;  // said as it happened
    if (w.refused) return kExitRefused;
    return lossy ? kExitNotKept : kExitDone;  // done, with losses
}

// Reads a whole decimal number within low to high. Unset or empty text gives the fallback
// silently; anything else unusable gives it with a warning. "250ms" stops at 'm', so *end is not
// zero; a number too large for long comes back as the largest long and fails the range test.
long Setting(const char* name, long fallback, long low, long high) {
    const std::string text = settings::GetOr(name, "");
    if (text.empty()) return fallback;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (*end || value < low || value > high) {
        std::fprintf(stderr, "zeduduza-agent: warning: %s=%s is not a number from %ld to %ld; using %ld\n", name, text.c_str(),
                     low, high, fallback);
        return fallback;
    }
    return value;
}

int Send(AgentApp& app, ETargetType target) {
    const Options& o = app.GetOptions();
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    bool lossy = false;
    zdz::SmsSendOptions options;
    options.pollInterval = std::chrono::milliseconds(Setting("ZEDUDUZA_SEND_POLL_MS", 250, 1, 10000));
    options.timeLimit = std::chrono::seconds(Setting("ZEDUDUZA_SEND_TIMEOUT_S", 60, 1, 3600));
    // A stop during the sending stops it on the handset rather than leaving it running.
    options.stopRequested = [] { return StopRequested(); };
    options.stopping = [terminal] { std::fputs(terminal ? "\rstopping...          \n" : "stopping\n", stderr); };
    options.reported = [terminal, told = o.sendStates, last = std::optional<ESendingStatus>()](int turn, ESendingStatus state) mutable {
        const char spinner[] = "|/-\\";
        if (terminal) std::fprintf(stderr, "\r%c %-12s", spinner[turn % 4], zdz::SendingStateName(state));
        if (told && state != last) told(zdz::SendingStateName(state));
        last = state;
    };
    options.settled = [terminal] {
        if (terminal) std::fputs("\n", stderr);
    };
    options.stored = LossReport(app, lossy);
    const ETargetType memory = target == TARGET_SM ? TARGET_SM : TARGET_ME;
    AgentObserver told(app);
    zdz::MessagesWorkflows workflows(app.Messages(), told);
    zdz::SmsSend s;
    // Once the handset has taken the message the stop waits for the sending's end, so a stop
    // that reaches the workflow came before the message went.
    const auto notSent = [] { return Stopped{"nothing sent", "send it again"}; };
    StopsAs([&] {
        if (o.index) {
            s = workflows.Send(memory, *o.index, options);
            return;
        }
        CSmsItem item;
        for (std::size_t k = 0; k < o.to.size() && k < 10; ++k) item.m_strRecipient[k] = FromUtf8(o.to[k]);
        item.m_strText = FromUtf8(*o.text);
        item.m_dtTime = COleDateTime::GetCurrentTime();
        s = workflows.Send(memory, item, options);
    }, notSent);
    // The sending stopped on the handset at the person's request: that stop is theirs.
    if (!s.sent && StopRequested() && s.state == SENDING_STOPPED)
        StopHere("the handset stopped the sending; the message is not in the mirror's sent box", "send it again to send it");
    if (!s.sent) {
        const char* more = s.timedOut ? " (ZEDUDUZA_SEND_TIMEOUT_S)" : s.error.fault == zdz::Fault::Missing ? " (see 'list --table pc')" : "";
        return Said(s.error, more);
    }
    std::printf("sent the message to %d destination%s from the %s\n", s.destinations, s.destinations == 1 ? "" : "s", s.memory.name);
    if (s.unrecorded) return kExitFailed;  // said as it happened
    return lossy ? kExitNotKept : kExitDone;
}

// The box of a handset delete: drafts or sent; received messages stay on the handset.
std::optional<MsgClass> DeletableBox(const AgentApp& app) {
    // A delete has no default box: it must be named on the command line, whatever m_eSmsBox holds.
    if (app.m_strCmdLine.Find(L"/TSMS:") < 0 || app.m_eSmsBox == SMSBOX_OTHER) {
        std::fputs("zeduduza-agent: name the box to delete from: --box DRAFTS or OUTBOX (/TSMS:)\n", stderr);
        return std::nullopt;
    }
    if (app.m_eSmsBox == SMSBOX_INBOX) {
        std::fputs("zeduduza-agent: the handset cannot delete received messages (the INBOX); only DRAFTS and OUTBOX\n", stderr);
        return std::nullopt;
    }
    return static_cast<MsgClass>(app.m_eSmsBox);
}

int DeleteOne(AgentApp& app, ETargetType target, int index) {
    const auto box = DeletableBox(app);
    if (!box) return kExitRefused;
    const zdz::SmsMemory m = zdz::SmsMemoryOf(target);
    AgentObserver told(app);
    const zdz::SmsDelete d = zdz::MessagesWorkflows(app.Messages(), told).Delete(target, *box, index);
    if (d.deleted) {
        std::printf("deleted message %d of the %s box of the %s\n", index, zdz::SmsBoxName(*box), m.name);
        // The handset's copy is gone either way; stale only changes the exit code.
        return d.stale ? kExitFailed : kExitDone;  // a mirror that could not follow was said as it happened
    }
    if (d.error.fault == zdz::Fault::Missing) return Said(d.error, " (LOAD it first, or see 'list')");
    if (d.error.fault == zdz::Fault::Table) return Said(d.error);
    // Printed for its cause only: the returned code is dropped, and the refusal below follows with
    // kExitRefused.
    if (!d.selected) Said(d.error);
    std::fprintf(stderr, "zeduduza-agent: the handset refused to delete message %d of the %s box of the %s\n", index,
                 zdz::SmsBoxName(*box), m.name);
    return kExitRefused;
}

int DeleteAll(AgentApp& app, ETargetType target) {
    const auto box = DeletableBox(app);
    if (!box) return kExitRefused;
    AgentObserver told(app);
    const zdz::SmsDeleteAll r = zdz::MessagesWorkflows(app.Messages(), told).DeleteAll(target, *box);
    if (!r.finished) return Said(r.error);
    std::printf("deleted %d message%s of the %s box of the %s\n", r.deleted, r.deleted == 1 ? "" : "s", zdz::SmsBoxName(*box),
                r.memory.name);
    // Tested before refused, so when both are set the exit code is kExitFailed and the refusal's
    // cause is not printed.
    if (r.stale) return kExitFailed;  // said as it happened
    if (r.refused) return Said(r.error);
    return kExitDone;
}

// The PC table's messages need no handset exchange.
int DeleteFromPc(AgentApp& app, const Options& o) {
    AgentObserver told(app);
    const zdz::SmsPcDelete r =
        zdz::MessagesWorkflows(app.Messages(), told).DeleteFromPc(o.all ? std::nullopt : std::optional<int>(*o.index));
    if (r.error) return Said(r.error, r.error.fault == zdz::Fault::Missing ? " (see 'list --table pc')" : "", app.Words());
    if (o.all) app.Words().Out("deleted " + std::to_string(r.deleted) + " message" + (r.deleted == 1 ? "" : "s") + " of the PC table\n");
    else app.Words().Out("deleted message " + std::to_string(*o.index) + " of the PC table\n");
    return kExitDone;
}

}  // namespace

namespace {

// A message operation without a memory works on the handset's.
ETargetType Target(const AgentApp& app) { return app.m_eTarget == TARGET_NONE ? TARGET_ME : app.m_eTarget; }

// Each memory on its own, the handset's first; the worst exit of them. A memory that could not
// even be read stops the rest.
int Sync(AgentApp& app, ETargetType target) {
    AgentObserver told(app);
    const Options& o = app.GetOptions();
    const auto rank = [](int code) { return code == kExitDone ? 0 : code == kExitNotKept ? 1 : code == kExitRefused ? 2 : 3; };
    int worst = kExitDone;
    for (const ETargetType memory : {TARGET_ME, TARGET_SM}) {
        if (target != memory && target != TARGET_ALL) continue;
        zdz::SmsSyncOptions options;
        options.folder = o.with;
        int made = 0;
        bool lossy = false;
        options.made = PrintAsMade(made);
        options.stored = LossReport(app, lossy);
        const zdz::SmsSync sync = zdz::MessagesSync(app.Messages(), told).Run(memory, options);
        if (o.synced) o.synced(std::string("the ") + sync.memory.name, sync);
        const int code = ReportSync(sync, std::string("the ") + sync.memory.name, false, made, lossy, true, sync.keptDeleted);
        if (rank(code) > rank(worst)) worst = code;
        if (sync.error && sync.changes.empty()) break;
    }
    return worst;
}

}  // namespace

// The command line was checked before start-up: the operation and memory are ones the family
// registered, and a delete has its --index or --all.
int MessagesLoad(AgentApp& app) {
    return Load(app, Target(app));
}

int MessagesWrite(AgentApp& app) {
    return Write(app, Target(app));
}

int MessagesSend(AgentApp& app) {
    return Send(app, Target(app));
}

int MessagesDelete(AgentApp& app) {
    const Options& o = app.GetOptions();
    // Decided before DeleteOne, which asks for a box and goes to a handset memory; Target would
    // pass TARGET_PC through unchanged.
    if (app.m_eTarget == TARGET_PC) return DeleteFromPc(app, o);
    return DeleteOne(app, Target(app), o.index.value_or(0));
}

int MessagesDeleteAll(AgentApp& app) {
    return DeleteAll(app, Target(app));
}

int MessagesSync(AgentApp& app) {
    return Sync(app, Target(app));
}

}  // namespace agent
