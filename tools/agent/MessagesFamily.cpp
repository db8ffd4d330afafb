// The messages family: its operations, and its rows as JSON lines keyed by the record's
// member names.

#include "CodecTables.h"
#include "Messages.h"

#include "app/BaseApp.h"
#include "messages/SmsWire.h"

#include <cstdio>
#include <string_view>

namespace agent {

namespace {

constexpr const char* kTimeFormat = "%04d-%02d-%02dT%02d:%02d:%02d";

std::string IsoTime(const COleDateTime& t) {
    if (t.GetStatus() != COleDateTime::valid) return "";
    char text[32];
    std::snprintf(text, sizeof text, kTimeFormat, t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(), t.GetMinute(),
                  t.GetSecond());
    return text;
}

bool ParseIsoTime(const std::string& text, COleDateTime& t) {
    if (text.empty()) {
        t = COleDateTime();
        t.SetStatus(COleDateTime::invalid);
        return true;
    }
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &end) != 6) return false;
    return t.SetDateTime(y, mo, d, h, mi, s) == 0;
}

nlohmann::ordered_json ToJson(const CSmsItem& item) {
    nlohmann::ordered_json j = RowObject(16);
    j["m_nIndex"] = item.Index();
    j["m_eClass"] = static_cast<int>(item.Class());
    j["m_eStorage"] = item.Storage();
    j["m_bStorageUnset"] = item.StorageUnset();
    j["m_nKeyBits"] = item.KeyBits();
    nlohmann::ordered_json to = nlohmann::ordered_json::array();
    for (const CString& r : item.m_strRecipient) to.push_back(ToUtf8(r.str()));
    j["m_strRecipient"] = to;
    j["m_strCallback"] = ToUtf8(item.m_strCallback.str());
    j["m_strText"] = ToUtf8(item.m_strText.str());
    j["m_dtTime"] = IsoTime(item.m_dtTime);
    j["m_bMark1"] = item.m_bMark1;
    j["m_bMark2"] = item.m_bMark2;
    j["m_nExtra"] = item.m_nExtra;
    return j;
}

// A line Check() accepted.
CSmsItem FromJson(const nlohmann::json& j) {
    CSmsItem item;
    item.SetClass(static_cast<MsgClass>(j.value("m_eClass", 1)));
    item.SetStorage(j.value("m_eStorage", 0));
    item.SetStorageUnset(j.value("m_bStorageUnset", false));
    item.SetKeyBits(j.value("m_nKeyBits", 0u));
    if (j.contains("m_strRecipient")) {
        const auto& to = j.at("m_strRecipient");
        for (std::size_t k = 0; k < to.size() && k < 10; ++k) item.m_strRecipient[k] = FromUtf8(to[k].get<std::string>());
    }
    item.m_strCallback = FromUtf8(j.value("m_strCallback", std::string()));
    item.m_strText = FromUtf8(j.value("m_strText", std::string()));
    ParseIsoTime(j.value("m_dtTime", std::string()), item.m_dtTime);
    item.m_bMark1 = j.value("m_bMark1", false);
    item.m_bMark2 = j.value("m_bMark2", false);
    item.m_nExtra = j.value("m_nExtra", 0);
    return item;
}

bool HasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

class MessagesCodec : public CodecOver<MsgMdb::CSms, &CBaseApp::m_PhoneSms, &CBaseApp::m_PhoneSms2, &CBaseApp::m_PCSms> {
public:
    std::int32_t EntryId() override { return m_table->m_SmsKey; }

    nlohmann::ordered_json Row() override {
        CSmsItem item;
        m_app.ReadSmsFromDB(*m_table, item);
        return ToJson(item);
    }

    const char* IndexKey() const override { return "m_nIndex"; }
    const char* Noun(bool plural) const override { return plural ? "messages" : "message"; }

    std::string Check(const nlohmann::json& line) const override {
        for (const auto& [name, value] : line.items()) {
            if (name == "memory") {
                if (!value.is_string()) return name + " must be a string";
            } else if (name == "m_nIndex") {
                if (!value.is_number_integer()) return name + " must be an integer";
            } else if (name == "m_eClass") {
                if (!IntegerIn(value, 0, 2)) return name + " must be 0 (received), 1 (drafts) or 2 (sent)";
            } else if (name == "m_eStorage") {
                if (!IntegerIn(value, 0, 7)) return name + " must be an integer from 0 to 7";
            } else if (name == "m_nKeyBits") {
                if (!IntegerIn(value, 0, 255)) return name + " must be an integer from 0 to 255";
            } else if (name == "m_nExtra") {
                if (!IntegerIn(value, 0, 0xFFFF)) return name + " must be an integer from 0 to 65535";
            } else if (name == "m_bStorageUnset" || name == "m_bMark1" || name == "m_bMark2") {
                if (!value.is_boolean()) return name + " must be true or false";
            } else if (name == "m_strCallback" || name == "m_strText") {
                if (!value.is_string() || HasNul(value.get_ref<const std::string&>())) return name + " must be a string without NUL";
            } else if (name == "m_dtTime") {
                COleDateTime t;
                if (!value.is_string() || !ParseIsoTime(value.get<std::string>(), t))
                    return name + " must be a time as YYYY-MM-DDTHH:MM:SS (or empty)";
            } else if (name == "m_strRecipient") {
                if (!value.is_array() || value.size() > 10) return name + " must be a list of at most ten numbers";
                for (const auto& n : value) {
                    if (!n.is_string()) return name + " must hold strings";
                    // The table keeps the destinations in one field, each ended by ';'.
                    if (n.get_ref<const std::string&>().find_first_of(std::string(";\0", 2)) != std::string::npos)
                        return name + " holds ';', which separates the stored destinations";
                }
            } else {
                return "unknown key '" + name + "'";
            }
        }
        return "";
    }

    void Add(const nlohmann::json& line, int index) override {
        CSmsItem item = FromJson(line);
        item.SetIndex(index);
        m_app.WriteSmsToDB(item, *m_table);
    }

};

}  // namespace

std::unique_ptr<TableCodec> MakeMessagesCodec() { return std::make_unique<MessagesCodec>(); }

const Family& MessagesFamily() {
    static const Family family{
        "messages",
        "the messages agent: received, drafts and sent boxes of the handset memory (ME) and the SIM (SM)",
        EDITOR_MESSAGE,
        {
            {OP_LOAD, {TARGET_ME, TARGET_SM, TARGET_ALL}, "read a memory's boxes (--box: one) into the phone mirror table",
             false, false, true},
            {OP_WRITE, {TARGET_ME, TARGET_SM}, "write the PC table's messages to the handset's drafts"},
            {OP_SEND, {TARGET_ME, TARGET_SM}, "send a message (--to N... --text T, or --index N of the PC table)",
             false, true, false, true},
            {OP_DELETE, {TARGET_ME, TARGET_SM, TARGET_PC}, "delete one message of a box (--box, --index N; the PC table: or --all)",
             false, true, true},
            {OP_DELETEALL, {TARGET_ME, TARGET_SM}, "delete every message of a box (--box DRAFTS or OUTBOX)", false, false, true},
        },
        &RunMessages,
        &MakeMessagesCodec,
        {},
        MessagesFormats(),
        MessagesView(),
    };
    return family;
}

}  // namespace agent
