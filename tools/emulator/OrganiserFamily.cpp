// The organiser commands, as the handset answers them.
//   AT#PCPIT?     -> "\r\n#PCPIT: 0,0,20,0,0,0,20,0,20\r\n\r\nOK\r\n" (schedule, countdown, to-do slots)
//   AT#PISHR=4    -> "\r\n#PISHR: 4,20070305T080000,20070305T090000,20070301T120000,30,0,\"Lunch\",1,77,20070305T073000\r\n\r\nOK\r\n"
//                    (the write's fields, one more before the quoted text); an empty slot: ERROR
//   AT#PISHW=4,<fields>  write;  AT#PISHW=4  delete. Likewise AT#PIDYR/W, AT#PITDR/W, AT#PIMMR/W.
// A standard model refuses a tenth schedule entry on one day.

#include "OrganiserFamily.h"

#include "Fields.h"

#include <stdexcept>
#include <string_view>

namespace emulator {

namespace {

// The name does more than label a kind: it is the key into OrganiserState::items, the section's
// key in the fixture, and what OrganiserFields and OrganiserSlots compare with, so it must be
// spelt alike in all of them.
struct Kind {
    const char* name;
    const char* read;   // "AT#PISHR="
    const char* write;  // "AT#PISHW="
    const char* echo;   // "#PISHR: "
};
constexpr Kind kKinds[] = {
    {"schedule", "AT#PISHR=", "AT#PISHW=", "#PISHR: "},
    {"countdown", "AT#PIDYR=", "AT#PIDYW=", "#PIDYR: "},
    {"todo", "AT#PITDR=", "AT#PITDW=", "#PITDR: "},
    {"memo", "AT#PIMMR=", "AT#PIMMW=", "#PIMMR: "},
};

// The order in these field tables is the order on the line: Write stores argument k + 1 under name
// k, and Read sends the values back in the same sequence. The names are also the keys of an item
// in the fixture, so renaming one makes Read answer an empty field for items saved under the old
// name.
constexpr const char* kScheduleStandard[] = {"start", "end", "created", "alarm", "text", "category", "contact", "alarmTime"};
constexpr const char* kScheduleLong[] = {"start",  "end",       "created", "alarm",  "text",       "alarmTime",
                                         "repeat", "repeatEnd", "fixed1",  "fixed2", "anniversary"};
constexpr const char* kCountdownStandard[] = {"target", "created", "text", "alarm"};
constexpr const char* kCountdownLong[] = {"start", "start2", "text", "alarm", "end", "end2", "fixed"};
constexpr const char* kTodo[] = {"param", "due", "created", "text", "alarm"};
constexpr const char* kMemo[] = {"created", "text"};

// Standard and long-record slot counts by kind.
struct Slots {
    const char* kind;
    int standard, longRecord;
};
constexpr Slots kSlots[] = {{"schedule", 20, 200}, {"countdown", 20, 30}, {"todo", 20, 20}, {"memo", 10, 10}};

constexpr int kDayLimit = 9;

// A missing field reads as empty text, so an item from a sparse fixture still yields a reply with
// its full number of fields.
std::string Field(const Json& item, const char* name) {
    if (!item.contains(name)) return {};
    const Json& v = item.at(name);
    return v.is_string() ? v.get<std::string>() : v.dump();
}

// The write's fields: those before the text split at commas; the text from its opening
// quotation mark to the first quotation mark followed by a comma (for a text that ends the
// command, to its last quotation mark), quotation marks inside kept; the rest split at commas.
//   4,20070305T080000,,,30,"say "hi" now",1,77,  ->  4 | 20070305T080000 | | | 30 | say "hi" now | 1 | 77 |
std::vector<std::string> WriteFields(std::string_view arguments) {
    // The first comma directly followed by a quotation mark opens the text. Without one, as in a
    // delete ("4"), there is no text to protect and a plain split is enough.
    const auto opener = arguments.find(",\"");
    if (opener == std::string_view::npos) return SplitFields(arguments);
    std::vector<std::string> fields = SplitFields(arguments.substr(0, opener));
    const std::string_view text = arguments.substr(opener + 2);
    auto closer = text.find("\",");
    if (closer == std::string_view::npos) {
        // Reached when the text is the last field, as in a memo: 2,20070301T120000,"Hi" leaves Hi"
        // here, the last quotation mark is at 2, and Hi is kept. With no closing mark at all the
        // whole remainder is the text.
        closer = text.rfind('"');
        fields.emplace_back(text.substr(0, closer == std::string_view::npos ? text.size() : closer));
        return fields;
    }
    fields.emplace_back(text.substr(0, closer));
    for (auto& f : SplitFields(text.substr(closer + 2))) fields.push_back(std::move(f));
    return fields;
}

// Handle matches a command against each kind's two prefixes and passes the kind's slot map to Read
// or Write. Both take the slot range and field layout from the model, worked out anew for every
// command, and any refusal is a handled command with an ERROR ending, not a false return.
class OrganiserFamily : public CommandFamily {
public:
    bool Handle(const std::string& command, Handset& h, Session&, Response& r) override {
        OrganiserState& org = Organiser(h);
        const bool longRecord = h.LongRecord();
        if (command == "AT#PCPIT?") {
            r.body = "\r\n#PCPIT: 0,0," + std::to_string(OrganiserSlots("schedule", longRecord)) + ",0,0,0," +
                     std::to_string(OrganiserSlots("countdown", longRecord)) + ",0," +
                     std::to_string(OrganiserSlots("todo", longRecord)) + "\r\n";
            return true;
        }
        std::string_view rest;
        for (const Kind& kind : kKinds) {
            // Indexing creates an empty map for a kind not used before; ToJson leaves empty kinds
            // out, so a mere read adds nothing to a saved fixture.
            if (TakePrefix(command, kind.read, rest)) return Read(org.items[kind.name], kind, longRecord, rest, r);
            if (TakePrefix(command, kind.write, rest)) return Write(org.items[kind.name], kind, longRecord, WriteFields(rest), r);
        }
        return false;
    }

private:
    static bool Refuse(Response& r) {
        r.final = Response::Final::Error;
        return true;
    }

