// Contacts to and from rows of the phonebook tables, keeping the index tables in step.

#include "phonebook/PhonebookSession.h"
#include "db/Binding.h"

namespace {

using PimMdb::CPhonebook;

// Element of the status and length arrays of each column, from the table's description.
constexpr std::size_t Slot(const char* name) { return rowset::SlotOf(PimMdb::kPhonebookColumns, name); }
enum Column : std::size_t {
    kEntryId = Slot("EntryId"), kSpare = Slot("Spare"), kName = Slot("Name"), kName2 = Slot("Name2"),
    kNumber1 = Slot("Number1"), kNumber2 = Slot("Number2"), kNumber3 = Slot("Number3"), kNumber5 = Slot("Number5"),
    kNumber4 = Slot("Number4"), kExtra10 = Slot("Extra10"), kEmails = Slot("Emails"), kUrl = Slot("Url"),
    kNote = Slot("Note"), kLocation = Slot("Location"), kColumns = std::size(PimMdb::kPhonebookColumns)
};

// Numbers 1 to 5 live in columns 5, 6, 7, 9, 8: number 5 before number 4.
constexpr Column kNumberColumn[6] = {kNumber1, kNumber1, kNumber2, kNumber3, kNumber4, kNumber5};

wchar_t (&NumberField(CPhonebook& t, int k))[128] {
    switch (kNumberColumn[k]) {
    case kNumber2: return t.m_Number2;
    case kNumber3: return t.m_Number3;
    case kNumber4: return t.m_Number4;
    case kNumber5: return t.m_Number5;
    default: return t.m_Number1;
    }
}

// Marks a row's record index and location in the index tables of the row's memory; a row
// whose storage is neither memory marks nothing.
void MarkRow(zdz::PhonebookSession& app, std::int32_t entryId, int index, int location, int value) {
    const int storage = zdz::EntryStorage(entryId);
    if (storage != STORAGE_ME && storage != STORAGE_SM) return;
    const auto memory = static_cast<MobileStorage>(storage);
    app.UpdatePboDialIndex(location, value, memory);
    app.UpdatePboTblIndex(index, value, memory);
}

template <std::size_t N>
void Put(CPhonebook& t, Column c, wchar_t (&field)[N], const CString& text) {
    zdz::SetText(field, t.m_length[c], t.m_status[c], text);
}

template <std::size_t N>
CString Get(const CPhonebook& t, Column c, const wchar_t (&field)[N]) {
    return zdz::GetText(field, t.m_status[c]);
}

// The columns every write sets: name, numbers, e-mails, URL, note and location.
void PutContact(CPhonebook& t, const CPboItem& item, bool simOnly) {
    // Each field from where it stands: a copy of a note would cost its whole length.
    static const CString none;
    zdz::SetInt(t.m_Spare, t.m_length[kSpare], t.m_status[kSpare], 65535);
    Put(t, kName, t.m_Name, item.m_strName);
    for (int k = 1; k <= 5; ++k) {
        const bool kept = k == 1 || !simOnly;
        Put(t, kNumberColumn[k], NumberField(t, k), kept ? item.Number(k) : none);
    }
    CString location;
    location.Format(L"%d", item.m_nDialIndex);
    Put(t, kEmails, t.m_Emails, simOnly ? none : item.m_strEmail1);
    Put(t, kUrl, t.m_Url, simOnly ? none : item.m_strUrl);
    Put(t, kNote, t.m_Note, simOnly ? none : item.m_strNote);
    Put(t, kLocation, t.m_Location, simOnly ? none : location);
}

bool HandsetRows(EDBType type) { return type == EDB_ME || type == EDB_SM; }

}  // namespace

