// The messages agent's handset tasks: LOAD, WRITE, SEND, DELETE, DELETEALL, and the deletes of
// the PC table.

#include "AgentApp.h"
#include "Losses.h"
#include "Messages.h"

#include "record/TargetScope.h"
#include "messages/SmsWire.h"
#include "rowset/Transaction.h"
#include "settings/Settings.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace agent {

namespace {

// One message memory of the handset, as the tasks address it.
struct Memory {
    ETargetType target;
    MobileStorage storage;
    const char* name;
    int capacity;
};

Memory MemoryOf(ETargetType target) {
    if (target == TARGET_SM) return {TARGET_SM, STORAGE_SM, "SIM", zdz::sms::kCapacitySM};
    return {TARGET_ME, STORAGE_ME, "handset memory", zdz::sms::kCapacityME};
}

// The boxes, their names and where the memory answer counts each.
struct Box {
    MsgClass cls;
    const char* name;
    int infoSlot;
};
constexpr Box kBoxes[] = {{MSGCLASS_INBOX, "received", zdz::sms::kInfoReceived},
                          {MSGCLASS_DRAFTS, "drafts", zdz::sms::kInfoDrafts},
                          {MSGCLASS_OUTBOX, "sent", zdz::sms::kInfoSent}};

const Box& BoxOf(MsgClass cls) {
    for (const Box& b : kBoxes)
        if (b.cls == cls) return b;
    return kBoxes[0];
}

// The sending states by the handset's numbers.
const char* StateName(ESendingStatus state) {
    switch (state) {
    case SENDING_UNKNOWN: return "unknown";
    case SENDING_IDLE: return "nothing sent";
    case SENDING_BUSY: return "sending";
    case SENDING_SENT: return "sent";
    case SENDING_FAILED: return "failed";
    case SENDING_STOPPED: return "stopped";
    }
    return "unknown";
}

std::string Failure(zdz::ReadOutcome outcome, const std::string& what) {
    if (outcome == zdz::ReadOutcome::Refused) return "the handset refused " + what;
    return std::string("the handset gave ") + zdz::Describe(outcome) + " to " + what;
}

// Every row of a table, read as the mapping reads it; nullopt (and said) when it cannot be read.
std::optional<std::vector<CSmsItem>> Rows(CBaseApp& app, MsgMdb::CSms& table) {
    return ReadRows<CSmsItem>(table, &table == &app.m_PCSms ? "PC" : "mirror",
                              [&app](MsgMdb::CSms& t, CSmsItem& item) { app.ReadSmsFromDB(t, item); });
}

// Selects the memory for the commands that follow (m_eTarget set); false, and said, when the
// handset refuses: every later command would address the other memory.
bool Selected(AgentApp& app, const Memory& m) {
    app.SelectMemory();
    if (app.m_eLastRead == zdz::ReadOutcome::Entry) return true;
    std::fprintf(stderr, "zeduduza-agent: %s; nothing was done on it\n",
                 Failure(app.m_eLastRead, std::string("the selection of the ") + m.name +
                                              (m.target == TARGET_SM ? " (AT#PSMEM=1)" : " (AT#PSMEM=0)")).c_str());
    return false;
}

// The message memory's counts, the memory selected first; nullopt (and said) when unreadable.
std::optional<SSmsInfo> Counts(AgentApp& app, const Memory& m) {
    const zdz::TargetScope scope(app, m.target);
    if (!Selected(app, m)) return std::nullopt;
    SSmsInfo info{};
    app.ReadSmsInfo(info);
    if (app.m_eLastRead != zdz::ReadOutcome::Entry) {
        std::fprintf(stderr, "zeduduza-agent: %s\n",
                     Failure(app.m_eLastRead, std::string("the message counts of the ") + m.name + " (AT#PSSEL?)").c_str());
        return std::nullopt;
    }
    return info;
}

// What a LOAD read from the boxes of one memory, before anything was written to the mirror.
struct Scan {
    std::vector<CSmsItem> messages;
    std::string failure;
};

Scan ReadBoxes(AgentApp& app, const Memory& m, const std::vector<MsgClass>& boxes, const SSmsInfo& counts) {
    Scan scan;
    const zdz::TargetScope scope(app, m.target);
    long total = 0;
    for (const MsgClass cls : boxes) total += std::clamp(counts.nSlot[BoxOf(cls).infoSlot], 0, m.capacity);
    app.SendRange(total);
    long done = 0;
    for (const MsgClass cls : boxes) {
        const int held = std::clamp(counts.nSlot[BoxOf(cls).infoSlot], 0, m.capacity);
        int found = 0;
        // From position 0 up until the box gave all it holds, never past the memory's capacity.
        for (int index = 0; found < held && index < m.capacity; ++index) {
            CSmsItem item;
            item.SetClass(cls);
            item.SetIndex(index);
            item.SetStorage(m.storage);
            app.ReadSms(item);
            switch (app.m_eLastRead) {
            case zdz::ReadOutcome::Entry: break;
            case zdz::ReadOutcome::Empty:
            case zdz::ReadOutcome::EmptyByError: continue;
            case zdz::ReadOutcome::Refused:
            case zdz::ReadOutcome::Unreadable:
            case zdz::ReadOutcome::Truncated:
                scan.failure = Failure(app.m_eLastRead, "the read of message " + std::to_string(index) + " of the " +
                                                            BoxOf(cls).name + " box of the " + m.name);
                app.SendComplete();
                return scan;
            }
            scan.messages.push_back(item);
            ++found;
            app.SendStep(++done);
        }
        // The handset's own count decides: a box that gave fewer than it holds hid some.
        if (found < held) {
            scan.failure = "the " + std::string(BoxOf(cls).name) + " box of the " + m.name + " says it holds " +
                           std::to_string(held) + " messages, but gave " + std::to_string(found);
            app.SendComplete();
            return scan;
        }
    }
    app.SendStep(total);
    app.SendComplete();
    return scan;
}

bool Listed(const std::vector<MsgClass>& boxes, MsgClass cls) { return std::find(boxes.begin(), boxes.end(), cls) != boxes.end(); }

// Replaces the mirror's rows of those boxes of the memory, in one short transaction.
bool ReplaceMirror(AgentApp& app, const Memory& m, const std::vector<MsgClass>& boxes, const std::vector<CSmsItem>& messages) {
    auto& mirror = app.m_PhoneSms;
    rowset::Transaction transaction(mirror.GetRowset());
    if (!transaction.IsActive()) {
        std::fprintf(stderr, "zeduduza-agent: cannot update the mirror: %s\n", transaction.LastError().c_str());
        return false;
    }
    HRESULT hr = mirror.MoveFirst();
    for (; hr == S_OK; hr = mirror.MoveNext()) {
        CSmsItem key;
        key.m_dwKey = static_cast<std::uint32_t>(mirror.m_SmsKey);
        if (key.Storage() == m.storage && Listed(boxes, key.Class()) && mirror.Delete() != S_OK) break;
    }
    bool ok = !FAILED(hr);
    for (const CSmsItem& item : messages) {
        if (!ok) break;
        app.WriteSmsToDB(item, mirror);
        ok = mirror.GetRowset().LastChange() == S_OK;  // a row not taken: the whole rewrite rolls back
    }
    if (!ok || transaction.Commit() != S_OK) {
        std::fprintf(stderr, "zeduduza-agent: cannot update the mirror: %s\n",
                     ok ? transaction.LastError().c_str() : mirror.GetRowset().LastError().c_str());

        return false;
    }
    return true;
}

// Reads the boxes, then replaces their mirror rows; nothing changes when they cannot be read whole.
// code: the exit code when it failed (3 the handset, 1 the table).
std::optional<std::vector<CSmsItem>> LoadMemory(AgentApp& app, const Memory& m, const std::vector<MsgClass>& boxes, int& code) {
    code = 3;
    const auto counts = Counts(app, m);
    if (!counts) return std::nullopt;
    Scan scan = ReadBoxes(app, m, boxes, *counts);
    if (!scan.failure.empty()) {
        std::fprintf(stderr, "zeduduza-agent: %s; the mirror of the %s is left as it was\n", scan.failure.c_str(), m.name);
        return std::nullopt;
    }
    code = 1;
    if (!ReplaceMirror(app, m, boxes, scan.messages)) return std::nullopt;
    code = 0;
    return scan.messages;
}

std::vector<MsgClass> AllBoxes() { return {MSGCLASS_INBOX, MSGCLASS_DRAFTS, MSGCLASS_OUTBOX}; }

int Load(AgentApp& app, ETargetType target) {
    std::vector<MsgClass> boxes = AllBoxes();
    if (app.m_eSmsBox != SMSBOX_OTHER && app.m_strCmdLine.Find(L"/TSMS:") >= 0)
        boxes = {static_cast<MsgClass>(app.m_eSmsBox)};
    std::vector<Memory> memories;
    if (target == TARGET_ME || target == TARGET_ALL) memories.push_back(MemoryOf(TARGET_ME));
    if (target == TARGET_SM || target == TARGET_ALL) memories.push_back(MemoryOf(TARGET_SM));
    for (const auto& m : memories) {
        int code = 0;
        const auto messages = LoadMemory(app, m, boxes, code);
        if (!messages) return code;
        std::printf("loaded %zu message%s from the %s\n", messages->size(), messages->size() == 1 ? "" : "s", m.name);
    }
    if (app.m_bSmsTooLong) std::puts("warning: some texts or numbers were longer than the table keeps (255 characters) and were cut");
    return 0;
}

// The handset's copy at index 0 of a box (what it filed, with its own time), for the mirror.
// lossy: set when the copy lacks something the message was given (said, each on its line).
CSmsItem Filed(AgentApp& app, const Memory& m, MsgClass cls, const CSmsItem& sent, bool& lossy) {
    const zdz::TargetScope scope(app, m.target);
    CSmsItem copy;
    copy.SetClass(cls);
    copy.SetStorage(m.storage);
    // The handset's read reply ends a stored text at its first quote: a copy cut there is the
    // copy a LOAD gives, and the mirror keeps what a LOAD gives.
    const auto same = [&sent](const CString& text) {
        const std::wstring& full = sent.m_strText.str();
        return text == sent.m_strText ||
               (full.size() > static_cast<std::size_t>(text.GetLength()) && full.compare(0, text.str().size(), text.str()) == 0 &&
                full[text.str().size()] == L'"');
    };
    if (app.ReadSms(copy) && same(copy.m_strText)) {
        if (copy.m_strText != sent.m_strText)
            std::fputs("\nzeduduza-agent: warning: the handset reads a stored text back only up to its first quote; the mirror shows it so\n", stderr);
        CSmsItem compared = copy;
        compared.m_strText = sent.m_strText;  // its cut at a quote is said above
        CString name;
        name.Format(L"message %d", sent.Index());
        lossy = ReportLosses(name, MessageLosses(sent, compared));
        return copy;
    }
    std::fprintf(stderr, "\nzeduduza-agent: warning: the handset's copy could not be read back; the mirror keeps the message as sent (LOAD to see the handset's)\n");
    CSmsItem fallback = sent;
    fallback.SetClass(cls);
    return fallback;
}

// Files a message the handset has just taken in the mirror: index 0 of its box. False, and
// said, when the mirror could not take it: the exit is then a table's.
bool Mirror(AgentApp& app, const Memory& m, CSmsItem item) {
    const zdz::TargetScope scope(app, m.target);
    const int added = app.AddSMStoDB(app.m_PhoneSms, item, item.Class());
    if (added == 1) return true;
    if (added == 0) {
        std::fprintf(stderr, "\nzeduduza-agent: warning: the mirror holds a full memory already; LOAD the %s to bring it up to date\n", m.name);
        return true;
    }
    std::fprintf(stderr, "\nzeduduza-agent: the mirror could not record the message at index 0 of the %s box of the %s (%s); a LOAD of the %s will bring it up to date\n",
                 BoxOf(item.Class()).name, m.name, app.m_PhoneSms.GetRowset().LastError().c_str(), m.name);
    return false;
}

int Write(AgentApp& app, ETargetType target) {
    if (target == TARGET_SM) {
        std::fputs("zeduduza-agent: the SIM keeps no drafts: WRITE goes to the handset memory (--mem ME)\n", stderr);
        return 3;
    }
    const Memory m = MemoryOf(TARGET_ME);
    // The mirror must hold the handset's numbering before each draft moves it on.
    int code = 0;
    if (!LoadMemory(app, m, AllBoxes(), code)) return code;
    const auto pc = Rows(app, app.m_PCSms);
    if (!pc) return 1;
    std::vector<CSmsItem> drafts = *pc;
    std::erase_if(drafts, [&app](const CSmsItem& d) { return !app.GetOptions().Takes(d.Index()); });
    int written = 0, refused = 0;
    bool full = false, lost = false, lossy = false;
    app.SendRange(static_cast<long>(drafts.size()));
    for (std::size_t i = 0; i < drafts.size(); ++i) {
        app.SendStep(static_cast<long>(i));
        CSmsItem item = drafts[i];
        const int pcIndex = item.Index();
        item.m_strText = zdz::sms::TextForWire(item.m_strText);
        if (const char* field = zdz::sms::UntravellableField(item)) {
            std::fprintf(stderr, "\nzeduduza-agent: message %d not written: its %s would shift the command's fields (a number with a comma, quote or line end; a text with a quote before a comma or at its end)\n",
                         pcIndex, field);
            ++refused;
            continue;
        }
        const auto counts = Counts(app, m);
        if (!counts) return 3;
        const int held = counts->nSlot[zdz::sms::kInfoReceived] + counts->nSlot[zdz::sms::kInfoDrafts] +
                         counts->nSlot[zdz::sms::kInfoSent];
        if (held >= m.capacity) {
            full = true;
            break;
        }
        const zdz::TargetScope scope(app, m.target);
        if (!app.WriteSms(item)) {
            if (app.m_eLastChange == zdz::ChangeAnswer::Unknown)
                std::fprintf(stderr, "\nzeduduza-agent: the handset gave no clear answer to message %d; LOAD the %s to see whether it took it\n",
                             pcIndex, m.name);
            else
                std::fprintf(stderr, "\nzeduduza-agent: the handset refused message %d\n", pcIndex);
            ++refused;
            if (app.m_eLastChange == zdz::ChangeAnswer::Unknown) break;  // the numbering is no longer known
            continue;
        }
        ++written;
        bool losses = false;
        const CSmsItem copy = Filed(app, m, MSGCLASS_DRAFTS, item, losses);
        lossy = lossy || losses;
        if (!Mirror(app, m, copy)) {
            lost = true;
            break;
        }
    }
    app.SendStep(static_cast<long>(drafts.size()));
    app.SendComplete();
    std::printf("wrote %d message%s to the drafts of the %s", written, written == 1 ? "" : "s", m.name);
    if (refused) std::printf(", %d not written", refused);
    std::printf("\n");
    if (full) {
        const std::size_t left = drafts.size() - static_cast<std::size_t>(written + refused);
        std::fprintf(stderr, "zeduduza-agent: the %s is full (%d messages); %zu message%s not written\n", m.name, m.capacity,
                     left, left == 1 ? "" : "s");
        return 3;
    }
    if (lost) return 1;
    if (refused) return 3;
    return lossy ? 4 : 0;  // done, with losses
}

volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) { g_interrupted = 1; }

