// Phonebook memory information and the record-index and location-index tables.

#include "phonebook/PhonebookSession.h"
#include "link/Exchange.h"
#include "phonebook/PboWire.h"

#include <algorithm>

namespace {

// An identifier keeps 16 bits of an index: a handset reporting more slots is held to that.
constexpr int kMaxSlots = 0xFFFF;

// A negative count becomes 0 and 70000 becomes 65535, so the loops and tables sized from it stay
// in range.
int BoundSlots(int slots) { return std::clamp(slots, 0, kMaxSlots); }

}  // namespace

int zdz::PhonebookSession::GetPboInfo(SPboInfo& info) {
    info = SPboInfo{};
    if (m_app.m_eTarget == TARGET_ME || m_app.m_eTarget == TARGET_NONE) {
        m_app.m_eLastRead = zdz::AskRead(L"AT#PCBIT?\r", [&info](const zdz::Reply& reply) {
            return zdz::Judged(reply, zdz::pbo::ParseMemoryInfo(reply.Text(), info));
        });
        info.nSlots = BoundSlots(info.nSlots);
    } else if (m_app.m_eTarget == TARGET_SM) {
        m_SimScan = {};
        m_app.m_eLastRead = zdz::AskRead(L"AT#PBSCR=?\r", [&info](const zdz::Reply& reply) {
            return zdz::Judged(reply, zdz::pbo::ParseSimInfo(reply.Text(), info));
        });
        info.nSlots = BoundSlots(info.nSlots);
        if (m_app.m_eLastRead == zdz::ReadOutcome::Entry && m_app.m_eOperation != OP_WRITE && m_app.m_eOperation != OP_MOVE) {
            // Counting reads every location; kept, so that a LOAD need not read them again. One
            // that is not answered leaves the count unknown.
            for (int i = 0; i < info.nSlots; ++i) {
                CPboItem item;
                item.m_nDialIndex = i;
                if (ReadPbo(item)) m_SimScan.contacts.push_back(item);
                if (zdz::IsEmpty(m_app.m_eLastRead)) m_SimScan.empty.push_back(i);
                if (m_app.m_eLastRead == zdz::ReadOutcome::EmptyByError) m_SimScan.emptyByError.push_back(i);
                if (m_app.m_eLastRead == zdz::ReadOutcome::Skipped) m_SimScan.skipped.push_back(i);
                if (!zdz::IsKnownEmptyOrEntry(m_app.m_eLastRead)) {
                    m_SimScan.stoppedAt = i;
                    break;
                }
            }
            m_SimScan.whole = (zdz::IsKnownEmptyOrEntry(m_app.m_eLastRead) || info.nSlots == 0) && RecheckErrorAnswers(m_SimScan);
            info.nUsed = static_cast<int>(m_SimScan.contacts.size());
            if (m_SimScan.whole) m_app.m_eLastRead = zdz::ReadOutcome::Entry;
        }
    }
    return 1;
}

bool zdz::PhonebookSession::RecheckErrorAnswers(zdz::PboScan& scan) {
    if (scan.emptyByError.empty() || !m_pboEmptyForm.OtherFormSeen()) return true;
    for (const int location : scan.emptyByError) {
        CPboItem item;
        item.m_nDialIndex = location;
        const bool held = ReadPbo(item) != 0;
        if (held || m_app.m_eLastRead == zdz::ReadOutcome::Skipped) {
            if (held) scan.contacts.push_back(item);
            else scan.skipped.push_back(location);
            std::erase(scan.empty, location);
        } else if (!zdz::IsEmpty(m_app.m_eLastRead)) {
            return false;
        }
    }
    scan.emptyByError.clear();
    std::sort(scan.contacts.begin(), scan.contacts.end(),
              [](const CPboItem& a, const CPboItem& b) { return a.m_nDialIndex < b.m_nDialIndex; });
    return true;
}

void zdz::PhonebookSession::InitIndexArray(SPboInfo me, SPboInfo sm) {
    m_nPboSlotsME = BoundSlots(me.nSlots);
    m_nPboSlotsSM = BoundSlots(sm.nSlots);
    int zero = 0;
    // Elements run up to the slot count inclusive, so a location indexes its table directly.
    // InsertAt shifts what is already there, so the tables have to be empty beforehand.
    for (int i = 1; i <= m_nPboSlotsME; ++i) m_aPboDialIndexME.InsertAt(i, zero);
    for (int i = 1; i <= m_nPboSlotsME; ++i) m_aPboTblIndexME.InsertAt(i, zero);
    for (int i = 0; i <= m_nPboSlotsSM; ++i) m_aPboDialIndexSM.InsertAt(i, zero);
    for (int i = 0; i <= m_nPboSlotsSM; ++i) m_aPboTblIndexSM.InsertAt(i, zero);
}

