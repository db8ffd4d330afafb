// The messages family: its operations, and its rows as JSON lines keyed by the record's
// member names.

#include "CodecTables.h"
#include "JsonValues.h"
#include "Messages.h"

#include "app/BaseApp.h"
#include "messages/SmsItem.h"
#include "messages/SmsWire.h"

#include <cstdio>
#include <optional>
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

// The time of a message: "YYYY-MM-DDTHH:MM:SS", or "" for none.
std::optional<COleDateTime> MessageTime(const std::string& text) {
    if (!text.empty()) return DateTimeText(text, false);
    COleDateTime none;
    none.SetStatus(COleDateTime::invalid);
    return none;
}

nlohmann::ordered_json ToJson(const CSmsItem& item) {
    nlohmann::ordered_json j = RowObject(16);
    AddKey(j, "m_nIndex", item.Index());
    AddKey(j, "m_eClass", static_cast<int>(item.Class()));
    AddKey(j, "m_eStorage", item.Storage());
    AddKey(j, "m_bStorageUnset", item.StorageUnset());
    AddKey(j, "m_nKeyBits", item.KeyBits());
    nlohmann::ordered_json to = nlohmann::ordered_json::array();
    for (const CString& r : item.m_strRecipient) to.push_back(ToUtf8(r.str()));
    AddKey(j, "m_strRecipient", std::move(to));
    AddKey(j, "m_strCallback", ToUtf8(item.m_strCallback.str()));
    AddKey(j, "m_strText", ToUtf8(item.m_strText.str()));
    AddKey(j, "m_dtTime", IsoTime(item.m_dtTime));
    AddKey(j, "m_bMark1", item.m_bMark1);
    AddKey(j, "m_bMark2", item.m_bMark2);
    AddKey(j, "m_nExtra", item.m_nExtra);
    return j;
}

enum class Field { Memory, Index, Class, Storage, KeyBits, Extra, StorageUnset, Mark1, Mark2, Callback, Text, Time, Recipients };

struct Key {
    const char* name;   // the JSON key
    Field field;
    std::int64_t high = 0;      // Class to Extra: the values run from 0 to high
    const char* must = nullptr;  // and what they must be
};

constexpr Key kKeys[] = {
    {"memory", Field::Memory},
    {"m_nIndex", Field::Index},
    {"m_eClass", Field::Class, 2, " must be 0 (received), 1 (drafts) or 2 (sent)"},
    {"m_eStorage", Field::Storage, 7, " must be an integer from 0 to 7"},
    {"m_bStorageUnset", Field::StorageUnset},
    {"m_nKeyBits", Field::KeyBits, 255, " must be an integer from 0 to 255"},
    {"m_strRecipient", Field::Recipients},
    {"m_strCallback", Field::Callback},
    {"m_strText", Field::Text},
    {"m_dtTime", Field::Time},
    {"m_bMark1", Field::Mark1},
    {"m_bMark2", Field::Mark2},
    {"m_nExtra", Field::Extra, 0xFFFF, " must be an integer from 0 to 65535"},
};
// Every key is said in the words the library gives it.
static_assert(EveryKeyWorded(kKeys, zdz::kMessageWords));

// A message's destinations: at most ten strings, none holding ';' (the table keeps them in one
// field, each ended by ';') or NUL.
std::string ReadRecipients(const std::string& name, const nlohmann::json& value, CSmsItem& item) {
    if (!value.is_array() || value.size() > 10) return name + " must be a list of at most ten numbers";
    std::string problem;
    for (std::size_t k = 0; k < value.size(); ++k) {
        const auto& n = value[k];
        if (!n.is_string()) {
            if (problem.empty()) problem = name + " must hold strings";
            continue;
        }
        const auto& number = n.get_ref<const std::string&>();
        if (problem.empty() && number.find_first_of(std::string(";\0", 2)) != std::string::npos)
            problem = name + " holds ';', which separates the stored destinations";
        item.m_strRecipient[k] = FromUtf8(number);
    }
    return problem;
}

