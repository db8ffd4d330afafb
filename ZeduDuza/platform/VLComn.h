#pragma once
// The suite's common library, as this library and the agents call it: the connected handset
// and its capability record, the restriction records and a few small value classes.

#include <zeduduza/framework/CString.h>
#include <zeduduza/framework/Types.h>

#include <cstdint>
#include <string>

// Which phonebook memory of the handset.
enum MobileStorage { STORAGE_ME = 0, STORAGE_SM = 1 };

// The kind of an entry, kept in the high half of its identifier; bits 12 to 14 of the type
// (28 to 30 of the identifier) hold the MobileStorage.
enum PCSuiteType : int {
    PCSUITE_NONE = 0,
    PCSUITE_PBO_ME = 0x0001,
    PCSUITE_PBO_SM = 0x1001,
};

enum OrgClass : int;

// Names the handset's phone-mirror database: the first two strings; the third is free text.
struct CurrentPhoneInfo {
    CString m_strModel;
    CString m_strSerialNo;
    CString m_strMaker;
};

// One capability list, in declaration order; each entry gives the field and its accessor.
#define ZDZ_CAPS_PBO(X)                                                                                       \
    X(PboUseDynamicFields) X(PboUseUrl) X(PboUseAnniversary) X(PboUseNickname) X(PboUseNote) X(PboUsePager) \
    X(PboUseOther) X(PboUseCheckWriteDuplication)
#define ZDZ_CAPS_ORG(X)                                                                                          \
    X(OrgUseExtendedCalendar) X(OrgUseTempIndex) X(OrgUseEachIndex) X(OrgUseAlarmTone) X(OrgUseRepeatValue)    \
    X(OrgUseExpiryCombo) X(OrgAlarmUseWeekUnit) X(OrgTaskUseCheckDate) X(OrgTaskUseAlarm) X(SmsDraftsSaveNumber) \
    X(OrgMemoUseDate) X(OrgMemoDateEditable) X(ProfileAddedAtZero) X(OrgUseLocation) X(OrgUseFixedRepeat)       \
    X(OrgTaskUseStartDate) X(OrgScheUseEndDate) X(OrgScheUseSubject) X(OrgScheUseRepeat) X(OrgScheUseContact)   \
    X(OrgScheUseManualTime) X(OrgAlarmUseInterval) X(OrgTaskUseComplete) X(OrgScheUseComboSubject)              \
    X(OrgScheUseEndTime) X(OrgScheUsePeriodDate) X(OrgScheUseAlarmCheckbox) X(OrgScheUseStartDate)              \
    X(OrgAnniUseAlarmValue) X(OrgTaskUseDueTime) X(OrgScheSupportMinAlarm) X(OrgScheUseNoAlarmString)           \
    X(OrgCountUseAlarm) X(SmsUseSim) X(SmsUseSim2) X(OrgTaskUseDueTimeCombo) X(SmsUseDrafts) X(SmsUseSendername) \
    X(SmsUseSend) X(SmsUseSave) X(SmsUseForward) X(SmsUseDelete) X(SmsUseCancelSending) X(OrgAnniUseRepeateBtn) \
    X(OrgAnniUseRepeateCombo) X(OrgCountUseAlarmCombo) X(OrgCountUseTargetTime) X(OrgCountuseDDayString)        \
    X(OrgCountAbleStartDate) X(OrgCountUseOnthedayString) X(OrgTaskUseForwardStatus)
#define ZDZ_CAPS_TAIL(X)                                                                                        \
    X(PrtScheUseDate) X(PrtScheUseStartDate) X(SmsUseTemplate) X(SmsUseGSMPhoneMemory) X(SmsUseCopyPC2PH)     \
    X(SmsUseMovePH2PC) X(SmsUseModify) X(UseHebrew)

