// The phonebook family: its operations, and its rows as JSON lines keyed by the record's
// member names.

#include "CodecTables.h"
#include "JsonValues.h"
#include "Phonebook.h"

#include "app/BaseApp.h"
#include "phonebook/PboItem.h"
#include "link/Token.h"
#include "phonebook/VCard.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <string_view>

namespace agent {

namespace {

enum class Field { Memory, Uid, Index, Location, Number, Text, Email, Type };

struct Key {
    const char* name;   // the JSON key
    Field field;
    CString CPboItem::*text = nullptr;  // Number, Text, Email
    int CPboItem::*number = nullptr;    // Index, Location, Type
};

constexpr Key kKeys[] = {
    {"memory", Field::Memory},
    {"uid", Field::Uid},
    {"m_nIndex", Field::Index, nullptr, &CPboItem::m_nIndex},
    {"m_nDialIndex", Field::Location, nullptr, &CPboItem::m_nDialIndex},
    {"m_strNumber1", Field::Number, &CPboItem::m_strNumber1},
    {"m_strNumber2", Field::Number, &CPboItem::m_strNumber2},
    {"m_strNumber3", Field::Number, &CPboItem::m_strNumber3},
    {"m_strNumber4", Field::Number, &CPboItem::m_strNumber4},
    {"m_strNumber5", Field::Number, &CPboItem::m_strNumber5},
    {"m_strName", Field::Text, &CPboItem::m_strName},
    {"m_strEmail1", Field::Email, &CPboItem::m_strEmail1},
    {"m_strEmail2", Field::Email, &CPboItem::m_strEmail2},
    {"m_strNote", Field::Text, &CPboItem::m_strNote},
    {"m_strUrl", Field::Text, &CPboItem::m_strUrl},
    {"m_nNumberType0", Field::Type, nullptr, &CPboItem::m_nNumberType0},
    {"m_nNumberType1", Field::Type, nullptr, &CPboItem::m_nNumberType1},
    {"m_nNumberType2", Field::Type, nullptr, &CPboItem::m_nNumberType2},
    {"m_nNumberType3", Field::Type, nullptr, &CPboItem::m_nNumberType3},
    {"m_nNumberType4", Field::Type, nullptr, &CPboItem::m_nNumberType4},
    {"m_nNumberType5", Field::Type, nullptr, &CPboItem::m_nNumberType5},
};
// Every key is said in the words the library gives it.
static_assert(EveryKeyWorded(kKeys, zdz::kContactWords));

nlohmann::ordered_json ToJson(const CPboItem& item) {
    nlohmann::ordered_json j = RowObject(20);
    AddKey(j, "m_nIndex", item.m_nIndex);
    AddKey(j, "m_nDialIndex", item.m_nDialIndex);
    static constexpr const char* kNumbers[] = {"m_strNumber1", "m_strNumber2", "m_strNumber3", "m_strNumber4", "m_strNumber5"};
    for (int k = 1; k <= 5; ++k) AddKey(j, kNumbers[k - 1], ToUtf8(item.Number(k).str()));
    AddKey(j, "m_strName", ToUtf8(item.m_strName.str()));
    AddKey(j, "m_strEmail1", ToUtf8(item.m_strEmail1.str()));
    AddKey(j, "m_strEmail2", ToUtf8(item.m_strEmail2.str()));
    AddKey(j, "m_strNote", ToUtf8(item.m_strNote.str()));
    AddKey(j, "m_strUrl", ToUtf8(item.m_strUrl.str()));
    static constexpr const char* kTypes[] = {"m_nNumberType0", "m_nNumberType1", "m_nNumberType2",
                                             "m_nNumberType3", "m_nNumberType4", "m_nNumberType5"};
    for (int k = 0; k <= 5; ++k) AddKey(j, kTypes[k], item.NumberType(k));
    return j;
}

// Why a line cannot be a contact ("" when it can): an unknown key, a value of the wrong kind
// or out of its field's range, text the table could not keep intact, nothing a contact holds.
// Every value that fits goes into item, so a row list printed comes back whole even so.
std::string ReadContact(const nlohmann::json& line, CPboItem& item) {
    bool holdsSomething = false;
    std::string problem = ReadKeys(kKeys, zdz::kContactWords, line, [&](const Key& key, const std::string& name, const nlohmann::json& value) -> std::string {
        switch (key.field) {
        case Field::Memory:
        case Field::Uid:
            return value.is_string() ? "" : name + " must be a string";
        case Field::Index: {
            // Any integer: import gives one outside 1 to 65535 the next free index, and says so.
            const Integer index = IntegerIn(value, 1, 0xFFFF);
            item.*key.number = static_cast<int>(index.value.value_or(0));
            return index.integer ? "" : name + " must be an integer";
        }
        case Field::Location:
        case Field::Type: {
            const bool type = key.field == Field::Type;
            const Integer n = IntegerIn(value, 0, type ? 5 : 0xFFFF);
            if (!n) return name + (type ? " must be a type from 1 to 5 (0: none)" : " must be an integer from 0 to 65535");
            item.*key.number = static_cast<int>(*n);
            return "";
        }
        case Field::Number:
        case Field::Text:
        case Field::Email: {
            // The table keeps both e-mails in one field, separated by ';', and a number's type
            // ahead of it as "[3]": a "[" of its own would be read as one.
            const TextValue text = key.field == Field::Email    ? TextField(name, value, ';', "separates the stored e-mails")
                                   : key.field == Field::Number ? TextField(name, value, '[', "marks the type of a stored number")
                                                                : TextField(name, value);
            if (!text.text) return text.problem;
            item.*key.text = CString(FromUtf8(*text.text));
            holdsSomething = holdsSomething || !text.text->empty();
            return text.problem;
        }
        }
        return "";
    });
    if (!holdsSomething && problem.empty()) problem = "no name, number, e-mail, URL or note";
    return problem;
}

// A contact as its UID knows it: its key in the table, its name and its numbers.
template <class Json>
zdz::UidItem UidItemOf(const Json& row) {
    const bool sim = row.contains("memory") && row["memory"] == "SM";
    const int index = static_cast<int>(IntegerAt(row, "m_nIndex", 0, 0xFFFF).value.value_or(0));
    std::string numbers;
    for (int k = 1; k <= 5; ++k) numbers += row.value("m_strNumber" + std::to_string(k), std::string()) + '\n';
    return {static_cast<std::int32_t>(PCSuiteID(sim ? PCSUITE_PBO_SM : PCSUITE_PBO_ME, index).m_dwID), "contact",
            row.value("m_strName", std::string()), numbers};
}

constexpr int kEntryId = 1;  // the key's column, as a reader numbers them

class PhonebookCodec : public CodecOver<PimMdb::CPhonebook, &CBaseApp::m_PhonePbo, &CBaseApp::m_PhonePbo2, &CBaseApp::m_PCPbo> {
public:
    PhonebookCodec() { m_app.m_eTarget = TARGET_PC; }  // rows are written as the PC keeps them

