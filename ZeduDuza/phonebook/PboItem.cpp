/*
 * Gives access to a contact's numbers and their types by position, translates type codes between
 * the handset's and the PC's codings, and decides whether an item counts as a contact. Callers
 * loop over positions 1 to 5 instead of naming fields. Both translations search the same table of
 * pairs, so a changed pair affects both directions.
 */
#include "phonebook/PboItem.h"

CPboItem::CPboItem(const CPboItem& other) = default;
CPboItem& CPboItem::operator=(const CPboItem& other) = default;

CPhoneNo::CPhoneNo(const CPhoneNo& other) = default;
CPhoneNo& CPhoneNo::operator=(const CPhoneNo& other) = default;

// A position outside 1 to 5 lands on number 5 rather than failing.
CString& CPboItem::Number(int k) {
    switch (k) {
    case 1: return m_strNumber1;
    case 2: return m_strNumber2;
    case 3: return m_strNumber3;
    case 4: return m_strNumber4;
    default: return m_strNumber5;
    }
}

const CString& CPboItem::Number(int k) const { return const_cast<CPboItem*>(this)->Number(k); }

// Unlike Number, this takes position 0 as a field of its own.
int& CPboItem::NumberType(int k) {
    switch (k) {
    case 0: return m_nNumberType0;
    case 1: return m_nNumberType1;
    case 2: return m_nNumberType2;
    case 3: return m_nNumberType3;
    case 4: return m_nNumberType4;
    default: return m_nNumberType5;
    }
}

int CPboItem::NumberType(int k) const { return const_cast<CPboItem*>(this)->NumberType(k); }

namespace zdz {

// Handset code 3 gives 5, while 4 stays 4; the codings do not differ by a fixed step.
int HandsetToPcType(int handsetCode, int fallback) {
    for (const auto& c : kNumberTypeCodes)
        if (c.handset == handsetCode) return c.pc;
    return fallback;
}

int PcToHandsetType(int pcCode, int fallback) {
    for (const auto& c : kNumberTypeCodes)
        if (c.pc == pcCode) return c.handset;
    return fallback;
}

bool HasNumber(const CPboItem& item) {
    for (int k = 1; k <= 5; ++k)
        if (!item.Number(k).IsEmpty()) return true;
    return false;
}

bool HoldsContact(const CPboItem& item) {
    return HasNumber(item) || !item.m_strEmail1.IsEmpty() || !item.m_strEmail2.IsEmpty() || !item.m_strUrl.IsEmpty();
}

}  // namespace zdz