// Why a line cannot be a message ("" when it can): an unknown key, a value of the wrong kind
// or out of its field's range, text the table could not keep intact. Every value that fits
// goes into item.
std::string ReadMessage(const nlohmann::json& line, CSmsItem& item) {
    item.SetClass(MSGCLASS_DRAFTS);  // what a line that names no box is
    item.m_dtTime = *MessageTime("");
    return ReadKeys(kKeys, zdz::kMessageWords, line, [&item](const Key& key, const std::string& name, const nlohmann::json& value) -> std::string {
        switch (key.field) {
        case Field::Memory:
            return value.is_string() ? "" : name + " must be a string";
        case Field::Index: {
            // Any integer: import gives the message its index.
            const Integer index = IntegerIn(value, 0, 0xFFFF);
            if (!index.integer) return name + " must be an integer";
            item.SetIndex(static_cast<int>(index.value.value_or(0)));
            return "";
        }
        case Field::Class:
        case Field::Storage:
        case Field::KeyBits:
        case Field::Extra: {
            // A field without sign; anything outside it refuses the line (and gives 0).
            const Integer n = IntegerIn(value, 0, key.high);
            const auto v = static_cast<std::uint32_t>(n.value.value_or(0));
            if (key.field == Field::Class) item.SetClass(static_cast<MsgClass>(v));
            else if (key.field == Field::Storage) item.SetStorage(static_cast<int>(v));
            else if (key.field == Field::KeyBits) item.SetKeyBits(v);
            else item.m_nExtra = static_cast<std::int32_t>(v);
            return n ? "" : name + key.must;
        }
        case Field::StorageUnset:
        case Field::Mark1:
        case Field::Mark2: {
            if (!value.is_boolean()) return name + " must be true or false";
            const bool on = value.get<bool>();
            if (key.field == Field::StorageUnset) item.SetStorageUnset(on);
            else (key.field == Field::Mark1 ? item.m_bMark1 : item.m_bMark2) = on;
            return "";
        }
        case Field::Callback:
        case Field::Text:
            if (!value.is_string() || value.get_ref<const std::string&>().find('\0') != std::string::npos)
                return name + " must be a string without NUL";
            (key.field == Field::Callback ? item.m_strCallback : item.m_strText) = FromUtf8(value.get_ref<const std::string&>());
            return "";
        case Field::Time: {
            const auto time = value.is_string() ? MessageTime(value.get_ref<const std::string&>()) : std::nullopt;
            if (!time) return name + " must be a time as YYYY-MM-DDTHH:MM:SS (or empty)";
            item.m_dtTime = *time;
            return "";
        }
        case Field::Recipients:
            return ReadRecipients(name, value, item);
        }
        return "";
    });
}

// The key's column, as a reader numbers them; the marks and the extra number in the attribute
// column, as the table keeps them.
constexpr int kKey = 1;
constexpr std::uint32_t kAttrMark1 = 1u << 16, kAttrMark2 = 1u << 19;

class MessagesCodec : public CodecOver<MsgMdb::CSms, &CBaseApp::m_PhoneSms, &CBaseApp::m_PhoneSms2, &CBaseApp::m_PCSms> {
public:
    std::int32_t EntryId() override { return m_table->m_SmsKey; }
    std::int32_t EntryIdOf(const rowset::RowReader& row) const override { return static_cast<std::int32_t>(row.Int(kKey)); }

