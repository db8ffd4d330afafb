// The connected handset: who it is, what it can do, and the limits start-up stored for it.

#include "platform/NClientDll.h"
#include "platform/VLComn.h"
#include "settings/Settings.h"
#include "vllib/VLLib.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Identification replies are plain AT text: complete on a final OK or error line.
int IdentityEnd(unsigned char* received, unsigned long count, int&, int&) {
    const std::string_view text(reinterpret_cast<const char*>(received), count);
    if (text.ends_with("OK\r\n")) return 0;
    if (text.ends_with("\r\n") && (text.find("ERROR") != text.npos)) return 0;
    return 1;
}

// "\r\n+CGMM: \"TX-310\"\r\n\r\nOK\r\n" and "\r\nTX-310\r\n\r\nOK\r\n" both give TX-310.
CString IdentityValue(const wchar_t* reply, const wchar_t* prefix) {
    std::wstring text(reply);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of(L"\r\n", pos);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty() || line == L"OK" || line.find(L"ERROR") != std::wstring::npos) continue;
        if (line.rfind(prefix, 0) == 0) line = line.substr(std::wcslen(prefix));
        while (!line.empty() && (line.front() == L' ' || line.front() == L'"')) line.erase(line.begin());
        while (!line.empty() && (line.back() == L' ' || line.back() == L'"')) line.pop_back();
        return CString(line);
    }
    return {};
}

CString Ask(const wchar_t* command, const wchar_t* prefix) {
    auto reply = std::make_unique<wchar_t[]>(CM_RESPONSE_CHARS);
    unsigned long received = 0;
    int status = 0;
    CM_Send(command, reply.get(), &received, &status, -1, 1, 10, 2, 0);
    return IdentityValue(reply.get(), prefix);
}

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

std::string RestrictionPath(MobileStorage storage) {
    CurrentPhoneInfo info;
    bool ok = false;
    CurrentPhone().GetPhoneInfo(ok, &info);
    std::string name = vllib::MirrorFileName(info.m_strModel.str(), info.m_strSerialNo.str());
    name.resize(name.size() - 3);  // without ".db"
    return settings::DataDirectory() + "/" + name + (storage == STORAGE_SM ? "-limits-SM.txt" : "-limits-ME.txt");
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
    m_caps = CapabilitiesOf(model);
}

