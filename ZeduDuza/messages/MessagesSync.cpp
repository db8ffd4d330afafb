// The archive of a memory's messages into the PC side (the PC table or a folder of .eml files),
// and the PC side's new drafts written to the handset memory, on the sync state the other syncs
// keep.

#include "messages/MessagesSync.h"

#include "db/FolderSide.h"
#include "db/IndexPool.h"
#include "db/PcTransaction.h"
#include "db/SyncState.h"
#include "messages/MessageFile.h"
#include "link/Exchange.h"
#include "messages/SmsWire.h"
#include "rowset/Database.h"
#include "rowset/Transaction.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace zdz {

namespace {

using sync_detail::Utf8;

std::string Destinations(const CSmsItem& m) {
    std::string list;
    for (const CString& number : m.m_strRecipient)
        if (!number.IsEmpty()) list += (list.empty() ? "" : ";") + Utf8(number);
    return list;
}

// "received from +4930123: Hi", "drafts to 111;222: See you", as a change line names it.
std::string NameOf(const CSmsItem& m) {
    const bool received = m.Class() == MSGCLASS_INBOX;
    return std::string(SmsBoxName(m.Class())) + (received ? " from " + Utf8(m.m_strCallback) : " to " + Destinations(m)) + ": " +
           Utf8(m.m_strText);
}

// What the archive compares a message by, for the folder side's sake (it rewrites no file).
class ArchiveForm final : public SyncForm<CSmsItem> {
public:
    std::vector<KeptField> Fields(const CSmsItem& m) const override {
        return {{"box", CString(FromUtf8(SmsBoxName(m.Class())))}, {"from", m.m_strCallback}, {"to", CString(FromUtf8(Destinations(m)))}, {"text", m.m_strText}};
    }
    std::string Print(const CSmsItem& m) const override { return SmsIdentity(m); }
    std::string Name(const CSmsItem& m) const override { return NameOf(m); }
    CSmsItem Merged(const CSmsItem& pc, const CSmsItem&, bool) const override { return pc; }
};

// The PC table, its sync state beside it in the same database. A message's index is its key's;
// a new one takes the one after the highest, then the lowest free. The archive only adds.
class SmsTableSide final : public SyncPcSide<CSmsItem> {
public:
    SmsTableSide(MessagesSession& session, MessagesWorkflows& workflows, const std::string& serial, const std::string& side)
        : m_s(session), m_workflows(workflows), m_state(session.m_PCSms.GetRowset().GetDatabase(), "messages", serial, side) {}

    Error Entries(std::map<int, CSmsItem>& entries) override {
        Error error;
        const auto rows = m_workflows.Rows(m_s.m_PCSms, error);
        if (!rows) return error;
        for (const CSmsItem& row : *rows) {
            entries[row.Index()] = row;
            m_indexes.Use(row.Index());
        }
        return {};
    }
    SyncState& State() override { return m_state; }
    std::unique_ptr<SyncPcTransaction> Begin() override {
        return BeginPcTransaction<TableTransaction>(m_error, m_code, m_s.m_PCSms.GetRowset());
    }
    bool Create(const CSmsItem& item, int& index) override {
        index = m_indexes.Take(m_error);
        if (index == 0) return false;
        CSmsItem row = item;
        row.SetIndex(index);
        m_s.WriteSmsToDB(row, m_s.m_PCSms);
        return m_s.m_PCSms.GetRowset().LastChange() == S_OK;
    }
    bool Update(int, const CSmsItem&, const CSmsItem&) override { return Unchanged(); }
    bool Remove(int, const CSmsItem&) override { return Unchanged(); }
    std::string LastError() const override {
        const std::string table = m_s.m_PCSms.GetRowset().LastError();
        return !table.empty() ? table : !m_error.empty() ? m_error : m_state.LastError();
    }
    int LastCode() const override {
        const rowset::Rowset& table = m_s.m_PCSms.GetRowset();
        return !table.LastError().empty() ? table.LastCode() : m_code;
    }

private:
    bool Unchanged() {
        m_error = "the archive changes no PC message";
        return false;
    }

    MessagesSession& m_s;
    MessagesWorkflows& m_workflows;
    SyncState m_state;
    IndexPool m_indexes;
    std::string m_error;
    int m_code = 0;
};

// Whether a handset draft is the draft sent: its text, and each destination as far as the
// handset keeps numbers.
bool HoldsDraft(const CSmsItem& held, const CSmsItem& sent) {
    if (held.Class() != MSGCLASS_DRAFTS || held.m_strText != sent.m_strText) return false;
    for (std::size_t i = 0; i < std::size(held.m_strRecipient); ++i) {
        const std::wstring& h = held.m_strRecipient[i].str();
        const std::wstring& s = sent.m_strRecipient[i].str();
        if (h != s && (h.empty() || !s.starts_with(h))) return false;
    }
    return true;
}

}  // namespace

