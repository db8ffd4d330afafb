// The connected handset: who it is, what it can do, and the limits start-up stored for it.

#include "conmgr/ErrorLine.h"
#include "conmgr/Transport.h"
#include "files/PrivateFiles.h"
#include "platform/NClientDll.h"
#include "platform/VLComn.h"
#include "settings/Settings.h"
#include "vlcomn/StoredFiles.h"
#include "vllib/VLLib.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Identification replies are plain AT text: complete on a final OK or a whole error line. A
// model name that begins with the word ("\r\nERROR-FREE 2\r\n") does not end the reply.
int IdentityEnd(unsigned char* received, unsigned long count, int&, int&) {
    const std::string_view text(reinterpret_cast<const char*>(received), count);
    if (text.ends_with("OK\r\n")) return 0;
    if (!text.ends_with("\r\n")) return 1;
    return conmgr::ErrorAnswerOf(text) == conmgr::ErrorAnswer::None ? 1 : 0;
}

// The link of the identification: the run's own link, opened once. It stays open for the
// start-up's CM_InitConMgr once the handset has said who it is, and is closed on every other
// path.
class IdentityLink {
public:
    IdentityLink() { conmgr::OpenForStart(&IdentityEnd); }
    ~IdentityLink() {
        if (m_keep) return;
        try {
            CM_DeInitConMgr();
        } catch (const CConMgrError&) {
            // Closing a link that is gone anyway: nothing to report.
        }
    }
    void Keep() { m_keep = true; }
    IdentityLink(const IdentityLink&) = delete;
    IdentityLink& operator=(const IdentityLink&) = delete;

    // The answer's value; throws when the handset refuses or says nothing. With required false
    // (the maker, free text), those give an empty value instead.
    // An answer without a value ("OK" alone: a stray OK ahead of the real reply, say) is asked
    // once more once the line is back in step, so that the real reply, arriving late, can never
    // become the answer to the next question.
    CString Ask(const wchar_t* command, const wchar_t* prefix, bool required) {
        if (!m_reply) {
            // Not zeroed: its 320 KB would be written (and faulted in) for a few short answers.
            m_reply = std::make_unique_for_overwrite<wchar_t[]>(CM_RESPONSE_CHARS);
            m_reply[0] = L'\0';
        }
        const std::wstring_view name = std::wstring_view(command).substr(0, std::wcslen(command) - 1);
        vlcomn::IdentityAnswer answer;
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (attempt > 0 && !CM_Resync(-1))
                throw CConMgrError(CM_ERR_OUT_OF_STEP, L"could not identify the handset: its replies do not keep step with the commands");
            conmgr::SendAtStart(command, m_reply.get());
            answer = vlcomn::ParseIdentityAnswer(m_reply.get(), command, prefix);
            if (answer.kind != vlcomn::IdentityAnswer::Kind::Empty) break;
        }
        if (answer.kind == vlcomn::IdentityAnswer::Kind::Value) return CString(answer.value);
        if (!required) return {};
        const std::wstring why = answer.kind == vlcomn::IdentityAnswer::Kind::Refused ? L" refused" : L" gave no answer";
        const std::wstring text = L"could not identify the handset: " + std::wstring(name) + why;
        throw CConMgrError(CM_ERR_IDENTITY, text.c_str());
    }

private:
    std::unique_ptr<wchar_t[]> m_reply;
    bool m_keep = false;
};

struct ModelRecord {
    const wchar_t* model;
    bool dynamicFields;
    bool checkDuplicates;
    int emails;
};

// Built-in capability records of the models the suite knows.
constexpr ModelRecord kModels[] = {
    {L"TX-100", false, false, 2},
    {L"TX-200", false, true, 2},
    {L"TX-310 NORTH_ALPHA", true, true, 2},
    {L"QX-R204", true, false, 2},
};

HWND g_callbackWindow = nullptr;
PhoneNoticeFn g_phoneNotices = nullptr;

std::string RestrictionPath(MobileStorage storage) {
    CurrentPhoneInfo info;
    bool ok = false;
    CurrentPhone().GetPhoneInfo(ok, &info);
    std::string name = vllib::MirrorFileName(info.m_strModel.str(), info.m_strSerialNo.str());
    name.resize(name.size() - 3);  // without ".db"
    return settings::DataDirectory() + "/" + name + (storage == STORAGE_SM ? "-limits-SM.txt" : "-limits-ME.txt");
}

// The whole file, or false when it cannot be read.
bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return !in.bad();
}