namespace {

std::string LastPhonePath() { return settings::DataDirectory() + "/last-phone.json"; }

void RememberPhone(const CString& model, const CString& serial, const CString& maker) {
    try {
        const std::string path = LastPhonePath(), temporary = path + ".tmp";
        {
            std::ofstream out(temporary, std::ios::trunc);
            out << nlohmann::json{{"model", ToUtf8(model.str())}, {"serial", ToUtf8(serial.str())},
                                  {"maker", ToUtf8(maker.str())}}.dump()
                << '\n';
        }
        std::rename(temporary.c_str(), path.c_str());
    } catch (const std::exception&) {
        // Remembering the handset is a convenience; start-up goes on without it.
    }
}

bool LastPhone(CString& model, CString& serial, CString& maker) {
    try {
        std::ifstream in(LastPhonePath());
        if (!in) return false;
        const auto doc = nlohmann::json::parse(in);
        model = CString(FromUtf8(doc.value("model", "")));
        serial = CString(FromUtf8(doc.value("serial", "")));
        maker = CString(FromUtf8(doc.value("maker", "")));
        return !model.IsEmpty();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

void CCurrentPhone::Detect() {
    if (m_bDetected) return;
    m_bDetected = true;
    const auto model = settings::Get("ZEDUDUZA_MODEL");
    const auto serial = settings::Get("ZEDUDUZA_SERIAL");
    if (model && serial) {
        SetPhone(CString(FromUtf8(*model)), CString(FromUtf8(*serial)));
        return;
    }
    // Ask the handset itself, on a link of our own that closes before the agent opens its own.
    try {
        CM_InitConMgr(0, &IdentityEnd, nullptr, nullptr, 0);
        const CString maker = Ask(L"AT+CGMI\r", L"+CGMI:");
        const CString name = Ask(L"AT+CGMM\r", L"+CGMM:");
        const CString sn = Ask(L"AT+CGSN\r", L"+CGSN:");
        CM_DeInitConMgr();
        SetPhone(name, sn, maker);
        RememberPhone(name, sn, maker);
    } catch (const CConMgrError&) {
        try {
            CM_DeInitConMgr();
        } catch (const CConMgrError&) {
            // It never started: nothing to stop.
        }
        // No handset: the tables of the last handset seen, or of an unknown one.
        CString name, sn, maker;
        if (LastPhone(name, sn, maker)) SetPhone(name, sn, maker);
        m_bIsOnline = false;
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

CCapabilities CapabilitiesOf(const CString& model) {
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
    // {"TX-100": {"PboUseDynamicFields": true, "GetEmailCount": 1, ...}, ...}
    try {
        std::ifstream in(*path);
        const auto doc = nlohmann::json::parse(in);
        const std::string key = ToUtf8(model.str());
        if (!doc.contains(key)) return caps;
        const auto& record = doc.at(key);
#define ZDZ_CAP_LOAD(name) if (record.contains(#name)) caps.m_b##name = record.at(#name).get<bool>();
        ZDZ_CAPS_PBO(ZDZ_CAP_LOAD)
        ZDZ_CAPS_ORG(ZDZ_CAP_LOAD)
        ZDZ_CAPS_TAIL(ZDZ_CAP_LOAD)
#undef ZDZ_CAP_LOAD
        if (record.contains("PboUseDetailIndex")) caps.m_bPboUseDetailIndex = record.at("PboUseDetailIndex").get<bool>();
        if (record.contains("GetEmailCount")) caps.m_nEmailCount = record.at("GetEmailCount").get<int>();
        if (record.contains("GetPostalCount")) caps.m_nPostalCount = record.at("GetPostalCount").get<int>();
        if (record.contains("SIMUse")) caps.m_uSIMUse = static_cast<std::uint8_t>(record.at("SIMUse").get<int>());
        if (record.contains("SIM2Use")) caps.m_uSIM2Use = static_cast<std::uint8_t>(record.at("SIM2Use").get<int>());
        if (record.contains("OrgGetSupported")) {
            const auto& list = record.at("OrgGetSupported");
            for (std::size_t i = 0; i < 7 && i < list.size(); ++i) caps.m_bOrgSupported[i] = list[i].get<bool>();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zeduduza: ignoring profile file %s: %s\n", path->c_str(), e.what());
    }
    return caps;
}

void CDeviceMonitor::RegisterCallbackWindow(HWND window) { g_callbackWindow = window; }
HWND CDeviceMonitor::GetCallbackWindow() { return g_callbackWindow; }

bool CRestrictPhonebook::Load(MobileStorage storage) {
    try {
        std::ifstream in(RestrictionPath(storage));
        std::int32_t fields[16];
        for (auto& f : fields)
            if (!(in >> f)) return false;
        std::copy(std::begin(fields), std::end(fields), m_nField);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool CRestrictPhonebook::Store(MobileStorage storage) {
    // The SIM's number and name limits are read back from positions 2 and 3.
    if (storage == STORAGE_SM) {
        At(2) = At(1);
        At(3) = At(5);
    }
    try {
        const std::string path = RestrictionPath(storage);
        const std::string temporary = path + ".tmp";
        {
            std::ofstream out(temporary, std::ios::trunc);
            for (const auto f : m_nField) out << f << '\n';
            if (!out) return false;
        }
        return std::rename(temporary.c_str(), path.c_str()) == 0;  // readers never see half a record
    } catch (const std::exception&) {
        return false;
    }
}