    std::int32_t EntryId() override { return m_table->m_EntryId; }
    std::int32_t EntryIdOf(const rowset::RowReader& row) const override { return static_cast<std::int32_t>(row.Int(kEntryId)); }

    bool AppendFields(const rowset::RowReader& row, std::string& out, RowNumbers& numbers) override {
        // Numbers 1 to 5 stand in columns 5, 6, 7, 9 and 8. A typed number ("[3]0301234"), a
        // packed location or text that does not read back as itself takes the record path.
        static constexpr int kNumbers[] = {5, 6, 7, 9, 8};
        std::string_view number[5];
        for (int k = 0; k < 5; ++k) {
            number[k] = row.Text(kNumbers[k]);
            if (!PlainText(number[k], 127) || number[k].find('[') != std::string_view::npos) return false;
        }
        const std::string_view name = row.Text(3), emails = row.Text(11), url = row.Text(12), note = row.Text(13),
                               location = row.Text(14);
        if (!PlainText(name, 50) || !PlainText(emails, 255) || !PlainText(url, 255) || !PlainText(note, 255)) return false;
        if (location.size() > 9 || location.find_first_not_of("0123456789") != std::string_view::npos) return false;
        const int index = zdz::EntryIndex(EntryIdOf(row));
        int dialIndex = index;
        if (!location.empty()) std::from_chars(location.data(), location.data() + location.size(), dialIndex);
        numbers.index = index;
        numbers.location = dialIndex;
        AppendJsonKey(out, "m_nIndex");
        AppendJsonInteger(out, index);
        AppendJsonKey(out, "m_nDialIndex");
        AppendJsonInteger(out, dialIndex);
        static constexpr const char* kNumberKeys[] = {"m_strNumber1", "m_strNumber2", "m_strNumber3", "m_strNumber4", "m_strNumber5"};
        for (int k = 0; k < 5; ++k) {
            AppendJsonKey(out, kNumberKeys[k]);
            AppendJsonString(out, number[k]);
        }
        AppendJsonKey(out, "m_strName");
        AppendJsonString(out, name);
        // The table keeps both e-mails in one field, separated by ';'.
        const std::size_t semicolon = emails.find(';');
        AppendJsonKey(out, "m_strEmail1");
        AppendJsonString(out, emails.substr(0, semicolon));
        AppendJsonKey(out, "m_strEmail2");
        AppendJsonString(out, semicolon == std::string_view::npos ? std::string_view() : emails.substr(semicolon + 1));
        AppendJsonKey(out, "m_strNote");
        AppendJsonString(out, note, true);
        AppendJsonKey(out, "m_strUrl");
        AppendJsonString(out, url);
        // Untyped numbers: no type at all.
        out += R"(,"m_nNumberType0":0,"m_nNumberType1":0,"m_nNumberType2":0,"m_nNumberType3":0,"m_nNumberType4":0,"m_nNumberType5":0})";
        return true;
    }

