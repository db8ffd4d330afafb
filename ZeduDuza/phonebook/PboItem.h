#pragma once
// One contact as it travels between the handset, the record and the phonebook tables.

#include <zeduduza/framework/CString.h>
#include <zeduduza/platform/VLComn.h>
#include <zeduduza/record/EntryId.h>
#include <zeduduza/record/Limits.h>

#include <cstdint>
#include <set>
#include <vector>

class CPboItem {
public:
    CPboItem() = default;
    CPboItem(const CPboItem& other);
    CPboItem& operator=(const CPboItem& other);
    CPboItem(CPboItem&& other) noexcept = default;
    CPboItem& operator=(CPboItem&& other) noexcept = default;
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

// What reading a memory location by location gave. whole: every location was answered.
struct PboScan {
    std::vector<CPboItem> contacts;
    std::vector<int> empty;         // locations answered as empty, in this run
    std::vector<int> emptyByError;  // ... of them, those answered with a plain ERROR
    std::vector<int> skipped;       // locations holding what is no contact here (a name alone):
                                    // counted by the handset, neither mirrored nor written over
    int stoppedAt = -1;             // the location whose read ended the scan early; -1: none did
    bool whole = false;
};

}  // namespace zdz