std::string SmsIdentity(const CSmsItem& m) {
    std::string id = std::to_string(static_cast<int>(m.Class())) + "\x1f";
    if (m.Class() == MSGCLASS_INBOX) {
        // To the second: the handset gives its times in whole seconds.
        const long long seconds = std::llround(m.m_dtTime.Days() * 86400.0);
        return id + Utf8(m.m_strCallback) + "\x1f" + Utf8(m.m_strText) + "\x1f" + std::to_string(seconds);
    }
    return id + Destinations(m) + "\x1f" + Utf8(m.m_strText);
}

MessagesSync::MessagesSync(MessagesSession& session, Observer& observer) : m_session(session), m_observer(observer) {}

SmsSync MessagesSync::Run(ETargetType target, const SmsSyncOptions& options) {
    SmsSync result;
    const SmsMemory m = SmsMemoryOf(target);
    result.memory = m;
    const std::string word = m.target == TARGET_SM ? "SM" : "ME";
    const EOperationType operation = m_session.m_app.m_eOperation;
    const auto fail = [&](Fault fault, std::string cause, int sqlite = 0) {
        result.error = Error{Family::Messages, operation, -1, fault, std::move(cause), sqlite};
        return result;
    };
    MessagesWorkflows workflows(m_session, m_observer);

    // The handset first, whole: a memory that cannot be read whole archives nothing.
    const SmsLoad load = workflows.Load(m.target);
    if (load.error) return fail(load.error.fault, load.error.cause, load.error.sqliteCode);
    const std::vector<CSmsItem>& handset = load.loaded.front().messages;
    bool ok = false;
    CurrentPhoneInfo info;
    CurrentPhone().GetPhoneInfo(ok, &info);
    const std::string serial = Utf8(info.m_strSerialNo);
    const MessageFile files;
    const ArchiveForm form;
    SmsTableSide table(m_session, workflows, serial, options.side);
    std::optional<FolderSide<CSmsItem>> folder;
    // A folder's sync state stays in the PC database: one that could not be opened is said as it failed.
    const rowset::Rowset& database = m_session.m_PCSms.GetRowset();
    if (!options.folder.empty() && !database.GetDatabase())
        return fail(Fault::Table, "cannot read the sync state: " + database.LastError(), database.LastCode());
    if (!options.folder.empty())
        folder.emplace(files, form, options.folder, m_session.m_PCSms.GetRowset().GetDatabase(), "messages", serial);
    SyncPcSide<CSmsItem>& side = folder ? static_cast<SyncPcSide<CSmsItem>&>(*folder) : table;
    std::map<int, CSmsItem> pc;
    if (const Error e = side.Entries(pc)) return fail(e.fault, e.cause, e.sqliteCode);
    if (folder) result.refused = folder->Unreadable();
    const std::set<int> unread = side.Unread();
    SyncState& state = side.State();
    auto read = state.Read();
    if (!read) return fail(Fault::Table, "cannot read the sync state: " + state.LastError(), state.LastCode());

    // The handset's messages by identity, each taken by one PC message at most.
    std::multiset<std::string> unclaimed;
    for (const CSmsItem& h : handset) unclaimed.insert(SmsIdentity(h));
    const auto claim = [&unclaimed](const std::string& id) {
        const auto found = unclaimed.find(id);
        if (found == unclaimed.end()) return false;
        unclaimed.erase(found);
        return true;
    };

    std::vector<SyncPair> pairWrites;
    std::vector<int> pairRemovals;
    std::set<int> paired;  // PC messages with a pair, of any memory
    // A message archived and then deleted on the PC keeps its pair, below the PC's indexes (0
    // and up), so that no PC message that takes its index later takes its pair too.
    int lowest = 0;
    for (const SyncPair& p : *read) lowest = std::min(lowest, p.pcIndex);
    std::vector<SyncPair> deleted;  // this memory's, whose message the handset still holds
    for (SyncPair& p : *read) {
        if (p.pcIndex < 0) {
            if (p.memory != word) continue;
            if (claim(p.handsetPrint)) deleted.push_back(p);
            else pairRemovals.push_back(p.pcIndex);  // gone from the handset too
            continue;
        }
        if (unread.count(p.pcIndex)) {
            // Its file is there but cannot be read: the pair stays as it was.
            paired.insert(p.pcIndex);
            if (p.memory == word && p.intent.empty()) claim(p.handsetPrint);
            continue;
        }
        if (!pc.count(p.pcIndex)) {
            pairRemovals.push_back(p.pcIndex);
            if (!p.intent.empty()) continue;  // a draft's write cut short, the draft since deleted
            SyncPair kept = p;
            kept.pcIndex = --lowest;
            if (p.memory != word) pairWrites.push_back(kept);  // the other memory's sync looks at it
            else if (claim(p.handsetPrint)) deleted.push_back(kept);
            continue;
        }
        paired.insert(p.pcIndex);
        if (p.memory != word) continue;
        if (!p.intent.empty()) {
            // A draft's write cut short: written when the drafts hold it; else it is written again.
            CSmsItem sent = pc[p.pcIndex];
            sent.m_strText = sms::TextForWire(sent.m_strText);
            const auto there = std::find_if(handset.begin(), handset.end(), [&](const CSmsItem& h) {
                return HoldsDraft(h, sent) && unclaimed.count(SmsIdentity(h));
            });
            const bool written = there != handset.end() && claim(SmsIdentity(*there));
            if (written) {
                p.handsetPrint = SmsIdentity(*there);
                p.pcPrint = p.intentPc;
                p.record = MSGCLASS_DRAFTS;
                p.location = p.intentLocation;
                ++result.settled;
            } else {
                paired.erase(p.pcIndex);
            }
            p.intent.clear();
            p.intentPc.clear();
            p.intentHandset.clear();
            p.intentLocation.reset();
            if (written) pairWrites.push_back(p);
            else pairRemovals.push_back(p.pcIndex);
            continue;
        }
        // Its handset message may be gone: the archive keeps it all the same.
        claim(p.handsetPrint);
    }
    // A message deleted on the PC and put back (the same file again, or imported) takes its pair
    // again; the others stay deleted on the PC, told, and not archived again.
    for (const SyncPair& d : deleted) {
        const auto back = std::find_if(pc.begin(), pc.end(), [&](const auto& row) {
            return !paired.count(row.first) && !unread.count(row.first) && SmsIdentity(row.second) == d.pcPrint;
        });
        SyncPair p = d;
        if (back != pc.end()) {
            pairRemovals.push_back(d.pcIndex);
            p.pcIndex = back->first;
            paired.insert(back->first);
        } else {
            ++result.keptDeleted;
        }
        pairWrites.push_back(p);
    }

    // The handset's messages the PC does not hold: one it holds unpaired is paired, else added.
    struct Create {
        CSmsItem item;
        std::string id;
        std::size_t change;
    };
    std::vector<Create> creates;
    int unarchived = 0;
    for (const CSmsItem& h : handset) {
        const std::string id = SmsIdentity(h);
        if (!claim(id)) continue;
        const auto same = std::find_if(pc.begin(), pc.end(), [&](const auto& row) {
            return !paired.count(row.first) && SmsIdentity(row.second) == id;
        });
        if (same != pc.end()) {
            paired.insert(same->first);
            pairWrites.push_back(sync_detail::Pair(same->first, word, h.Class(), h.Index(), id, id));
            ++result.paired;
            continue;
        }
        result.changes.push_back(sync_detail::Change(SyncSide::Pc, SyncAction::Create, NameOf(h), {}, 0, h.Index()));
        // What a file cannot hold as it is stays on the handset alone, told, never written corrupted.
        if (std::string why = folder ? files.Refusal(h) : ""; !why.empty()) {
            result.changes.back().failure = std::move(why);
            ++unarchived;
            continue;
        }
        creates.push_back({h, id, result.changes.size() - 1});
    }
    // The PC's drafts paired with nothing: new since the last sync, for the handset memory's drafts.
    std::map<int, std::size_t> drafts;  // PC index: its change
    if (m.target == TARGET_ME)
        for (const auto& [index, row] : pc) {
            if (paired.count(index) || row.Class() != MSGCLASS_DRAFTS) continue;
            drafts[index] = result.changes.size();
            result.changes.push_back(sync_detail::Change(SyncSide::Handset, SyncAction::Create, NameOf(row), {}, index, -1));
        }

    // The PC side's additions with every pair, in one transaction.
    {
        const std::unique_ptr<SyncPcTransaction> transaction = side.Begin();
        if (!transaction) return fail(Fault::Table, "cannot change the PC side: " + side.LastError(), side.LastCode());
        // What failed, in its own words: the PC side, the sync state or the commit (a full disk
        // often shows only there).
        std::string why;
        int code = 0;
        const auto failed = [&](std::string error, int errorCode) {
            why = std::move(error);
            code = errorCode;
            return false;
        };
        bool written = true;
        for (Create& c : creates) {
            int index = 0;
            if (!side.Create(c.item, index)) {
                written = failed(side.LastError(), side.LastCode());
                break;
            }
            result.changes[c.change].pcIndex = index;
            pairWrites.push_back(sync_detail::Pair(index, word, c.item.Class(), c.item.Index(), c.id, c.id));
        }
        for (const int index : pairRemovals)
            if (written && !state.Remove(index)) written = failed(state.LastError(), state.LastCode());
        for (const SyncPair& p : pairWrites)
            if (written && !state.Put(p)) written = failed(state.LastError(), state.LastCode());
        if (written && !transaction->Commit())
            written = failed(!transaction->LastError().empty() ? transaction->LastError() : side.LastError(),
                             transaction->LastCode() ? transaction->LastCode() : side.LastCode());
        if (!written) {
            for (const Create& c : creates) result.changes[c.change].failure = "not done: the PC side was left as it was";
            return fail(Fault::Table, "cannot change the PC side or the sync state: " + why + "; nothing was changed", code);
        }
        for (const Create& c : creates) {
            result.changes[c.change].done = true;
            if (options.made) options.made(result.changes[c.change]);
        }
    }
    if (unarchived)
        result.error = Error{Family::Messages, operation, -1, Fault::Table,
                             std::to_string(unarchived) + " message" + (unarchived == 1 ? "" : "s") + " not archived: a file cannot hold " +
                                 (unarchived == 1 ? "it" : "them") + " as " + (unarchived == 1 ? "it is" : "they are")};
    if (drafts.empty()) return result;

    // Each draft recorded before it is sent, paired once the handset's copy is read back.
    SmsWriteOptions write;
    int sending = -1;
    // The first write of the sync state that failed (a full disk): the run fails for it, not
    // for the handset.
    std::optional<Error> stateError;
    const auto stateFailed = [&](const std::string& what) {
        if (!stateError)
            stateError = Error{Family::Messages, operation, -1, Fault::Table, "cannot write the sync state: " + state.LastError(), state.LastCode()};
        return what + state.LastError();
    };
    write.takes = [&drafts](int index) { return drafts.count(index) > 0; };
    write.writing = [&](int index, const CSmsItem& sent) {
        CSmsItem asDraft = sent;
        asDraft.SetClass(MSGCLASS_DRAFTS);
        SyncPair p = sync_detail::Pair(index, word, std::nullopt, std::nullopt, "", "");
        p.intent = "create";
        p.intentPc = SmsIdentity(pc[index]);
        p.intentHandset = SmsIdentity(asDraft);
        p.intentLocation = 0;  // a new draft is the newest: index 0 of its box
        if (!state.Put(p)) {
            result.changes[drafts[index]].failure = stateFailed("cannot record it in the sync state: ");
            return false;
        }
        sending = index;
        return true;
    };
    write.stored = [&](const CSmsItem& given, const CSmsItem& kept) {
        if (sending < 0) return;
        SyncChange& change = result.changes[drafts[sending]];
        const std::string id = SmsIdentity(kept);
        if (!state.Put(sync_detail::Pair(sending, word, MSGCLASS_DRAFTS, 0, SmsIdentity(pc[sending]), id))) {
            change.failure = stateFailed("written, but the sync state could not record the pair: ");
        } else {
            change.done = true;
            change.location = 0;
            if (options.stored) options.stored(given, kept);
            if (options.made) options.made(change);
        }
        sending = -1;
    };
    if (folder) {
        // The folder's drafts in place of the PC table's, each known by its file's index.
        write.messages.emplace();
        for (const auto& [index, at] : drafts) {
            if (index > 0xFFFF) {
                result.changes[at].failure = "the folder has given its files more numbers than a message key holds";
                continue;
            }
            CSmsItem draft = pc[index];
            draft.SetIndex(index);
            write.messages->push_back(draft);
        }
    }
    const SmsWrite wrote = workflows.Write(write);
    for (const auto& [index, at] : drafts) {
        SyncChange& change = result.changes[at];
        if (change.done) continue;
        if (change.failure.empty()) change.failure = wrote.error ? wrote.error.cause : "the handset did not take it";
        ++result.failed;
    }
    if (wrote.error) {
        result.error = Error{Family::Messages, operation, -1, wrote.error.fault, wrote.error.cause, wrote.error.sqliteCode};
    } else if (stateError) {
        const std::string before = result.error ? result.error.cause + "; " : "";
        result.error = *stateError;
        result.error.cause = before + result.error.cause + "; " + std::to_string(result.failed) + " draft" + (result.failed == 1 ? "" : "s") +
                             " not written to the handset, or not recorded (the next sync settles them)";
    } else if (result.failed) {
        const std::string drafts = std::to_string(result.failed) + " draft" + (result.failed == 1 ? "" : "s") + " not written to the handset";
        if (result.error) result.error.cause += "; " + drafts;
        else result.error = Error{Family::Messages, operation, -1, Fault::Handset, drafts};
    }
    return result;
}

}  // namespace zdz
