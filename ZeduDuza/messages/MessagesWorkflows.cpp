// The messages' workflows over the session: what the handset is asked, in which order, and what
// the mirror and the PC table are made to hold.

#include "messages/MessagesWorkflows.h"

#include "db/PcDelete.h"
#include "db/TableRows.h"
#include "link/Exchange.h"
#include "messages/SmsWire.h"
#include "record/Dialling.h"
#include "record/ReadOutcome.h"
#include "record/TargetScope.h"
#include "rowset/Transaction.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace zdz {

namespace {

// Where the memory answer counts each box.
struct Box {
    MsgClass cls;
    const char* name;
    int infoSlot;
};
constexpr Box kBoxes[] = {{MSGCLASS_INBOX, "received", sms::kInfoReceived},
                          {MSGCLASS_DRAFTS, "drafts", sms::kInfoDrafts},
                          {MSGCLASS_OUTBOX, "sent", sms::kInfoSent}};

// A class without a row of its own gets the inbox's row, so callers need no null check. The
// reference points into the constant table and stays valid.
const Box& BoxOf(MsgClass cls) {
    for (const Box& b : kBoxes)
        if (b.cls == cls) return b;
    return kBoxes[0];
}

// The phrase in what has to read well after both "refused" and "to", as "the read of message 3"
// does.
std::string Failure(ReadOutcome outcome, const std::string& what) {
    if (outcome == ReadOutcome::Refused) return "the handset refused " + what;
    return std::string("the handset gave ") + Describe(outcome) + " to " + what;
}

std::string Plural(std::size_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

}  // namespace

// Whatever is not TARGET_SM gives the handset memory, TARGET_ALL included, so Load splits
// TARGET_ALL into its two memories before it comes here.
SmsMemory SmsMemoryOf(ETargetType target) {
    if (target == TARGET_SM) return {TARGET_SM, STORAGE_SM, "SIM", sms::kCapacitySM};
    return {TARGET_ME, STORAGE_ME, "handset memory", sms::kCapacityME};
}

const char* SmsBoxName(MsgClass cls) { return BoxOf(cls).name; }

std::vector<MsgClass> AllSmsBoxes() { return {MSGCLASS_INBOX, MSGCLASS_DRAFTS, MSGCLASS_OUTBOX}; }

const char* SendingStateName(ESendingStatus state) {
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

// What a LOAD read from the boxes of one memory, before anything was written to the mirror.
struct MessagesWorkflows::Scan {
    // When error is set, this holds only what was read up to the failure; LoadMemory then drops it
    // and leaves the mirror alone.
    std::vector<CSmsItem> messages;
    Error error;
};

MessagesWorkflows::MessagesWorkflows(MessagesSession& session, Observer& observer)
    : m_session(session), m_observer(observer) {}

// The operation is taken from m_operation, so Load, Write, Send, Delete, DeleteAll and
// DeleteFromPc each set it before any step that can fail. An entry of -1 stands for no particular
// message.
Error MessagesWorkflows::Fail(Fault fault, std::string cause, int entry, int sqlite) const {
    Error error;
    error.family = Family::Messages;
    error.operation = m_operation;
    error.entry = entry;
    error.sqliteCode = sqlite;
    error.fault = fault;
    error.cause = std::move(cause);
    return error;
}

// Returns nothing and fills error when the table cannot be read. The table's name in the cause
// comes from comparing addresses: only the session's m_PCSms is called "PC", every other table
// "mirror".
std::optional<std::vector<CSmsItem>> MessagesWorkflows::Rows(MsgMdb::CSms& table, Error& error) {
    TableReadFailure failure;
    auto rows = ReadTableRows<CSmsItem>(table, &table == &m_session.m_PCSms ? "PC" : "mirror",
                                        [this](MsgMdb::CSms& t, CSmsItem& item) { m_session.ReadSmsFromDB(t, item); }, failure);
    if (!rows) error = Fail(Fault::Table, failure.cause, -1, failure.sqliteCode);
    return rows;
}

// Selects the memory for the commands that follow (m_eTarget set); false when the handset
// refuses: every later command would address the other memory. after: what the cause adds.
bool MessagesWorkflows::Selected(const SmsMemory& m, Error& error, const char* after) {
    m_session.SelectMemory();
    const ReadOutcome outcome = m_session.m_app.m_eLastRead;
    if (outcome == ReadOutcome::Entry) return true;
    error = Fail(Fault::Handset, Failure(outcome, std::string("the selection of the ") + m.name +
                                                      (m.target == TARGET_SM ? " (AT#PSMEM=1)" : " (AT#PSMEM=0)")) +
                                     after);
    return false;
}

// The message memory's counts, the memory selected first.
std::optional<SSmsInfo> MessagesWorkflows::Counts(const SmsMemory& m, Error& error) {
    // SelectMemory picks its command from m_eTarget, so the target has to be in place before
    // Selected is called.
    const TargetScope<AppState> scope(m_session.m_app, m.target);
    if (!Selected(m, error, "; nothing was done on it")) return std::nullopt;
    SSmsInfo info{};
    m_session.ReadSmsInfo(info);
    // The outcome of the exchange is judged by m_eLastRead, not by what ReadSmsInfo returns.
    // Without this test a refused query would pass on the zeroes of the fresh info as if the boxes
    // were empty.
    if (m_session.m_app.m_eLastRead != ReadOutcome::Entry) {
        error = Fail(Fault::Handset, Failure(m_session.m_app.m_eLastRead,
                                             std::string("the message counts of the ") + m.name + " (AT#PSSEL?)"));
        return std::nullopt;
    }
    return info;
}

MessagesWorkflows::Scan MessagesWorkflows::ReadBoxes(const SmsMemory& m, const std::vector<MsgClass>& boxes,
                                                     const SSmsInfo& counts) {
    Scan scan;
    const TargetScope<AppState> scope(m_session.m_app, m.target);
    long total = 0;
    for (const MsgClass cls : boxes) total += std::clamp(counts.nSlot[BoxOf(cls).infoSlot], 0, m.capacity);
    m_observer.Range(total);
    long done = 0;
    const auto failed = [&](int index, std::string cause) {
        scan.error = Fail(Fault::Handset, cause + "; the mirror of the " + m.name + " is left as it was", index);
        m_observer.Complete();
    };
    for (const MsgClass cls : boxes) {
        const int held = std::clamp(counts.nSlot[BoxOf(cls).infoSlot], 0, m.capacity);
        int found = 0;
        // From position 0 up until the box gave all it holds, never past the memory's capacity.
        for (int index = 0; found < held && index < m.capacity; ++index) {
            CSmsItem item;
            item.SetClass(cls);
            item.SetIndex(index);
            item.SetStorage(m.storage);
            m_session.ReadSms(item);
            const ReadOutcome outcome = m_session.m_app.m_eLastRead;
            switch (outcome) {
            case ReadOutcome::Entry: break;
            case ReadOutcome::Empty:
            case ReadOutcome::EmptyByError: continue;
            case ReadOutcome::Skipped: ++found; continue;  // one of those the box counts
            case ReadOutcome::Refused:
            case ReadOutcome::Unreadable:
            case ReadOutcome::Truncated:
                failed(index, Failure(outcome, "the read of message " + std::to_string(index) + " of the " +
                                                   BoxOf(cls).name + " box of the " + m.name));
                return scan;
            }
            scan.messages.push_back(item);
            ++found;
            m_observer.Step(++done);
        }
        // The handset's own count decides: a box that gave fewer than it holds hid some.
        if (found < held) {
            failed(-1, "the " + std::string(BoxOf(cls).name) + " box of the " + m.name + " says it holds " +
                           std::to_string(held) + " messages, but gave " + std::to_string(found));
            return scan;
        }
    }
    m_observer.Step(total);
    m_observer.Complete();
    return scan;
}

// Replaces the mirror's rows of those boxes of the memory, in one short transaction.
Error MessagesWorkflows::ReplaceMirror(const SmsMemory& m, const std::vector<MsgClass>& boxes,
                                       const std::vector<CSmsItem>& messages) {
    auto& mirror = m_session.m_PhoneSms;
    rowset::Transaction transaction(mirror.GetRowset());
    if (!transaction.IsActive()) return Fail(Fault::Table, "cannot update the mirror: " + transaction.LastError(), -1, transaction.LastCode());
    std::vector<std::uint32_t> classes;
    for (const MsgClass box : boxes) classes.push_back(static_cast<std::uint32_t>(box));
    bool ok = mirror.DeleteWhere({{"SmsKey", CSmsItem::kStorageShift, CSmsItem::kStorageMask, {static_cast<std::uint32_t>(m.storage)}},
                                  {"SmsKey", CSmsItem::kClassShift, CSmsItem::kClassMask, classes}}) == S_OK;
    for (const CSmsItem& item : messages) {
        if (!ok) break;
        m_session.WriteSmsToDB(item, mirror);
        ok = mirror.GetRowset().LastChange() == S_OK;  // a row not taken: the whole rewrite rolls back
    }
    if (!ok || transaction.Commit() != S_OK)
        return Fail(Fault::Table, "cannot update the mirror: " +
                                      (ok ? transaction.LastError() : mirror.GetRowset().LastError()), -1,
                    ok ? transaction.LastCode() : mirror.GetRowset().LastCode());
    return {};
}

// Reads the boxes, then replaces their mirror rows; nothing changes when they cannot be read whole.
std::optional<std::vector<CSmsItem>> MessagesWorkflows::LoadMemory(const SmsMemory& m, const std::vector<MsgClass>& boxes,
                                                                   Error& error) {
    const auto counts = Counts(m, error);
    if (!counts) return std::nullopt;
    Scan scan = ReadBoxes(m, boxes, *counts);
    if (scan.error) {
        error = std::move(scan.error);
        return std::nullopt;
    }
    // On success this assigns an empty Error, so whatever the caller's error held before is
    // cleared.
    error = ReplaceMirror(m, boxes, scan.messages);
    if (error) return std::nullopt;
    return std::move(scan.messages);
}

// Takes the handset memory before the SIM and stops at the first that fails. Memories already in
// loaded keep their new mirror rows, so the result can carry both loaded messages and an error. A
// target other than these three reads nothing and gives no error.
SmsLoad MessagesWorkflows::Load(ETargetType target, const std::vector<MsgClass>& boxes) {
    m_operation = OP_LOAD;
    SmsLoad load;
    std::vector<SmsMemory> memories;
    if (target == TARGET_ME || target == TARGET_ALL) memories.push_back(SmsMemoryOf(TARGET_ME));
    if (target == TARGET_SM || target == TARGET_ALL) memories.push_back(SmsMemoryOf(TARGET_SM));
    for (const SmsMemory& m : memories) {
        auto messages = LoadMemory(m, boxes, load.error);
        if (!messages) break;
        load.loaded.push_back({m, std::move(*messages)});
    }
    return load;
}

// The handset's copy at index 0 of a box (what it filed, with its own time), for the mirror.
CSmsItem MessagesWorkflows::Filed(const SmsMemory& m, MsgClass cls, const CSmsItem& sent,
                                  const std::function<void(const CSmsItem&, const CSmsItem&)>& stored) {
    const TargetScope<AppState> scope(m_session.m_app, m.target);
    CSmsItem copy;
    copy.SetClass(cls);
    copy.SetStorage(m.storage);
    // The handset's read reply ends a stored text at its first quote: a copy cut there is the
    // copy a LOAD gives, and the mirror keeps what a LOAD gives.
    const auto same = [&sent](const CString& text) {
        // Accepts the text as sent, or its beginning if the next character sent was a quote. For
        // the text say "hi", the four characters up to the quote are accepted, but say without its
        // space is not, as a space follows it. The length test comes first, so that the index
        // below it stays inside the text.
        const std::wstring& full = sent.m_strText.str();
        return text == sent.m_strText ||
               (full.size() > static_cast<std::size_t>(text.GetLength()) && full.compare(0, text.str().size(), text.str()) == 0 &&
                full[text.str().size()] == L'"');
    };
    // A successful read is not enough: the text has to match too, or some other message found at
    // that position would be filed in the mirror as this one.
    if (m_session.ReadSms(copy) && same(copy.m_strText)) {
        if (copy.m_strText != sent.m_strText)
            m_observer.Warning("warning: the handset reads a stored text back only up to its first quote; the mirror shows it so");
        // The callback gets the full text, so a comparison shows only differences in the other
        // fields. What is returned is copy, with the text as the handset read it back.
        CSmsItem compared = copy;
        compared.m_strText = sent.m_strText;  // its cut at a quote is told above
        if (stored) stored(sent, compared);
        return copy;
    }
    m_observer.Warning("warning: the handset's copy could not be read back; the mirror keeps the message as sent (LOAD to see the handset's)");
    // Everything stays as sent except the class, which Mirror uses to choose the box.
    CSmsItem fallback = sent;
    fallback.SetClass(cls);
    return fallback;
}

// Files a message the handset has just taken in the mirror: index 0 of its box. False when the
// mirror could not take it (told, and error says so).
bool MessagesWorkflows::Mirror(const SmsMemory& m, CSmsItem item, Error& error) {
    const TargetScope<AppState> scope(m_session.m_app, m.target);
    // Both 1 and 0 end in true: a full mirror earns a warning, and Write goes on with its next
    // draft. Only a refused change counts as a failure, and Write then stops, because the mirror
    // no longer follows the handset's numbering.
    const int added = m_session.AddSMStoDB(m_session.m_PhoneSms, item, item.Class());
    if (added == 1) return true;
    if (added == 0) {
        m_observer.Warning(std::string("warning: the mirror holds a full memory already; LOAD the ") + m.name +
                           " to bring it up to date");
        return true;
    }
    error = Fail(Fault::Table, std::string("the mirror could not record the message at index 0 of the ") +
                                   BoxOf(item.Class()).name + " box of the " + m.name + " (" +
                                   m_session.m_PhoneSms.GetRowset().LastError() + "); a LOAD of the " + m.name +
                                   " will bring it up to date",
                 0, m_session.m_PhoneSms.GetRowset().LastCode());
    m_observer.Warning(error.cause);
    return false;
}

SmsWrite MessagesWorkflows::Write(const SmsWriteOptions& options) {
    m_operation = OP_WRITE;
    SmsWrite result;
    const SmsMemory m = SmsMemoryOf(TARGET_ME);
    result.memory = m;
    // The mirror must hold the handset's numbering before each draft moves it on.
    if (!LoadMemory(m, AllSmsBoxes(), result.error)) return result;
    const auto pc = options.messages ? options.messages : Rows(m_session.m_PCSms, result.error);
    if (!pc) return result;
    std::vector<CSmsItem> drafts = *pc;
    if (options.takes) std::erase_if(drafts, [&options](const CSmsItem& d) { return !options.takes(d.Index()); });
    m_observer.Range(static_cast<long>(drafts.size()));
    for (std::size_t i = 0; i < drafts.size(); ++i) {
        m_observer.Step(static_cast<long>(i));
        CSmsItem item = drafts[i];
        const int pcIndex = item.Index();
        item.m_strText = sms::TextForWire(item.m_strText);
        if (const char* field = sms::UntravellableField(item)) {
            m_observer.Warning("message " + std::to_string(pcIndex) + " not written: its " + field +
                               " would shift the command's fields (a number holds only " + std::string(kDiallingCharacters) + "; a text holds no quote before a comma nor at its end)");
            ++result.refused;
            continue;
        }
        const auto counts = Counts(m, result.error);
        if (!counts) return result;
        const int held = counts->nSlot[sms::kInfoReceived] + counts->nSlot[sms::kInfoDrafts] + counts->nSlot[sms::kInfoSent];
        if (held >= m.capacity) {
            result.left = static_cast<int>(drafts.size()) - (result.written + result.refused);
            result.error = Fail(Fault::Full, std::string("the ") + m.name + " is full (" + std::to_string(m.capacity) +
                                                 " messages); " + Plural(static_cast<std::size_t>(result.left), "message") +
                                                 " not written",
                                pcIndex);
            break;
        }
        if (options.writing && !options.writing(pcIndex, item)) {
            ++result.refused;
            continue;
        }
        const TargetScope<AppState> scope(m_session.m_app, m.target);
        if (!m_session.WriteSms(item)) {
            ++result.refused;
            if (m_session.m_app.m_eLastChange == ChangeAnswer::Unknown) {
                result.error = Fail(Fault::Unknown, "the handset gave no clear answer to message " + std::to_string(pcIndex) +
                                                        "; LOAD the " + m.name + " to see whether it took it",
                                    pcIndex);
                m_observer.Warning(result.error.cause);
                break;  // the numbering is no longer known
            }
            m_observer.Warning("the handset refused message " + std::to_string(pcIndex));
            continue;
        }
        ++result.written;
        const StopHold hold;  // a stop waits for the copy read back into the mirror
        const CSmsItem copy = Filed(m, MSGCLASS_DRAFTS, item, options.stored);
        if (!Mirror(m, copy, result.error)) {
            result.error.entry = pcIndex;
            result.unrecorded = true;
            break;
        }
    }
    m_observer.Step(static_cast<long>(drafts.size()));
    m_observer.Complete();
    result.finished = true;
    return result;
}

SmsSend MessagesWorkflows::Send(ETargetType target, int pcIndex, const SmsSendOptions& options) {
    m_operation = OP_SEND;
    SmsSend result;
    result.memory = SmsMemoryOf(target);
    const auto pc = Rows(m_session.m_PCSms, result.error);
    if (!pc) return result;
    for (const CSmsItem& row : *pc)
        if (row.Index() == pcIndex) return Send(target, row, options);
    result.error = Fail(Fault::Missing, "the PC table holds no message " + std::to_string(pcIndex), pcIndex);
    return result;
}

SmsSend MessagesWorkflows::Send(ETargetType target, CSmsItem item, const SmsSendOptions& options) {
    m_operation = OP_SEND;
    SmsSend result;
    const SmsMemory m = SmsMemoryOf(target);
    result.memory = m;
    item.SetClass(MSGCLASS_OUTBOX);
    item.m_strText = sms::TextForWire(item.m_strText);
    if (const char* field = sms::UntravellableField(item)) {
        result.error = Fail(Fault::Handset, std::string("not sent: the message's ") + field +
                                                " would shift the command's fields (a number holds only " + std::string(kDiallingCharacters) + "; a text holds no quote before a comma nor at its end)");
        return result;
    }
    // The mirror must hold the handset's numbering before the sent copy moves it on.
    if (!LoadMemory(m, AllSmsBoxes(), result.error)) return result;
    const TargetScope<AppState> scope(m_session.m_app, m.target);
    if (!Selected(m, result.error, "; nothing was done on it")) return result;
    int first = 0, second = 0;
    if (options.sending) options.sending();
    if (!m_session.SendSms(item, first, second)) {
        result.error = m_session.m_app.m_eLastChange == ChangeAnswer::Unknown
                           ? Fail(Fault::Unknown, "the handset gave no clear answer to the send; LOAD to see whether it sent the message")
                           : Fail(Fault::Handset, "the handset refused to send the message");
        return result;
    }
    // A sending under way is stopped on the handset (stopRequested), not left running: the
    // person's stop waits until the handset says how it ended and a sent copy is filed.
    const StopHold hold;
    bool stopping = false;
    ESendingStatus state = SENDING_BUSY;
    const auto start = std::chrono::steady_clock::now();
    for (int turn = 0;; ++turn) {
        if (!stopping && options.stopRequested && options.stopRequested()) {
            stopping = true;
            m_session.StopSendingSMS();
            if (options.stopping) options.stopping();
        }
        state = m_session.ReadSendInfo();
        if (options.reported) options.reported(turn, state);
        if (state == SENDING_SENT || state == SENDING_FAILED || state == SENDING_STOPPED || state == SENDING_IDLE) break;
        if (std::chrono::steady_clock::now() - start > options.timeLimit) {
            if (options.settled) options.settled();
            result.state = state;
            result.timedOut = true;
            result.error = Fail(Fault::Handset, std::string("the handset still reports \"") + SendingStateName(state) +
                                                    "\" after " +
                                                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(options.timeLimit).count()) +
                                                    " s");
            return result;
        }
        // The handset is asked again after a pause: it reports its state only when asked.
        std::this_thread::sleep_for(options.pollInterval);
    }
    if (options.settled) options.settled();
    result.state = state;
    if (state != SENDING_SENT) {
        result.error = Fail(Fault::Handset, std::string("the message was not sent: ") + SendingStateName(state));
        return result;
    }
    result.sent = true;
    result.unrecorded = !Mirror(m, Filed(m, MSGCLASS_OUTBOX, item, options.stored), result.error);
    for (const CString& r : item.m_strRecipient) result.destinations += !r.IsEmpty();
    return result;
}

// Deletes on the handset, then the mirror row; the mirror's numbering then follows the
// handset's, whose box closes the gap.
SmsDelete MessagesWorkflows::DeleteOnHandset(const SmsMemory& m, const CSmsItem& item) {
    SmsDelete result;
    CSmsItem asked = item;
    if (!m_session.DeleteSms(asked)) {
        const ReadOutcome outcome = m_session.m_app.m_eLastRead;
        // m_eLastRead tells the two failures apart: Entry means that the selection went through
        // and the delete itself was refused. DeleteAll depends on this, going on after a refused
        // delete but stopping when the memory was not selected.
        result.selected = outcome == ReadOutcome::Entry;
        result.error = result.selected
                           ? Fail(Fault::Handset, "the handset refused to delete message " + std::to_string(item.Index()) +
                                                      " of the " + BoxOf(item.Class()).name + " box of the " + m.name,
                                  item.Index())
                           : Fail(Fault::Handset, Failure(outcome, std::string("the selection of the ") + m.name) + "; nothing deleted",
                                  item.Index());
        return result;
    }
    result.deleted = true;
    auto& mirror = m_session.m_PhoneSms;
    m_session.DeleteSMSFromDB(asked, mirror, 0);
    // DeleteSMSFromDB returns nothing, so its result is read from the rowset at once, before the
    // renumbering can replace it. The renumbering runs only if the row's delete was taken.
    bool ok = mirror.GetRowset().LastChange() == S_OK;
    if (ok) {
        // ReOrderingSMSDB is given the box but not the memory, so the target has to be set around
        // it. After index 2 of 0 to 4 is deleted, the handset counts the rest as 0 to 3, and the
        // mirror has to match.
        const TargetScope<AppState> scope(m_session.m_app, m.target);
        m_session.ReOrderingSMSDB(mirror, asked.Class(), 1);  // in a transaction of its own
        ok = mirror.GetRowset().LastChange() == S_OK;
    }
    if (!ok) {
        // deleted stays true beside this: the message is gone from the handset, and only the
        // mirror is behind.
        result.stale = true;
        result.error = Fail(Fault::Table, "the handset deleted message " + std::to_string(item.Index()) + " of the " +
                                              BoxOf(item.Class()).name + " box of the " + m.name +
                                              ", but the mirror could not follow (" + mirror.GetRowset().LastError() +
                                              "); a LOAD of the " + m.name + " will bring it up to date",
                            item.Index(), mirror.GetRowset().LastCode());
        m_observer.Warning(result.error.cause);
    }
    return result;
}

SmsDelete MessagesWorkflows::Delete(ETargetType target, MsgClass box, int index) {
    m_operation = OP_DELETE;
    const SmsMemory m = SmsMemoryOf(target);
    SmsDelete result;
    if (box == MSGCLASS_INBOX) {
        result.error = Fail(Fault::Handset, "the handset cannot delete received messages (the INBOX); only DRAFTS and OUTBOX", index);
        return result;
    }
    // The message is looked up in the mirror, with no fresh read of the handset, so one the mirror
    // lacks is reported as missing without being asked for.
    const auto mirror = Rows(m_session.m_PhoneSms, result.error);
    if (!mirror) return result;
    for (const CSmsItem& item : *mirror) {
        if (item.Class() != box || item.Index() != index || item.Storage() != m.storage || item.StorageUnset()) continue;
        return DeleteOnHandset(m, item);
    }
    result.error = Fail(Fault::Missing, "the mirror holds no message " + std::to_string(index) + " in the " + BoxOf(box).name +
                                            " box of the " + m.name,
                        index);
    return result;
}

SmsDeleteAll MessagesWorkflows::DeleteAll(ETargetType target, MsgClass box) {
    m_operation = OP_DELETEALL;
    const SmsMemory m = SmsMemoryOf(target);
    SmsDeleteAll result;
    result.memory = m;
    if (box == MSGCLASS_INBOX) {
        result.error = Fail(Fault::Handset, "the handset cannot delete received messages (the INBOX); only DRAFTS and OUTBOX");
        return result;
    }
    // The box is read from the handset first, so the deletes follow what it holds now and not what
    // an older mirror shows. If the load fails, nothing is deleted.
    auto messages = LoadMemory(m, {box}, result.error);
    if (!messages) return result;
    // From the highest index down, so that each delete leaves the numbers below it as they are.
    std::sort(messages->begin(), messages->end(), [](const CSmsItem& a, const CSmsItem& b) { return a.Index() > b.Index(); });
    for (const CSmsItem& item : *messages) {
        SmsDelete one = DeleteOnHandset(m, item);
        // A refused delete is counted and the loop goes on; a failed selection returns at once
        // with finished still false. A mirror that could not follow does not stop the deletes
        // either, it is only remembered in stale.
        if (one.deleted) ++result.deleted;
        else if (!one.selected) {  // the memory is no longer selected
            result.error = std::move(one.error);
            return result;
        } else ++result.refused;
        result.stale = result.stale || one.stale;
    }
    result.finished = true;
    // Stale rows take precedence over refusals in the error, but the refused count remains in the
    // result.
    if (result.stale)
        result.error = Fail(Fault::Table, std::string("the mirror missed a delete the handset made; a LOAD of the ") + m.name +
                                              " will bring it up to date");
    else if (result.refused)
        result.error = Fail(Fault::Handset, "the handset refused to delete " + std::to_string(result.refused) + "; LOAD the " +
                                                m.name + " to see what it holds");
    return result;
}

// The PC table's messages need no handset exchange: the rows are read, and the one or all
// deleted, in one transaction, so that no other agent's change comes between.
SmsPcDelete MessagesWorkflows::DeleteFromPc(std::optional<int> index) {
    m_operation = OP_DELETE;
    auto& table = m_session.m_PCSms;
    const auto doomed = [&index](MsgMdb::CSms& t) {
        CSmsItem key;
        key.m_dwKey = static_cast<std::uint32_t>(t.m_SmsKey);
        return !index || key.Index() == *index;
    };
    const PcDeleteOutcome out = DeleteFromPcTable(table, doomed, [&] {
        if (!index) {
            table.DeleteWhere({});
            return;
        }
        // The rows of that index first, then each through the mapping (which walks the table).
        std::vector<CSmsItem> rows;
        for (HRESULT hr = table.MoveFirst(); hr == S_OK; hr = table.MoveNext())
            if (doomed(table)) m_session.ReadSmsFromDB(table, rows.emplace_back());
        for (const CSmsItem& row : rows) m_session.DeleteSMSFromDB(row, table, 0);
    });
    SmsPcDelete result;
    result.deleted = out.deleted;
    if (!out.failure.empty()) result.error = Fail(Fault::Table, out.failure, index.value_or(-1), out.sqliteCode);
    else if (out.missing && index) result.error = Fail(Fault::Missing, "the PC table holds no message " + std::to_string(*index), *index);
    return result;
}

}  // namespace zdz
