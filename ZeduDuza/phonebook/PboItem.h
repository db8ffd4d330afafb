#pragma once
// One contact as it travels between the handset, the record and the phonebook tables.

#include "framework/CString.h"
#include "platform/VLComn.h"

#include <cstdint>
#include <set>

class CPboItem {
public:
    CPboItem() = default;
    CPboItem(const CPboItem& other);
    CPboItem& operator=(const CPboItem& other);
    ~CPboItem() = default;

    int m_nIndex = 0;       // record index on the handset (first field of a read reply)
    int m_nDialIndex = 0;   // location number: what the read and write commands address
    CString m_strNumber1;
    CString m_strNumber2;
    CString m_strNumber3;
    CString m_strNumber4;
    CString m_strNumber5;
    CString m_strName;
    CString m_strEmail1;
    CString m_strEmail2;
    CString m_strNote;
    CString m_strUrl;
    int m_nNumberType0 = 0;
    int m_nNumberType1 = 0;
    int m_nNumberType2 = 0;
    int m_nNumberType3 = 0;
    int m_nNumberType4 = 0;
    int m_nNumberType5 = 0;

    // Number k (1 to 5) and its type code.
    CString& Number(int k);
    const CString& Number(int k) const;
    int& NumberType(int k);
    int NumberType(int k) const;
};

class CPhoneNo {
public:
    CPhoneNo() = default;
    CPhoneNo(const CPhoneNo& other);
    CPhoneNo& operator=(const CPhoneNo& other);

    CString m_strNumber;
};

// An entry's identifier: the PCSuiteType in bits 16 to 31 (the storage in bits 28 to 30),
// the low 16 bits of the record index in bits 0 to 15.
class PCSuiteID {
public:
    PCSuiteID() = default;
    explicit PCSuiteID(std::uint32_t id) : m_dwID(id) {}
    PCSuiteID(PCSuiteType type, int index)
        : m_dwID((static_cast<std::uint32_t>(type) << 16) | (static_cast<std::uint32_t>(index) & 0xFFFF)) {}

    int Index() const { return static_cast<int>(m_dwID & 0xFFFF); }
    int Storage() const { return static_cast<int>((m_dwID >> 28) & 0x7); }
    PCSuiteType Type() const { return static_cast<PCSuiteType>(m_dwID >> 16); }
    std::uint32_t m_dwID = 0;
};

enum EDBType { EDB_ME = 0, EDB_PC = 2, EDB_SM = 3 };

// Size and field limits of one phonebook memory.
struct SPboInfo {
    int nSlots;
    int nUsed;
    int nNumberLen;
    int nEmailLen;
    int nNameLen;
    int nEtcLen;
    int nUrlLen;
};

class CIndexHelper {
public:
    CIndexHelper() = default;
    CIndexHelper(const CIndexHelper& other) = default;
    CIndexHelper& operator=(const CIndexHelper& other) = default;
    ~CIndexHelper() { m_set.clear(); }

    int m_n1 = 0;
    int m_n2 = 0;
    int m_n3 = 0;
    std::set<int> m_set;
};

namespace zdz {

// The two codings of a number's type: the handset's 0 to 4 and the PC's 1 to 5.
struct NumberTypeCode {
    int handset;
    int pc;
};
inline constexpr NumberTypeCode kNumberTypeCodes[] = {{0, 1}, {1, 2}, {2, 3}, {3, 5}, {4, 4}};

// The other coding of a code, or fallback when the code is outside its coding.
int HandsetToPcType(int handsetCode, int fallback);
int PcToHandsetType(int pcCode, int fallback);

// What makes a handset-memory contact: a number, an e-mail address or a URL (a name or a
// note alone does not).
bool HasNumber(const CPboItem& item);
bool HoldsContact(const CPboItem& item);

// The leftmost characters within a handset limit; a limit the handset never reported (0 or
// less) cuts nothing, so that an unknown limit never empties a field on its way to the handset.
CString CutToLimit(const CString& text, int limit);
bool ExceedsLimit(const CString& text, int limit);

// Long-record handsets take the longer phonebook records: the upper-cased model holds "R204"
// after its first character, or the model is "TX-310 NORTH_ALPHA" in any case.
bool IsLongRecordModel(const CString& model);

}  // namespace zdz