    nlohmann::ordered_json Row() override {
        CPboItem item;
        // Each number typed or not on its own: an untyped one stays of no type.
        const wchar_t* const stored[] = {m_table->m_Number1, m_table->m_Number2, m_table->m_Number3, m_table->m_Number4, m_table->m_Number5};
        bool typed[5];
        for (int k = 0; k < 5; ++k) typed[k] = std::wcschr(stored[k], L'[') != nullptr;
        m_app.ReadPboFromDB(*m_table, item, EDB_PC, false);
        // Types in the coding import takes; the location as the mirror keeps it.
        for (int k = 1; k <= 5; ++k)
            if (typed[k - 1]) item.NumberType(k) = zdz::HandsetToPcType(item.NumberType(k), 0);
        if (m_table->m_Location[0]) item.m_nDialIndex = zdz::ParseDecimal(m_table->m_Location);
        return ToJson(item);
    }

    const char* IndexKey() const override { return "m_nIndex"; }
    std::string Words(std::string_view key) const override { return WordsOf(zdz::kContactWords, key); }
    const char* Noun(bool plural) const override { return plural ? "contacts" : "contact"; }

    std::string Check(const nlohmann::json& line) const override {
        CPboItem item;
        return ReadContact(line, item);
    }

    std::string Read(const nlohmann::json& line) override {
        m_read = CPboItem();
        return ReadContact(line, m_read);
    }

    std::optional<nlohmann::ordered_json> AddRead(const nlohmann::json& line, int index) override {
        m_read.m_nIndex = index;
        m_app.WritePboToDB(std::move(m_read), *m_table, EDB_PC, PCSUITE_PBO_ME);
        if (m_table->GetRowset().LastChange() != S_OK) return std::nullopt;
        // The record holds what was written: the row as the table keeps it.
        nlohmann::ordered_json row = Row();
        // The UID a card came with stays with its contact, as the row keeps it.
        if (const auto uid = line.find("uid"); uid != line.end() && uid->is_string()) Uids().Keep(UidItemOf(row), uid->get<std::string>());
        return row;
    }