    // Slots count from 0, so a standard model takes schedule slots 0 to 19 and a long-record one 0
    // to 199.
    static bool Slot(std::string_view text, const Kind& kind, bool longRecord, int& slot) {
        return ToInt(text, slot) && slot >= 0 && slot < OrganiserSlots(kind.name, longRecord);
    }

    static bool Read(const std::map<int, Json>& items, const Kind& kind, bool longRecord, std::string_view arg, Response& r) {
        int slot = 0;
        if (!Slot(arg, kind, longRecord, slot)) return Refuse(r);
        const auto it = items.find(slot);
        if (it == items.end()) return Refuse(r);  // the handset answers an empty slot with ERROR
        std::string line = kind.echo + std::to_string(slot);
        for (const char* name : OrganiserFields(kind.name, longRecord)) {
            // The reply has an extra 0 before the text that a write does not carry. Memo 2 created
            // at 20070301T120000 with the text Hi gives 2,20070301T120000,0,"Hi": four fields,
            // where its write has three.
            if (std::string_view(name) == "text") line += ",0,\"" + Field(it->second, name) + "\"";
            else line += "," + Field(it->second, name);
        }
        r.body = "\r\n" + line + "\r\n";
        return true;
    }

    static bool Write(std::map<int, Json>& items, const Kind& kind, bool longRecord, const std::vector<std::string>& f,
                      Response& r) {
        int slot = 0;
        if (f.empty() || !Slot(f[0], kind, longRecord, slot)) return Refuse(r);
        // A slot number alone is a delete, and deleting an empty slot succeeds too.
        if (f.size() == 1) {
            items.erase(slot);
            return true;
        }
        const auto names = OrganiserFields(kind.name, longRecord);
        // The slot plus every field of the layout must be there, empty ones included: nine for a
        // standard schedule entry, twelve for a long-record one. Nothing is stored unless the
        // count fits exactly.
        if (f.size() != names.size() + 1) return Refuse(r);
        Json item = Json::object();
        for (std::size_t k = 0; k < names.size(); ++k) item[names[k]] = f[k + 1];
        // The day limit is tested before the item is stored, so a refused write leaves the slot's
        // earlier entry untouched.
        if (std::string_view(kind.name) == "schedule" && !longRecord && DayFull(items, slot, Field(item, "start")))
            return Refuse(r);
        items[slot] = item;
        return true;
    }