// What the suite knows a handset model can do.
struct CCapabilities {
#define ZDZ_CAP_FIELD(name) bool m_b##name = false;
    ZDZ_CAPS_PBO(ZDZ_CAP_FIELD)
    std::int32_t m_nEmailCount = 0;
    std::int32_t m_nPostalCount = 0;
    bool m_bPboUseDetailIndex = false;
    bool m_bOrgSupported[7] = {};
    ZDZ_CAPS_ORG(ZDZ_CAP_FIELD)
    std::uint8_t m_uSIMUse = 0;
    std::uint8_t m_uSIM2Use = 0;
    ZDZ_CAPS_TAIL(ZDZ_CAP_FIELD)
#undef ZDZ_CAP_FIELD
};

class CCurrentPhone {
public:
    bool IsOnline() const { return m_bIsOnline; }
    CString GetModel() const { return m_strModel; }
    // Fills the three strings of the connected handset; ok says whether a handset answered.
    // Without one (no device set, a link error), the strings are those of the last handset
    // seen, or "unknown".
    void GetPhoneInfo(bool& ok, CurrentPhoneInfo* info);
    void RegisterChangeNotify(HWND window) { m_hNotifyWnd = window; }
    HWND GetChangeNotifyWindow() const { return m_hNotifyWnd; }

#define ZDZ_CAP_ACCESSOR(name) bool name() const { return m_caps.m_b##name; }
    ZDZ_CAPS_PBO(ZDZ_CAP_ACCESSOR)
    int GetEmailCount() const { return m_caps.m_nEmailCount; }
    int GetPostalCount() const { return m_caps.m_nPostalCount; }
    bool PboUseDetailIndex() const { return m_caps.m_bPboUseDetailIndex; }
    bool OrgGetSupported(OrgClass cls) const {
        const int i = static_cast<int>(cls);
        return i >= 0 && i < 7 && m_caps.m_bOrgSupported[i];
    }
    ZDZ_CAPS_ORG(ZDZ_CAP_ACCESSOR)
    int SIMUse() const { return m_caps.m_uSIMUse; }
    int SIM2Use() const { return m_caps.m_uSIM2Use; }
    ZDZ_CAPS_TAIL(ZDZ_CAP_ACCESSOR)
#undef ZDZ_CAP_ACCESSOR

    // Reads the handset's identity: from the link settings' model and serial number
    // (ZEDUDUZA_MODEL and ZEDUDUZA_SERIAL) when both are set, else on the connection manager's
    // link (AT+CGMI, AT+CGMM, AT+CGSN), which stays open for the start-up's CM_InitConMgr once
    // the handset has answered and is closed when it has not; it remembers it as the last handset. Throws CConMgrError when the link fails or the handset
    // will not say its model or serial number; the last handset remembered is then kept.
    // Start-up calls it before it opens any table; once it succeeded it asks no more.
    void Identify();
    // Forgets the handset, so that the next use asks again (a new connection, a test).
    void Reset();
    // Takes the identity and capabilities from the caller instead of asking the handset.
    void SetPhone(const CString& model, const CString& serial, const CString& maker = L"");
    const CCapabilities& Capabilities() const { return m_caps; }

private:
    void Detect();

    bool m_bIsOnline = false;
    CString m_strModel;
    bool m_bDetected = false;
    CString m_strSerialNo;
    CString m_strMaker;
    HWND m_hNotifyWnd = nullptr;
    CCapabilities m_caps;
};

// The one object describing the connected handset.
CCurrentPhone& CurrentPhone();

// The built-in record of a model, with any override from the profile file (ZEDUDUZA_PROFILE).
// A profile file that cannot be read or is no profile is ignored; why is put in *ignored
// ("ignoring profile file PATH: WHY"), which is left alone otherwise.
CCapabilities CapabilitiesOf(const CString& model, std::string* ignored = nullptr);

// Where the current handset's notes go (a profile file ignored when its capabilities were
// taken): to the function the program names, or nowhere. The library itself writes nothing.
using PhoneNoticeFn = void (*)(const std::string& text);
void SetPhoneNotices(PhoneNoticeFn notice);