// Ctrl-C during a sending: noted, so that the sending is stopped rather than left running.
class InterruptScope {
public:
    InterruptScope() {
        g_interrupted = 0;
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &m_old);
    }
    ~InterruptScope() { sigaction(SIGINT, &m_old, nullptr); }
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

private:
    struct sigaction m_old {};
};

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
    const Memory m = MemoryOf(target == TARGET_SM ? TARGET_SM : TARGET_ME);
    const Options& o = app.GetOptions();
    CSmsItem item;
    if (o.index) {
        bool found = false;
        const auto pc = Rows(app, app.m_PCSms);
        if (!pc) return 1;
        for (const CSmsItem& row : *pc)
            if (row.Index() == *o.index) {
                item = row;
                found = true;
                break;
            }
        if (!found) {
            std::fprintf(stderr, "zeduduza-agent: the PC table holds no message %d (see 'list --table pc')\n", *o.index);
            return 3;
        }
    } else {
        for (std::size_t k = 0; k < o.to.size() && k < 10; ++k) item.m_strRecipient[k] = FromUtf8(o.to[k]);
        item.m_strText = FromUtf8(*o.text);
        item.m_dtTime = COleDateTime::GetCurrentTime();
    }
    item.SetClass(MSGCLASS_OUTBOX);
    item.m_strText = zdz::sms::TextForWire(item.m_strText);
    if (const char* field = zdz::sms::UntravellableField(item)) {
        std::fprintf(stderr, "zeduduza-agent: not sent: the message's %s would shift the command's fields (a number with a comma, quote or line end; a text with a quote before a comma or at its end)\n",
                     field);
        return 3;
    }
    // The mirror must hold the handset's numbering before the sent copy moves it on.
    int code = 0;
    if (!LoadMemory(app, m, AllBoxes(), code)) return code;
    const long pollMs = Setting("ZEDUDUZA_SEND_POLL_MS", 250, 1, 10000);
    const long limitMs = Setting("ZEDUDUZA_SEND_TIMEOUT_S", 60, 1, 3600) * 1000;
    const zdz::TargetScope scope(app, m.target);
    if (!Selected(app, m)) return 3;
    int first = 0, second = 0;
    const InterruptScope interrupts;
    if (!app.SendSms(item, first, second)) {
        std::fprintf(stderr, app.m_eLastChange == zdz::ChangeAnswer::Unknown
                                 ? "zeduduza-agent: the handset gave no clear answer to the send; LOAD to see whether it sent the message\n"
                                 : "zeduduza-agent: the handset refused to send the message\n");
        return 3;
    }
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    const char spinner[] = "|/-\\";
    bool stopping = false;
    ESendingStatus state = SENDING_BUSY;
    const auto start = std::chrono::steady_clock::now();
    for (int turn = 0;; ++turn) {
        if (g_interrupted && !stopping) {
            stopping = true;
            app.StopSendingSMS();
            std::fputs(terminal ? "\rstopping...          \n" : "stopping\n", stderr);
        }
        state = app.ReadSendInfo();
        if (terminal) std::fprintf(stderr, "\r%c %-12s", spinner[turn % 4], StateName(state));
        if (state == SENDING_SENT || state == SENDING_FAILED || state == SENDING_STOPPED || state == SENDING_IDLE) break;
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(limitMs)) {
            if (terminal) std::fputs("\n", stderr);
            std::fprintf(stderr, "zeduduza-agent: the handset still reports \"%s\" after %ld s (ZEDUDUZA_SEND_TIMEOUT_S)\n",
                         StateName(state), limitMs / 1000);
            return 3;
        }
        // The handset is asked again after a pause: it reports its state only when asked.
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    if (terminal) std::fputs("\n", stderr);
    if (state != SENDING_SENT) {
        std::fprintf(stderr, "zeduduza-agent: the message was not sent: %s\n", StateName(state));
        return 3;
    }
    bool lossy = false;
    const bool recorded = Mirror(app, m, Filed(app, m, MSGCLASS_OUTBOX, item, lossy));
    int to = 0;
    for (const CString& r : item.m_strRecipient) to += !r.IsEmpty();
    std::printf("sent the message to %d destination%s from the %s\n", to, to == 1 ? "" : "s", m.name);
    if (!recorded) return 1;
    return lossy ? 4 : 0;
}