    // Nine entries other than the slot's own already start on the day of start.
    static bool DayFull(const std::map<int, Json>& items, int slot, const std::string& start) {
        // The first eight characters are the date: 20070305T080000 gives 20070305. With slots 0 to
        // 8 on that day, a write to slot 9 counts nine and is refused, while rewriting slot 3
        // counts eight others and passes.
        const std::string day = start.substr(0, 8);
        int count = 0;
        for (const auto& [s, item] : items)
            if (s != slot && Field(item, "start").substr(0, 8) == day) ++count;
        return count >= kDayLimit;
    }
};

}  // namespace

// The spans point into the constant tables above, so they stay valid for the whole run. An unknown
// kind gives an empty span.
std::span<const char* const> OrganiserFields(const std::string& kind, bool longRecord) {
    if (kind == "schedule") return longRecord ? std::span<const char* const>(kScheduleLong) : kScheduleStandard;
    if (kind == "countdown") return longRecord ? std::span<const char* const>(kCountdownLong) : kCountdownStandard;
    if (kind == "todo") return kTodo;
    if (kind == "memo") return kMemo;
    return {};
}

// The 0 for an unknown kind is relied on: OrganiserState::FromJson takes it to mean that the kind
// does not exist.
int OrganiserSlots(const std::string& kind, bool longRecord) {
    for (const auto& s : kSlots)
        if (kind == s.kind) return longRecord ? s.longRecord : s.standard;
    return 0;
}

void OrganiserState::FromJson(const Json& section) {
    // The section replaces all earlier items instead of merging with them.
    items.clear();
    for (const auto& [kind, list] : section.items()) {
        if (OrganiserSlots(kind, true) == 0) throw std::runtime_error("unknown organiser kind '" + kind + "'");
        if (!list.is_array()) throw std::runtime_error(kind + " must be a list of items");
        auto& slots = items[kind];
        for (const auto& entry : list) {
            if (!entry.is_object() || !entry.contains("slot")) throw std::runtime_error(kind + ": every item needs a slot");
            const int slot = entry.at("slot").get<int>();
            // The section does not say which model it belongs to, so the larger long-record counts
            // apply here. A standard model can thus load schedule slot 150, but its commands
            // refuse that number.
            if (slot < 0 || slot >= OrganiserSlots(kind, true))
                throw std::runtime_error(kind + ": slot " + std::to_string(slot) + " is outside 0 to " +
                                         std::to_string(OrganiserSlots(kind, true) - 1));
            Json fields = Json::object();
            // Values become text, 30 turning into "30", so loaded items have the same form as
            // those Write stores.
            for (const auto& [name, value] : entry.items())
                if (name != "slot") fields[name] = value.is_string() ? value.get<std::string>() : value.dump();
            // A plain emplace keeps the first entry and reports the clash, which is how a repeated
            // slot is noticed.
            if (!slots.emplace(slot, fields).second)
                throw std::runtime_error(kind + ": slot " + std::to_string(slot) + " is given twice");
        }
    }
}

Json OrganiserState::ToJson() const {
    Json section = Json::object();
    // Walks the kinds in table order and turns each slot number back into a "slot" key, the form
    // FromJson reads.
    for (const Kind& kind : kKinds) {
        const auto it = items.find(kind.name);
        if (it == items.end() || it->second.empty()) continue;
        Json list = Json::array();
        for (const auto& [slot, fields] : it->second) {
            Json entry{{"slot", slot}};
            for (const auto& [name, value] : fields.items()) entry[name] = value;
            list.push_back(entry);
        }
        section[kind.name] = list;
    }
    return section;
}

std::unique_ptr<CommandFamily> MakeOrganiserFamily() { return std::make_unique<OrganiserFamily>(); }

}  // namespace emulator