// Written whole and privately (a reader never sees half of it). A file that already says it is
// left alone: the rename costs more than the read (on ext4 it starts the write-back of the
// file it replaces), and most runs meet the same handset and limits again.
bool WriteFileWhole(const std::string& path, const std::string& text) {
    if (std::string now; ReadFile(path, now) && now == text) return true;
    try {
        files::WriteWhole(path, text);
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

std::string LastPhonePath() { return settings::DataDirectory() + "/last-phone.json"; }

void RememberPhone(const CString& model, const CString& serial, const CString& maker) {
    try {
        WriteFileWhole(LastPhonePath(), vlcomn::FormatLastPhone(model, serial, maker));
    } catch (const std::exception&) {
        // Remembering the handset is a convenience; start-up goes on without it.
    }
}

bool LastPhone(CString& model, CString& serial, CString& maker) {
    try {
        std::string text;
        return ReadFile(LastPhonePath(), text) && vlcomn::ParseLastPhone(text, model, serial, maker);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

CCurrentPhone& CurrentPhone() {
    static CCurrentPhone phone;
    return phone;
}

void CCurrentPhone::Reset() { *this = CCurrentPhone(); }

void CCurrentPhone::SetPhone(const CString& model, const CString& serial, const CString& maker) {
    m_strModel = model;
    m_strSerialNo = serial;
    m_strMaker = maker;
    m_bIsOnline = true;
    m_bDetected = true;
    std::string ignored;
    m_caps = CapabilitiesOf(model, &ignored);
    if (!ignored.empty() && g_phoneNotices) g_phoneNotices(ignored);
}

void CCurrentPhone::Identify() {
    if (m_bDetected && m_bIsOnline) return;
    try {
        settings::Link settings;
        try {
            settings = settings::CurrentLink();
        } catch (const std::invalid_argument& e) {
            throw CConMgrError(CM_ERR_SETTINGS, FromUtf8(e.what()).c_str());
        }
        if (settings.model && settings.serial) {
            SetPhone(CString(FromUtf8(*settings.model)), CString(FromUtf8(*settings.serial)));
            return;
        }
        CString maker, name, sn;
        {
            IdentityLink link;
            maker = link.Ask(L"AT+CGMI\r", L"+CGMI:", false);
            name = link.Ask(L"AT+CGMM\r", L"+CGMM:", true);
            sn = link.Ask(L"AT+CGSN\r", L"+CGSN:", true);
            link.Keep();
        }
        SetPhone(name, sn, maker);
        RememberPhone(name, sn, maker);
    } catch (const CConMgrError& error) {
        conmgr::RememberError(error);
        throw;
    }
}

void CCurrentPhone::Detect() {
    if (m_bDetected) return;
    try {
        Identify();
    } catch (const CConMgrError&) {
        // No handset: the tables of the last handset seen, or of an unknown one.
        CString name, sn, maker;
        if (LastPhone(name, sn, maker)) SetPhone(name, sn, maker);
        m_bIsOnline = false;
        m_bDetected = true;
    }
}

void CCurrentPhone::GetPhoneInfo(bool& ok, CurrentPhoneInfo* info) {
    Detect();
    ok = m_bIsOnline;
    if (!info) return;
    info->m_strModel = m_strModel.IsEmpty() ? CString(L"unknown") : m_strModel;
    info->m_strSerialNo = m_strSerialNo.IsEmpty() ? CString(L"unknown") : m_strSerialNo;
    info->m_strMaker = m_strMaker;
}

void SetPhoneNotices(PhoneNoticeFn notice) { g_phoneNotices = notice; }

CCapabilities CapabilitiesOf(const CString& model, std::string* ignored) {
    CCapabilities caps;
    caps.m_nEmailCount = 2;
    for (const auto& m : kModels) {
        if (model.CompareNoCase(m.model) != 0) continue;
        caps.m_bPboUseDynamicFields = m.dynamicFields;
        caps.m_bPboUseCheckWriteDuplication = m.checkDuplicates;
        caps.m_nEmailCount = m.emails;
    }
    const auto path = settings::Get("ZEDUDUZA_PROFILE");
    if (!path) return caps;
    std::string text, error;
    if (!ReadFile(*path, text)) error = "cannot read it";
    else vlcomn::ApplyProfile(text, ToUtf8(model.str()), caps, error);
    if (!error.empty() && ignored) *ignored = "ignoring profile file " + *path + ": " + error;
    return caps;
}

void CDeviceMonitor::RegisterCallbackWindow(HWND window) { g_callbackWindow = window; }
HWND CDeviceMonitor::GetCallbackWindow() { return g_callbackWindow; }

bool CRestrictPhonebook::Load(MobileStorage storage) {
    try {
        std::string text;
        return ReadFile(RestrictionPath(storage), text) && vlcomn::ParseRestrictionRecord(text, m_nField);
    } catch (const std::exception&) {
        return false;
    }
}

bool CRestrictPhonebook::Store(MobileStorage storage) {
    // The SIM's number and name limits are read back from positions of their own.
    if (storage == STORAGE_SM) {
        At(RESTRICT_PBO_SIM_NUMBER_LEN) = At(RESTRICT_PBO_NUMBER_LEN);
        At(RESTRICT_PBO_SIM_NAME_LEN) = At(RESTRICT_PBO_NAME_LEN);
    }
    try {
        return WriteFileWhole(RestrictionPath(storage), vlcomn::FormatRestrictionRecord(m_nField));
    } catch (const std::exception&) {
        return false;
    }
}