// The box of a handset delete: drafts or sent; received messages stay on the handset.
std::optional<MsgClass> DeletableBox(const AgentApp& app) {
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

// Deletes on the handset, then the mirror row; the mirror's numbering then follows the
// handset's, whose box closes the gap.
// mirrored: false, and said, when the mirror could not follow a delete the handset made.
bool DeleteOnHandset(AgentApp& app, const Memory& m, CSmsItem item, bool& mirrored) {
    mirrored = true;
    if (!app.DeleteSms(item)) {
        if (app.m_eLastRead != zdz::ReadOutcome::Entry)
            std::fprintf(stderr, "zeduduza-agent: %s; nothing deleted\n",
                         Failure(app.m_eLastRead, std::string("the selection of the ") + m.name).c_str());
        return false;
    }
    auto& mirror = app.m_PhoneSms;
    app.DeleteSMSFromDB(item, mirror, 0);
    bool ok = mirror.GetRowset().LastChange() == S_OK;
    if (ok) {
        const zdz::TargetScope scope(app, m.target);
        app.ReOrderingSMSDB(mirror, item.Class(), 1);  // in a transaction of its own
        ok = mirror.GetRowset().LastChange() == S_OK;
    }
    if (!ok) {
        mirrored = false;
        std::fprintf(stderr, "\nzeduduza-agent: the handset deleted message %d of the %s box of the %s, but the mirror could not follow (%s); a LOAD of the %s will bring it up to date\n",
                     item.Index(), BoxOf(item.Class()).name, m.name, mirror.GetRowset().LastError().c_str(), m.name);
    }
    return true;
}

int DeleteOne(AgentApp& app, ETargetType target, int index) {
    const auto box = DeletableBox(app);
    if (!box) return 3;
    const Memory m = MemoryOf(target);
    const auto mirror = Rows(app, app.m_PhoneSms);
    if (!mirror) return 1;
    for (const CSmsItem& item : *mirror) {
        if (item.Class() != *box || item.Index() != index || item.Storage() != m.storage || item.StorageUnset()) continue;
        bool mirrored = true;
        if (!DeleteOnHandset(app, m, item, mirrored)) {
            std::fprintf(stderr, "zeduduza-agent: the handset refused to delete message %d of the %s box of the %s\n", index,
                         BoxOf(*box).name, m.name);
            return 3;
        }
        std::printf("deleted message %d of the %s box of the %s\n", index, BoxOf(*box).name, m.name);
        return mirrored ? 0 : 1;
    }
    std::fprintf(stderr, "zeduduza-agent: the mirror holds no message %d in the %s box of the %s (LOAD it first, or see 'list')\n",
                 index, BoxOf(*box).name, m.name);
    return 3;
}

int DeleteAll(AgentApp& app, ETargetType target) {
    const auto box = DeletableBox(app);
    if (!box) return 3;
    const Memory m = MemoryOf(target);
    int code = 0;
    const auto messages = LoadMemory(app, m, {*box}, code);
    if (!messages) return code;
    // From the highest index down, so that each delete leaves the numbers below it as they are.
    std::vector<CSmsItem> order = *messages;
    std::sort(order.begin(), order.end(), [](const CSmsItem& a, const CSmsItem& b) { return a.Index() > b.Index(); });
    int deleted = 0, refused = 0;
    bool stale = false;  // the mirror missed a delete
    for (const CSmsItem& item : order) {
        bool mirrored = true;
        if (DeleteOnHandset(app, m, item, mirrored)) ++deleted;
        else if (app.m_eLastRead != zdz::ReadOutcome::Entry) return 3;  // the memory is no longer selected
        else ++refused;
        stale = stale || !mirrored;
    }
    std::printf("deleted %d message%s of the %s box of the %s\n", deleted, deleted == 1 ? "" : "s", BoxOf(*box).name, m.name);
    if (stale) return 1;
    if (refused) {
        std::fprintf(stderr, "zeduduza-agent: the handset refused to delete %d; LOAD the %s to see what it holds\n", refused, m.name);
        return 3;
    }
    return 0;
}

// The PC table's messages need no handset exchange; --all empties it in one transaction.
int DeleteFromPc(AgentApp& app, const Options& o) {
    auto& table = app.m_PCSms;
    const auto read = Rows(app, table);
    if (!read) return 1;
    const std::vector<CSmsItem>& rows = *read;
    if (o.all) {
        app.DeleteSMSFromDB(CSmsItem(), table, 1);
        if (table.MoveFirst() != DB_S_ENDOFROWSET) {
            std::fprintf(stderr, "zeduduza-agent: cannot empty the PC table: %s\n", table.GetRowset().LastError().c_str());
            return 1;
        }
        std::printf("deleted %zu message%s of the PC table\n", rows.size(), rows.size() == 1 ? "" : "s");
        return 0;
    }
    for (const CSmsItem& item : rows) {
        if (item.Index() != *o.index) continue;
        app.DeleteSMSFromDB(item, table, 0);
        std::printf("deleted message %d of the PC table\n", *o.index);
        return 0;
    }
    std::fprintf(stderr, "zeduduza-agent: the PC table holds no message %d (see 'list --table pc')\n", *o.index);
    return 3;
}

}  // namespace

// The command line was checked before start-up: the operation and memory are ones the
// messages family registered; a send has its message, a delete its --index or --all.
int RunMessages(AgentApp& app) {
    const Options& o = app.GetOptions();
    const ETargetType target = app.m_eTarget == TARGET_NONE ? TARGET_ME : app.m_eTarget;
    switch (app.m_eOperation) {
    case OP_LOAD: return Load(app, target);
    case OP_WRITE: return Write(app, target);
    case OP_SEND: return Send(app, target);
    case OP_DELETE:
        if (target == TARGET_PC) return DeleteFromPc(app, o);
        if (o.index) return DeleteOne(app, target, *o.index);
        break;
    case OP_DELETEALL: return DeleteAll(app, target);
    case OP_MODIFY:
    case OP_MOVE: break;
    }
    std::fputs("zeduduza-agent: the messages agent does LOAD, WRITE, SEND, DELETE and DELETEALL\n", stderr);
    return 2;
}

}  // namespace agent
