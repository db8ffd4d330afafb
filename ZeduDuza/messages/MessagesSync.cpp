// The archive of a memory's messages into the PC table, and the PC table's new drafts written
// to the handset memory, on the sync state the other syncs keep.

#include "messages/MessagesSync.h"

#include "db/SyncState.h"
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

// A PC message's index is its key's; a new one takes the one after the highest, then the lowest free.
class PcIndexes {
public:
    void Use(int index) {
        m_used.insert(index);
        m_highest = std::max(m_highest, index);
    }
    std::optional<int> Next() {
        int index = m_highest < 0xFFFF ? m_highest + 1 : 0;
        for (int unused = 1; index == 0 && unused <= 0xFFFF; ++unused)
            if (!m_used.count(unused)) index = unused;
        if (index == 0) return std::nullopt;
        Use(index);
        return index;
    }

private:
    std::set<int> m_used;
    int m_highest = 0;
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
    Error error;
    const auto rows = workflows.Rows(m_session.m_PCSms, error);
    if (!rows) return fail(error.fault, error.cause, error.sqliteCode);
    std::map<int, CSmsItem> pc;
    PcIndexes indexes;
    for (const CSmsItem& row : *rows) {
        pc[row.Index()] = row;
        indexes.Use(row.Index());
    }
    bool ok = false;
    CurrentPhoneInfo info;
    CurrentPhone().GetPhoneInfo(ok, &info);
    SyncState state(m_session.m_PCSms.GetRowset().GetDatabase(), "messages", Utf8(info.m_strSerialNo), options.side);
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
    for (SyncPair& p : *read) {
        if (!pc.count(p.pcIndex)) {
            pairRemovals.push_back(p.pcIndex);  // gone from the PC table: its pair goes too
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

    // The handset's messages the PC does not hold: one it holds unpaired is paired, else added.
    struct Create {
        CSmsItem item;
        std::string id;
        std::size_t change;
    };
    std::vector<Create> creates;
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
        creates.push_back({h, id, result.changes.size()});
        result.changes.push_back(sync_detail::Change(SyncSide::Pc, SyncAction::Create, NameOf(h), {}, 0, h.Index()));
    }
    // The PC's drafts paired with nothing: new since the last sync, for the handset memory's drafts.
    std::map<int, std::size_t> drafts;  // PC index: its change
    if (m.target == TARGET_ME)
        for (const auto& [index, row] : pc) {
            if (paired.count(index) || row.Class() != MSGCLASS_DRAFTS) continue;
            drafts[index] = result.changes.size();
            result.changes.push_back(sync_detail::Change(SyncSide::Handset, SyncAction::Create, NameOf(row), {}, index, -1));
        }

    // The PC table's additions with every pair, in one transaction.
    {
        rowset::Transaction transaction(m_session.m_PCSms.GetRowset());
        if (!transaction.IsActive())
            return fail(Fault::Table, "cannot change the PC table: " + transaction.LastError(), transaction.LastCode());
        // What failed, in its own words: the table, the sync state or the commit (a full disk
        // often shows only there).
        std::string why;
        int code = 0;
        const auto failed = [&](std::string error, int errorCode) {
            why = std::move(error);
            code = errorCode;
            return false;
        };
        const rowset::Rowset& rows = m_session.m_PCSms.GetRowset();
        bool written = true;
        for (Create& c : creates) {
            const std::optional<int> index = indexes.Next();
            if (!index) {
                written = failed("the PC table has no free index", 0);
                break;
            }
            CSmsItem row = c.item;
            row.SetIndex(*index);
            m_session.WriteSmsToDB(row, m_session.m_PCSms);
            if (rows.LastChange() != S_OK) {
                written = failed(rows.LastError(), rows.LastCode());
                break;
            }
            result.changes[c.change].pcIndex = *index;
            pairWrites.push_back(sync_detail::Pair(*index, word, c.item.Class(), c.item.Index(), c.id, c.id));
        }
        for (const int index : pairRemovals)
            if (written && !state.Remove(index)) written = failed(state.LastError(), state.LastCode());
        for (const SyncPair& p : pairWrites)
            if (written && !state.Put(p)) written = failed(state.LastError(), state.LastCode());
        if (written && transaction.Commit() != S_OK) written = failed(transaction.LastError(), transaction.LastCode());
        if (!written) {
            for (const Create& c : creates) result.changes[c.change].failure = "not done: the PC table was left as it was";
            return fail(Fault::Table, "cannot change the PC table or the sync state: " + why + "; nothing was changed", code);
        }
        for (const Create& c : creates) {
            result.changes[c.change].done = true;
            if (options.made) options.made(result.changes[c.change]);
        }
    }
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
        result.error = *stateError;
        result.error.cause += "; " + std::to_string(result.failed) + " draft" + (result.failed == 1 ? "" : "s") +
                              " not written to the handset, or not recorded (the next sync settles them)";
    } else if (result.failed)
        result.error = Error{Family::Messages, operation, -1, Fault::Handset,
                             std::to_string(result.failed) + " draft" + (result.failed == 1 ? "" : "s") + " not written to the handset"};
    return result;
}

}  // namespace zdz