void zdz::PhonebookSession::SaveRestrictPbo(SPboInfo me, SPboInfo sm) {
    CRestrictPhonebook restrict;
    const auto store = [&restrict](const SPboInfo& info, MobileStorage storage) {
        restrict.At(RESTRICT_PBO_NUMBER_LEN) = info.nNumberLen;
        restrict.At(RESTRICT_PBO_EMAIL_LEN) = info.nEmailLen;
        restrict.At(RESTRICT_PBO_NAME_LEN) = info.nNameLen;
        restrict.At(RESTRICT_PBO_ETC_LEN) = info.nEtcLen;
        restrict.At(RESTRICT_PBO_URL_LEN) = info.nUrlLen;
        restrict.At(RESTRICT_PBO_URL_CUT_LEN) = info.nUrlLen;
        for (int pos = RESTRICT_PBO_SPARE_FIRST; pos <= RESTRICT_PBO_SPARE_LAST; ++pos)
            restrict.At(static_cast<ERestrictPbo>(pos)) = 0;
        restrict.Store(storage);
    };
    store(me, STORAGE_ME);
    store(sm, STORAGE_SM);
    for (auto& cached : m_storedLimits) cached.reset();  // read back afresh on next use
}

// Null for any other storage; FirstFree and Mark both accept it.
CArray<int, int&>* zdz::PhonebookSession::TblIndex(MobileStorage storage) {
    return storage == STORAGE_ME ? &m_aPboTblIndexME : storage == STORAGE_SM ? &m_aPboTblIndexSM : nullptr;
}

CArray<int, int&>* zdz::PhonebookSession::DialIndex(MobileStorage storage) {
    return storage == STORAGE_ME ? &m_aPboDialIndexME : storage == STORAGE_SM ? &m_aPboDialIndexSM : nullptr;
}

namespace {

// First free element of a table: 1 to slots for the handset memory, 0 to slots for the SIM.
int FirstFree(const CArray<int, int&>* table, MobileStorage storage, int slots) {
    if (!table) return -1;
    // A table not yet filled has size 0, which makes last -1 and the result -1.
    const int last = std::min(slots, table->GetSize() - 1);
    for (int i = storage == STORAGE_ME ? 1 : 0; i <= last; ++i)
        if (table->GetAt(i) == 0) return i;
    return -1;
}

// An index outside the table (a row of another handset, an odd reply) changes nothing.
void Mark(CArray<int, int&>* table, int index, int value) {
    if (table && index >= 0 && index < table->GetSize()) table->SetAt(index, value);
}

}  // namespace

// Finding an index does not reserve it: until UpdatePboTblIndex marks it with a nonzero value, the
// next call returns the same one.
int zdz::PhonebookSession::GetPboTblFreeIndex(MobileStorage storage) {
    return FirstFree(TblIndex(storage), storage, storage == STORAGE_ME ? m_nPboSlotsME : m_nPboSlotsSM);
}

int zdz::PhonebookSession::GetPboDialFreeIndex(MobileStorage storage) {
    return FirstFree(DialIndex(storage), storage, storage == STORAGE_ME ? m_nPboSlotsME : m_nPboSlotsSM);
}

void zdz::PhonebookSession::UpdatePboTblIndex(int index, int value, MobileStorage storage) { Mark(TblIndex(storage), index, value); }

void zdz::PhonebookSession::UpdatePboDialIndex(int index, int value, MobileStorage storage) { Mark(DialIndex(storage), index, value); }

// The item plays no part: the answer comes from the location marks alone, not from the
// record-index table.
int zdz::PhonebookSession::CheckWritableMemory(CPboItem) {
    const bool sim = m_app.m_eTarget == TARGET_SM;
    const CArray<int, int&>& table = sim ? m_aPboDialIndexSM : m_aPboDialIndexME;
    const int last = std::min(sim ? m_nPboSlotsSM - 1 : m_nPboSlotsME, table.GetSize() - 1);
    int free = 0;
    for (int i = 1; i <= last; ++i)
        if (table.GetAt(i) == 0) ++free;
    return free >= 1 ? 1 : 0;
}