void zdz::PhonebookSession::ReadPboFromDB(CPhonebook& table, CPboItem& item, EDBType type, bool checkLimits) {
    // Each number on its own: a typed number beside an untyped one keeps its type out of its
    // text, and the untyped one keeps its text.
    for (int k = 1; k <= 5; ++k) {
        const CString stored = Get(table, kNumberColumn[k], NumberField(table, k));
        if (stored.Find(L'[') < 0) {
            item.Number(k) = stored;
            continue;
        }
        int code = 0;
        ParseDFNumber(stored, code, item.Number(k));
        item.NumberType(k) = zdz::PcToHandsetType(code, 16);
    }
    item.m_nIndex = item.m_nDialIndex = zdz::EntryIndex(table.m_EntryId);
    item.m_strName = Get(table, kName, table.m_Name);
    item.m_strNote = Get(table, kNote, table.m_Note);
    item.m_strUrl = Get(table, kUrl, table.m_Url);
    const CString emails = Get(table, kEmails, table.m_Emails);
    const int semicolon = emails.Find(L';');
    item.m_strEmail1 = semicolon >= 0 ? emails.Left(semicolon) : emails;
    item.m_strEmail2 = semicolon >= 0 ? emails.Mid(semicolon + 1) : CString();

    // The stored limits only matter on the way to the handset: a walk that lists or loads
    // rows reads no file for them.
    if (checkLimits && (m_app.m_eOperation == OP_WRITE || m_app.m_eOperation == OP_MOVE)) {
        const MobileStorage storage = m_app.m_eTarget == TARGET_ME ? STORAGE_ME : STORAGE_SM;
        const CRestrictPhonebook& limits = StoredLimits(storage);
        const int numberLen = limits.At(storage == STORAGE_ME ? RESTRICT_PBO_NUMBER_LEN : RESTRICT_PBO_SIM_NUMBER_LEN);
        const int nameLen = limits.At(storage == STORAGE_ME ? RESTRICT_PBO_NAME_LEN : RESTRICT_PBO_SIM_NAME_LEN);
        if (!m_bPboTooLong && m_app.m_eTarget == TARGET_SM) {
            bool more = false;
            for (int k = 2; k <= 5; ++k) more = more || !item.Number(k).IsEmpty();
            m_bPboTooLong = zdz::ExceedsLimit(item.m_strNumber1, numberLen) || more;
        }
        if (!m_bPboTooLong) {
            bool longer = zdz::ExceedsLimit(item.m_strName, nameLen);
            for (int k = 1; k <= 5; ++k) longer = longer || zdz::ExceedsLimit(item.Number(k), numberLen);
            m_bPboTooLong = longer;
        }
        for (int k = 1; k <= 5; ++k) item.Number(k) = zdz::CutToLimit(item.Number(k), numberLen);
        item.m_strName = zdz::CutToLimit(item.m_strName, nameLen);
        if (zdz::ExceedsLimit(item.m_strEmail1, limits.At(RESTRICT_PBO_EMAIL_LEN))) {
            item.m_strEmail1.Empty();
            m_bPboTooLong = true;
        }
        if (zdz::ExceedsLimit(item.m_strUrl, limits.At(RESTRICT_PBO_URL_CUT_LEN))) m_bPboTooLong = true;
        item.m_strUrl = zdz::CutToLimit(item.m_strUrl, limits.At(RESTRICT_PBO_URL_CUT_LEN));
    }
    if (HandsetRows(type)) {
        MarkRow(*this, table.m_EntryId, item.m_nIndex, item.m_nDialIndex, 1);
    }
    item.m_strNote.Remove(L'\r');
}

const CRestrictPhonebook& zdz::PhonebookSession::StoredLimits(MobileStorage storage) {
    auto& cached = m_storedLimits[storage == STORAGE_SM ? 1 : 0];
    if (!cached) {
        cached.emplace();
        cached->Load(storage);
    }
    return *cached;
}

void zdz::PhonebookSession::WritePboToDB(CPboItem item, CPhonebook& table, EDBType type, PCSuiteType suiteType) {
    const PCSuiteID id(suiteType, item.m_nIndex);
    zdz::SetInt(table.m_EntryId, table.m_length[kEntryId], table.m_status[kEntryId], static_cast<std::int32_t>(id.m_dwID));
    if (!item.m_strEmail2.IsEmpty()) item.m_strEmail1 = item.m_strEmail1 + L";" + item.m_strEmail2;
    if (RowsKeepTypes()) MakeItemType(item);
    PutContact(table, item, m_app.m_eTarget == TARGET_SM);
    // The columns no operation writes start empty rather than with the last row read.
    for (const Column unused : {kName2, kExtra10})
        table.m_status[unused] = DBSTATUS_S_ISNULL;
    for (std::size_t c = kLocation + 1; c < kColumns; ++c) table.m_status[c] = DBSTATUS_S_ISNULL;
    if (HandsetRows(type)) {
        MarkRow(*this, table.m_EntryId, item.m_nIndex, item.m_nDialIndex, 1);
    }
    table.Insert();
}

void zdz::PhonebookSession::ModifyPboToDB(CPboItem item, CPhonebook& table) {
    bool found = false;
    for (HRESULT hr = table.MoveFirst(); hr == S_OK; hr = table.MoveNext()) {
        if (!zdz::IsEntryIndex(table.m_EntryId, item.m_nIndex)) continue;
        MarkRow(*this, table.m_EntryId, item.m_nIndex, item.m_nDialIndex, 0);
        found = true;
        break;
    }
    if (!item.m_strEmail2.IsEmpty()) item.m_strEmail1 = item.m_strEmail1 + L";" + item.m_strEmail2;
    PutContact(table, item, false);
    table.m_length[kEntryId] = 4;
    table.m_status[kEntryId] = DBSTATUS_S_OK;
    // Without a matching row nothing is marked: the storage would be that of an unrelated row.
    if (!found) return;
    MarkRow(*this, table.m_EntryId, item.m_nIndex, item.m_nDialIndex, 1);
    table.SetData();
}

void zdz::PhonebookSession::DeletePboFromDB(CPboItem item, CPhonebook& table, EDBType type, int all) {
    if (all) {
        table.DeleteWhere({});
        return;
    }
    HRESULT hr = table.MoveFirst();
    if (FAILED(hr)) return;
    for (; hr == S_OK; hr = table.MoveNext()) {
        if (!zdz::IsEntryIndex(table.m_EntryId, item.m_nIndex)) continue;
        const int storage = zdz::EntryStorage(table.m_EntryId);
        if (type == EDB_PC) {
            table.Delete();
            return;
        }
        const bool fits = (type == EDB_ME && storage == STORAGE_ME) || (type == EDB_SM && storage == STORAGE_SM);
        if (!fits) continue;
        MarkRow(*this, table.m_EntryId, zdz::EntryIndex(table.m_EntryId), item.m_nDialIndex, 0);
        table.Delete();
        return;
    }
}