    int IndexOfUid(const std::string& uid) override { return PcIndexOf(uid); }
    bool RowHoldsUid(const std::string& uid) override { return CurrentRowHolds(uid, &UidItemOf<nlohmann::ordered_json>); }
    void ReleaseUid(const std::string& uid) override { Uids().Release(uid); }

private:
    CPboItem m_read;  // the line Read last
};

// The name list gives each PC number type (1 to 5).
constexpr const char* kTypeNames[] = {"", "mobile", "home", "work", "other", "fax"};

// "+49301234 (home), 0171555 (fax)"
std::vector<std::string> Cells(const nlohmann::ordered_json& row) {
    std::string numbers;
    for (int k = 1; k <= 5; ++k) {
        const std::string number = row.value("m_strNumber" + std::to_string(k), std::string());
        if (number.empty()) continue;
        const Integer type = IntegerAt(row, ("m_nNumberType" + std::to_string(k)).c_str(), 1, 5);
        if (!numbers.empty()) numbers += ", ";
        numbers += number;
        if (type) numbers += std::string(" (") + kTypeNames[*type] + ")";
    }
    std::string email = row.value("m_strEmail1", std::string());
    if (email.empty()) email = row.value("m_strEmail2", std::string());
    return {row.value("memory", std::string()), IndexCell(row), row.value("m_strName", std::string()),
            numbers, email};
}

std::vector<std::string> PhonebookUids(const std::vector<nlohmann::ordered_json>& rows, TableKind table) {
    PhonebookCodec codec;
    std::string error;
    if (rows.empty() || !codec.Open(table, error)) return {};
    return codec.AssignUids(rows, &UidItemOf<nlohmann::ordered_json>);
}

std::string WriteVcf(const std::vector<nlohmann::ordered_json>& rows, TableKind table) {
    const std::vector<std::string> uids = PhonebookUids(rows, table);
    std::vector<CPboItem> contacts;
    std::vector<zdz::vcard::CardMark> marks;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        CPboItem& item = contacts.emplace_back();
        ReadContact(row, item);
        // The memory a contact came from travels in its card beside what vCard has fields for.
        marks.push_back({i < uids.size() ? uids[i] : std::string(), row.value("memory", std::string())});
        if (item.m_strName.IsEmpty())
            std::fprintf(stderr, "zeduduza-agent: warning: %s contact %d has no name: its card's name (FN) is empty\n",
                         marks.back().memory.c_str(), item.m_nIndex);
    }
    return zdz::vcard::Write(contacts, marks);
}

std::vector<nlohmann::json> ReadVcf(std::string_view text, std::vector<std::string>& problems) {
    std::vector<zdz::vcard::CardMark> marks;
    std::vector<CPboItem> contacts = zdz::vcard::Read(text, problems, &marks);
    std::vector<nlohmann::json> lines;
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        nlohmann::json line = ToJson(contacts[i]);
        contacts[i] = CPboItem();  // a long value is held once, not twice
        // An empty number has no type worth keeping: the table gives it its own.
        for (int k = 1; k <= 5; ++k)
            if (line["m_strNumber" + std::to_string(k)].get_ref<const std::string&>().empty()) line.erase("m_nNumberType" + std::to_string(k));
        if (!marks[i].memory.empty()) line["memory"] = marks[i].memory;
        if (!marks[i].uid.empty()) line["uid"] = marks[i].uid;
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace

std::unique_ptr<TableCodec> MakePhonebookCodec() { return std::make_unique<PhonebookCodec>(); }

const Family& PhonebookFamily() {
    static const Family family{
        "phonebook",
        "the phonebook agent: contacts of the handset memory (ME) and the SIM (SM)",
        EDITOR_PHONEBOOK,
        {
            {OP_LOAD, &PhonebookLoad, {TARGET_ME, TARGET_SM, TARGET_ALL}, "read a memory into the phone mirror table", false, false, false, false,
             KindUse::None, true},
            {OP_WRITE, &PhonebookWrite, {TARGET_ME, TARGET_SM}, "write the PC table's contacts to free locations of a memory", true},
            {OP_DELETE, &PhonebookDelete, {TARGET_ME, TARGET_SM, TARGET_PC}, "delete one entry (--index N; the PC table: or --all)"},
            {OP_DELETEALL, &PhonebookDeleteAll, {TARGET_ME, TARGET_SM}, "delete every contact of a memory"},
        },
        &MakePhonebookCodec,
        {},
        {{"vcf", "card", &WriteVcf, &ReadVcf}},
        {{"memory", "index", "name", "numbers", "e-mail"}, 2, &Cells},
        {nullptr, "m_nDialIndex", 2},
        &PhonebookSync,
        true,
        &PhonebookUids,
    };
    return family;
}

}  // namespace agent