class CDeviceMonitor {
public:
    static void RegisterCallbackWindow(HWND window);
    static HWND GetCallbackWindow();
};

class CWnd {
public:
    HWND GetSafeHwnd() const { return m_hWnd; }
    HWND m_hWnd = nullptr;
};

inline void RegisterChangeNotify(CWnd* window) { CurrentPhone().RegisterChangeNotify(window ? window->m_hWnd : nullptr); }
inline void RegisterCallbackWindow(CWnd* window) { CDeviceMonitor::RegisterCallbackWindow(window ? window->m_hWnd : nullptr); }

class CDeviceInfo {
public:
    CDeviceInfo() = default;
    CDeviceInfo(unsigned int port, CString model, CString serial)
        : m_uPort(port), m_strModel(std::move(model)), m_strSN(std::move(serial)) {}
    unsigned int GetPort() const { return m_uPort; }
    const CString& GetModel() const { return m_strModel; }
    const CString& GetSN() const { return m_strSN; }
    bool operator==(const CDeviceInfo& other) const { return m_strModel == other.m_strModel && m_strSN == other.m_strSN; }
    bool operator!=(const CDeviceInfo& other) const { return !(*this == other); }

    unsigned int m_uPort = 0;
    CString m_strModel;
    CString m_strSN;
};

class CPCSuiteApp {
public:
    PCSuiteType GetActiveType() const { return m_eActiveType; }
    void SetActiveType(PCSuiteType type) { m_eActiveType = type; }

    PCSuiteType m_eActiveType = PCSUITE_NONE;
};

// The positions of a phonebook restriction record, counted from 1: the longest text each field
// of a contact may hold in one memory.
enum ERestrictPbo : int {
    RESTRICT_PBO_NUMBER_LEN = 1,      // a number (handset memory)
    RESTRICT_PBO_SIM_NUMBER_LEN = 2,  // a number on the SIM; the store keeps position 1 here for the SIM
    RESTRICT_PBO_SIM_NAME_LEN = 3,    // a name on the SIM; the store keeps position 5 here for the SIM
    RESTRICT_PBO_EMAIL_LEN = 4,
    RESTRICT_PBO_NAME_LEN = 5,        // a name (handset memory)
    RESTRICT_PBO_ETC_LEN = 6,         // the note and the other free texts
    RESTRICT_PBO_URL_LEN = 7,
    RESTRICT_PBO_URL_CUT_LEN = 8,     // the URL length the table mapping tests and cuts to
    RESTRICT_PBO_SPARE_FIRST = 9,     // 9 to 16: not used, stored as 0
    RESTRICT_PBO_SPARE_LAST = 16,
};
inline constexpr int kRestrictPboFields = 16;

// Field limits of one phonebook memory, kept per handset in the data directory.
class CRestrictPhonebook {
public:
    CRestrictPhonebook() = default;
    ~CRestrictPhonebook() = default;
    CRestrictPhonebook& operator=(const CRestrictPhonebook& other) = default;
    bool Load(MobileStorage storage);   // true when a stored record was read
    bool Store(MobileStorage storage);  // true when the record was written

    std::int32_t& At(ERestrictPbo position) { return m_nField[position - 1]; }
    std::int32_t At(ERestrictPbo position) const { return m_nField[position - 1]; }
    std::int32_t m_nField[kRestrictPboFields] = {};
};

class CRestrictProfile {
public:
    CRestrictProfile& operator=(const CRestrictProfile& other) = default;
    std::int32_t m_nField[10] = {};
};

class CRestrictSMS {
public:
    CRestrictSMS& operator=(const CRestrictSMS& other) = default;
    std::int32_t m_nField[3] = {};
};

class CLaunchMon {
public:
    CLaunchMon& operator=(const CLaunchMon& other) = default;
    bool IsLoaded() const { return m_nField[1] != 0; }
    std::int32_t m_nField[5] = {};
};

class CComnAgent {
public:
    CComnAgent& operator=(const CComnAgent& other) = default;
    std::int32_t m_nField = 0;
};
