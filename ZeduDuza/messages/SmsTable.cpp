// Messages to and from rows of the message tables: counting, deleting, renumbering the boxes
// and adding a message that has just gone onto the handset.

#include "messages/MessagesSession.h"
#include "db/Binding.h"
#include "platform/NClientDll.h"
#include "link/Token.h"
#include "rowset/Transaction.h"

#include <algorithm>
#include <array>
#include <cwchar>
#include <optional>
#include <type_traits>
#include <vector>

namespace {

using MsgMdb::CSms;

// Column k of the table (ordinal k + 1 is element k of the status and length arrays).
enum Column { kKey = 0, kAttr, kCallback, kRecipients, kOtherTime, kTime, kText };

constexpr std::uint32_t kAttrExtra = 0xFFFFu;
constexpr std::uint32_t kAttrMark1 = 1u << 16;
constexpr std::uint32_t kAttrMark2 = 1u << 19;

// A message's place in a renumbering group holds indexes 0 to 199.
constexpr int kGroupIndexes = 200;

CSmsItem KeyOf(std::int32_t column) {
    CSmsItem key;
    key.m_dwKey = static_cast<std::uint32_t>(column);
    return key;
}

// The five renumbering groups, in the order they are written back.
struct Group {
    MsgClass cls;
    bool sim;
};
constexpr std::array<Group, 5> kGroups = {{{MSGCLASS_DRAFTS, false},
                                           {MSGCLASS_OUTBOX, false},
                                           {MSGCLASS_INBOX, false},
                                           {MSGCLASS_OUTBOX, true},
                                           {MSGCLASS_INBOX, true}}};

// The group of a key, or -1 for a message no group renumbers (SIM drafts, an index past 199,
// a storage that is neither memory, another class).
int GroupOf(const CSmsItem& key) {
    if (key.Index() >= kGroupIndexes) return -1;
    const bool handset = key.Storage() == STORAGE_ME || key.StorageUnset();
    const bool sim = !handset && key.Storage() == STORAGE_SM;
    if (!handset && !sim) return -1;
    for (std::size_t g = 0; g < kGroups.size(); ++g)
        if (kGroups[g].cls == key.Class() && kGroups[g].sim == sim) return static_cast<int>(g);
    return -1;
}

// Where a renumbered message stands in the table, and its place in its group.
struct Place {
    int group;
    int oldIndex;
    std::size_t row;  // position in the table: equal indexes keep their order
};

// Renumbers inside the caller's transaction, each message in its own row (only the index bits
// of its key change); false when a row operation failed, and the caller then rolls back, so
// the old numbering stays whole. The groups of class cls start at 1 unless noReserve; with a
// reserve storage, only the group of that memory does.
bool Renumber(CSms& table, MsgClass cls, int noReserve, int reserveStorage = -1) {
    std::vector<Place> places;
    std::size_t rows = 0;
    HRESULT hr = table.MoveFirst();
    for (; hr == S_OK; hr = table.MoveNext(), ++rows) {
        const CSmsItem key = KeyOf(table.m_SmsKey);
        const int group = GroupOf(key);
        if (group >= 0) places.push_back({group, key.Index(), rows});
    }
    if (FAILED(hr)) return false;
    std::stable_sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
        return a.group != b.group ? a.group < b.group : a.oldIndex < b.oldIndex;
    });
    std::vector<int> newIndex(rows, -1);
    int group = -1;
    int next = 0;
    for (const Place& place : places) {
        if (place.group != group) {
            group = place.group;
            const Group& g = kGroups[static_cast<std::size_t>(group)];
            const bool reserved = g.cls == cls && noReserve == 0 && (reserveStorage < 0 || g.sim == (reserveStorage == STORAGE_SM));
            next = reserved ? 1 : 0;
        }
        newIndex[place.row] = next++;
    }
    std::size_t row = 0;
    for (hr = table.MoveFirst(); hr == S_OK && row < rows; hr = table.MoveNext(), ++row) {
        if (newIndex[row] < 0) continue;
        CSmsItem key = KeyOf(table.m_SmsKey);
        if (GroupOf(key) < 0) return false;  // not the table the first walk saw
        if (key.Index() == newIndex[row]) continue;
        key.SetIndex(newIndex[row]);
        table.m_SmsKey = static_cast<std::int32_t>(key.m_dwKey);
        if (table.SetData() != S_OK) return false;
    }
    return !FAILED(hr) && row == rows;
}

// Fills the row buffer from the record; true when a text was cut to what its column holds.
bool FillRow(CSms& table, const CSmsItem& item) {
    zdz::SetInt(table.m_SmsKey, table.m_length[kKey], table.m_status[kKey], static_cast<std::int32_t>(item.m_dwKey));
    std::uint32_t attr = static_cast<std::uint32_t>(item.m_nExtra) & kAttrExtra;
    if (item.m_bMark1) attr |= kAttrMark1;
    if (item.m_bMark2) attr |= kAttrMark2;
    zdz::SetInt(table.m_SmsAttr, table.m_length[kAttr], table.m_status[kAttr], static_cast<std::int32_t>(attr));
    CString list;
    for (const CString& number : item.m_strRecipient)
        if (!number.IsEmpty()) list += number + L";";
    constexpr int kChars = static_cast<int>(std::extent_v<decltype(MsgMdb::CSmsAccessor::m_SmsText)>) - 1;
    bool cut = false;
    for (const CString* text : {&item.m_strCallback, static_cast<const CString*>(&list), &item.m_strText}) cut = cut || text->GetLength() > kChars;
    zdz::SetText(table.m_SmsCallback, table.m_length[kCallback], table.m_status[kCallback], item.m_strCallback);
    zdz::SetText(table.m_SmsRecipients, table.m_length[kRecipients], table.m_status[kRecipients], list);
    table.m_status[kOtherTime] = DBSTATUS_S_ISNULL;
    zdz::SetDouble(table.m_SmsTime, table.m_length[kTime], table.m_status[kTime], item.m_dtTime.Days());
    zdz::SetText(table.m_SmsText, table.m_length[kText], table.m_status[kText], item.m_strText);
    return cut;
}

}  // namespace

