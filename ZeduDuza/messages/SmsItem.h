#pragma once
// One short message as it sits in a box of the handset or in a row of a message table, the
// enumerations that travel with it, and the counts of the handset's message memory.

#include <zeduduza/framework/COleDateTime.h>
#include <zeduduza/framework/CString.h>
#include <zeduduza/platform/VLComn.h>

#include <cstdint>

// The box of a message; the numbers are those of the /TSMS: option.
enum MsgClass : int {
    MSGCLASS_INBOX = 0,   // received messages
    MSGCLASS_DRAFTS = 1,  // saved messages: a written message goes here
    MSGCLASS_OUTBOX = 2,  // sent messages
    MSGCLASS_ANY = 9,     // a counting filter only; never stored in a key
};

// What IsSendSMSSucess answers; it decides nothing.
enum SMSTxtType : int { SMSTXT_TEXT = 1 };

// The handset's sending state, the number of its "#PMODE: n" answer passed through unchanged.
enum ESendingStatus : int {
    SENDING_UNKNOWN = -1,  // no state could be read from the answer (a refusal, a broken line)
    SENDING_IDLE = 0,      // nothing was sent
    SENDING_BUSY = 1,      // the handset is sending
    SENDING_SENT = 2,      // sent: the sent copy is at index 0 of the sent box
    SENDING_FAILED = 3,    // the network did not take it
    SENDING_STOPPED = 4,   // stopped at the PC's request
};

class CSmsItem {
public:
    CSmsItem() = default;
    CSmsItem(const CSmsItem& other) = default;
    CSmsItem& operator=(const CSmsItem& other) = default;
    ~CSmsItem() = default;

    // Empties the content and keeps the message key.
    void InitMembers();

    // The message key, one stored word: bits 0-15 the index in its box, 16-19 the class,
    // 20-27 uninterpreted (kept as they come), 28-30 the storage, 31 "storage unset".
    std::uint32_t m_dwKey = 0;

    int Index() const { return static_cast<int>(m_dwKey & 0xFFFFu); }
    void SetIndex(int index) { Put(0, 0xFFFFu, static_cast<std::uint32_t>(index)); }
    static constexpr unsigned kClassShift = 16;
    static constexpr std::uint32_t kClassMask = 0xFu;
    MsgClass Class() const { return static_cast<MsgClass>((m_dwKey >> kClassShift) & kClassMask); }
    void SetClass(MsgClass cls) { Put(kClassShift, kClassMask, static_cast<std::uint32_t>(cls)); }
    unsigned KeyBits() const { return (m_dwKey >> 20) & 0xFFu; }
    void SetKeyBits(unsigned bits) { Put(20, 0xFFu, bits); }
    // 0 to 7 as stored, not only the MobileStorage values.
    static constexpr unsigned kStorageShift = 28;
    static constexpr std::uint32_t kStorageMask = 0x7u;
    int Storage() const { return static_cast<int>((m_dwKey >> kStorageShift) & kStorageMask); }
    void SetStorage(int storage) { Put(kStorageShift, kStorageMask, static_cast<std::uint32_t>(storage)); }
    bool StorageUnset() const { return (m_dwKey >> 31) != 0; }
    void SetStorageUnset(bool unset) { Put(31, 0x1u, unset ? 1u : 0u); }

    std::int32_t m_nExtra = 0;        // kept with the message; the table keeps its low 16 bits
    CString m_strRecipient[10];       // destinations of an outgoing message; empty slots anywhere
    CString m_strCallback;            // the number after the destinations; a received message's sender
    std::int32_t m_nUnused5[6] = {};  // copied with the record, used by no operation here
    CString m_strUnused11;
    std::int32_t m_nUnused12[5] = {};
    CString m_strText;
    COleDateTime m_dtTime;
    std::int32_t m_nUnused19 = 0;
    bool m_bMark1 = false;
    bool m_bMark2 = false;
    bool m_bUnused22 = false;

private:
    void Put(unsigned shift, std::uint32_t mask, std::uint32_t value) {
        m_dwKey = (m_dwKey & ~(mask << shift)) | ((value & mask) << shift);
    }
};

// The message memory's counts, as ReadSmsInfo places them.
struct SSmsInfo {
    std::int32_t nSlot[6];
};

namespace zdz::sms {

// Where ReadSmsInfo puts each count of the "#PSSEL:" answer.
inline constexpr int kInfoDrafts = 0;
inline constexpr int kInfoReceived = 2;
inline constexpr int kInfoSent = 4;

// Messages each memory holds, all boxes together.
inline constexpr int kCapacityME = 200;
inline constexpr int kCapacitySM = 50;

}  // namespace zdz::sms