    bool AppendFields(const rowset::RowReader& row, std::string& out, RowNumbers& numbers) override {
        const std::string_view callback = row.Text(3), list = row.Text(4), text = row.Text(7);
        if (!PlainText(callback, 255) || !PlainText(list, 255) || !PlainText(text, 255)) return false;
        CSmsItem key;  // the packed key's parts
        key.m_dwKey = static_cast<std::uint32_t>(EntryIdOf(row));
        const auto attr = static_cast<std::uint32_t>(row.Int(2));
        numbers.index = key.Index();
        numbers.group = key.Class();
        AppendJsonKey(out, "m_nIndex");
        AppendJsonInteger(out, key.Index());
        AppendJsonKey(out, "m_eClass");
        AppendJsonInteger(out, key.Class());
        AppendJsonKey(out, "m_eStorage");
        AppendJsonInteger(out, key.Storage());
        out += key.StorageUnset() ? R"(,"m_bStorageUnset":true)" : R"(,"m_bStorageUnset":false)";
        AppendJsonKey(out, "m_nKeyBits");
        AppendJsonInteger(out, key.KeyBits());
        // The destinations as the record reads them: "111;222;", each number followed by ';'
        // (the last one's may be missing); a text without ';' or starting with one is one
        // number; a received message has none.
        std::string_view to[10];
        if (key.Class() != MSGCLASS_INBOX) {
            if (list.find(';') == 0 || list.find(';') == std::string_view::npos) {
                to[0] = list;
            } else {
                std::string_view rest = list;
                for (std::size_t slot = 0; slot < 10;) {
                    const std::size_t end = rest.find(';');
                    to[slot++] = rest.substr(0, end);
                    rest.remove_prefix(end + 1);
                    if (rest.empty() || slot == 10) break;
                    if (rest.find(';') == std::string_view::npos || rest[0] == ';') {
                        to[slot] = rest;
                        break;
                    }
                }
            }
        }
        AppendJsonKey(out, "m_strRecipient");
        for (std::size_t k = 0; k < 10; ++k) {
            out += k ? ',' : '[';
            AppendJsonString(out, to[k]);
        }
        out += ']';
        AppendJsonKey(out, "m_strCallback");
        AppendJsonString(out, callback);
        AppendJsonKey(out, "m_strText");
        AppendJsonString(out, text, true);
        AppendJsonKey(out, "m_dtTime");
        if (const COleDateTime time(row.Real(6)); !AppendIsoDate(out, time)) AppendJsonString(out, IsoTime(time));
        out += attr & kAttrMark1 ? R"(,"m_bMark1":true)" : R"(,"m_bMark1":false)";
        out += attr & kAttrMark2 ? R"(,"m_bMark2":true)" : R"(,"m_bMark2":false)";
        AppendJsonKey(out, "m_nExtra");
        AppendJsonInteger(out, attr & 0xFFFFu);
        out += '}';
        return true;
    }

    nlohmann::ordered_json Row() override {
        CSmsItem item;
        m_app.ReadSmsFromDB(*m_table, item);
        return ToJson(item);
    }

    const char* IndexKey() const override { return "m_nIndex"; }
    std::string Words(std::string_view key) const override { return WordsOf(zdz::kMessageWords, key); }
    const char* Noun(bool plural) const override { return plural ? "messages" : "message"; }

    std::string Check(const nlohmann::json& line) const override {
        CSmsItem item;
        return ReadMessage(line, item);
    }

    std::string Read(const nlohmann::json& line) override {
        m_read = CSmsItem();
        return ReadMessage(line, m_read);
    }

    std::optional<nlohmann::ordered_json> AddRead(const nlohmann::json&, int index) override {
        m_read.SetIndex(index);
        m_app.WriteSmsToDB(m_read, *m_table);
        // The record holds what was written: the row as the table keeps it.
        if (m_table->GetRowset().LastChange() != S_OK) return std::nullopt;
        return Row();
    }

private:
    CSmsItem m_read;  // the line Read last
};

}  // namespace

std::unique_ptr<TableCodec> MakeMessagesCodec() { return std::make_unique<MessagesCodec>(); }

const Family& MessagesFamily() {
    static const Family family{
        "messages",
        "the messages agent: received, drafts and sent boxes of the handset memory (ME) and the SIM (SM)",
        EDITOR_MESSAGE,
        {
            {OP_LOAD, &MessagesLoad, {TARGET_ME, TARGET_SM, TARGET_ALL}, "read a memory's boxes (--box: one) into the phone mirror table",
             false, false, true},
            // The SIM keeps no drafts.
            {OP_WRITE, &MessagesWrite, {TARGET_ME}, "write the PC table's messages to the handset's drafts"},
            {OP_SEND, &MessagesSend, {TARGET_ME, TARGET_SM}, "send a message (--to N... --text T, or --index N of the PC table)",
             false, true, false, true},
            {OP_DELETE, &MessagesDelete, {TARGET_ME, TARGET_SM, TARGET_PC}, "delete one message of a box (--box, --index N; the PC table: or --all)",
             false, true, true},
            {OP_DELETEALL, &MessagesDeleteAll, {TARGET_ME, TARGET_SM}, "delete every message of a box (--box DRAFTS or OUTBOX)", false, false, true},
        },
        &MakeMessagesCodec,
        {},
        MessagesFormats(),
        MessagesView(),
        {"m_eClass", nullptr, 4, "m_dtTime"},  // --sort name: by the sender or the destinations
        &MessagesSync,
        false,
        nullptr,
        true,  // its sync is an archive
    };
    return family;
}

}  // namespace agent