void zdz::MessagesSession::ReadSmsFromDB(CSms& table, CSmsItem& item) {
    item.m_dwKey = static_cast<std::uint32_t>(table.m_SmsKey);
    const auto attr = static_cast<std::uint32_t>(table.m_SmsAttr);
    item.m_nExtra = static_cast<std::int32_t>(attr & kAttrExtra);
    item.m_bMark1 = (attr & kAttrMark1) != 0;
    item.m_bMark2 = (attr & kAttrMark2) != 0;
    // Every class keeps its callback in column 3: a draft's or a sent copy's too, or it would be
    // dropped on its way back to the handset.
    item.m_strCallback = zdz::GetText(table.m_SmsCallback, table.m_status[kCallback]);
    if (item.Class() != MSGCLASS_INBOX) {
        // "111;222;": each number followed by ";". A text another program wrote without any
        // ";", or starting with one, is one number.
        const CString list = zdz::GetText(table.m_SmsRecipients, table.m_status[kRecipients]);
        if (list.Find(L';') <= 0) {
            item.m_strRecipient[0] = list;
        } else {
            const wchar_t* rest = list.GetString();
            for (int slot = 0; slot < 10 && rest;) {
                rest = zdz::GetToken(rest, L";", item.m_strRecipient[slot++]);
                if (!rest || *rest == L'\0' || slot == 10) break;
                if (!std::wcschr(rest, L';') || *rest == L';') {
                    item.m_strRecipient[slot] = rest;
                    break;
                }
            }
        }
    }
    item.m_dtTime = COleDateTime(table.m_status[kTime] == DBSTATUS_S_OK ? table.m_SmsTime : 0.0);
    item.m_dtTime.SetStatus(COleDateTime::valid);
    item.m_strText = zdz::GetText(table.m_SmsText, table.m_status[kText]);
    item.m_strText.Remove(L'\r');
}

void zdz::MessagesSession::WriteSmsToDB(CSmsItem item, CSms& table) {
    if (FillRow(table, item)) m_bSmsTooLong = true;
    table.Insert();
}

int zdz::MessagesSession::GetSMSCountFromDB(CSms& table, MsgClass cls, MobileStorage storage) {
    int count = 0;
    for (HRESULT hr = table.MoveFirst(); hr == S_OK; hr = table.MoveNext()) {
        const CSmsItem key = KeyOf(table.m_SmsKey);
        if ((cls == MSGCLASS_ANY || key.Class() == cls) && key.Storage() == storage) ++count;
    }
    return count;
}

void zdz::MessagesSession::DeleteSMSFromDB(CSmsItem item, CSms& table, int all) {
    if (!all) {
        for (HRESULT hr = table.MoveFirst(); hr == S_OK; hr = table.MoveNext()) {
            if (static_cast<std::uint32_t>(table.m_SmsKey) != item.m_dwKey) continue;
            table.Delete();
            return;
        }
        return;
    }
    // One statement: every row or none.
    table.DeleteWhere({});
}

void zdz::MessagesSession::ReOrderingSMSDB(CSms& table, MsgClass cls, int noReserve) {
    rowset::Transaction transaction(table.GetRowset());
    if (transaction.IsActive() && Renumber(table, cls, noReserve)) transaction.Commit();
}

int zdz::MessagesSession::AddSMStoDB(CSms& table, CSmsItem& item, MsgClass) {
    // The handset has confirmed the message, so its memory had room: a selection or count that
    // fails now must not cost the mirror its copy. A link failure is passed on once it is filed.
    std::optional<CConMgrError> linkFailure;
    try {
        SelectMemory();
        SSmsInfo counts{};
        ReadSmsInfo(counts);
    } catch (const CConMgrError& error) {
        linkFailure = error;
    }
    // The message went to the memory SelectMemory chose: the SIM for TARGET_SM, else the handset's.
    const bool sim = m_app.m_eTarget == TARGET_SM;
    const int capacity = sim ? zdz::sms::kCapacitySM : zdz::sms::kCapacityME;
    const MobileStorage storage = sim ? STORAGE_SM : STORAGE_ME;
    if (GetSMSCountFromDB(m_PhoneSms, MSGCLASS_ANY, storage) >= capacity) return 0;
    CSmsItem added = item;
    added.SetStorageUnset(false);
    added.SetStorage(storage);
    int result = 1;
    if (added.Class() == MSGCLASS_DRAFTS || added.Class() == MSGCLASS_OUTBOX) {
        added.SetIndex(0);
        // The renumbering and the new row go in together, or neither does.
        rowset::Transaction transaction(table.GetRowset());
        // Only the box the message went to makes room: the other memory's box keeps its numbers,
        // as the handset does.
        bool done = transaction.IsActive() && Renumber(table, added.Class(), 0, storage);
        if (done && FillRow(table, added)) m_bSmsTooLong = true;
        done = done && table.Insert() == S_OK && transaction.Commit() == S_OK;
        result = done ? 1 : -1;
    }
    if (result == 1) item = added;
    bool ok = false;
    CurrentPhoneInfo info;
    CurrentPhone().GetPhoneInfo(ok, &info);
    m_PhoneSms.CloseAll();
    m_PhoneSms.OpenPhone(info.m_strModel, info.m_strSerialNo);
    if (linkFailure) throw *linkFailure;
    return result;
}
