// The phonebook commands of the handset memory and the SIM, as the handset answers them.
//   AT#PCBIT?     -> "\r\n#PCBIT: 0,0,0,0,0,500,0,12,0,0,50,30,40,3,\"e-mail2\",50,\"URL\",128,\"ETC\",100,\"END\"\r\n\r\nOK\r\n"
//   AT#PBSCR=?    -> "\r\n#PBSCR: (0-250),14,20\r\n\r\nOK\r\n"
//   AT#PBOKR=3    -> "\r\n#PBOKR: 3,3,0,0,\"Zoë\",0301234,0,,1,,2,,3,,4,\"z@x.org\",\"\",\"\",\"\",\"200\",\"\",20080101T000000\r\n\r\nOK\r\n"
//                    (after the index and location: the last two of the write's head fields; after
//                    the note: its tail fields and creation time, as the write sent them)
//   AT#PBSCR=0    -> "\r\n#PBSCR: 1,\"Zoë\",129,0301234\r\n\r\nOK\r\n"
//   an empty location, as the handset's dialect says (Handset.h): "\r\nOK\r\n", "\r\nERROR\r\n", or the
//   reply with its fields empty:
//   AT#PBOKR=2    -> "\r\n#PBOKR: 0,2,0,0,\"\",,0,,0,,0,,0,,0,\"\",\"\",\"\",\"\",\"200\",\"\",\r\n\r\nOK\r\n"  (both variants)
//   AT#PBSCR=2    -> "\r\n#PBSCR: 2,\"\",129,\r\n\r\nOK\r\n"
//   AT#PBOKW=0,<location>,...  write;  AT#PBOKW=<index>  delete (likewise AT#PBSCW)
//   AT#PBSRT=S / AT#PBEND=E      open and close a series of writes; writes outside one are refused

#include "PhonebookFamily.h"

#include "Fields.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace emulator {

namespace {

// --- The fixture section ---

std::vector<std::string> Texts(const Json& c, const char* key, std::vector<std::string> fallback) {
    // A key that is present with an empty list gives an empty list, not the fallback, so a fixture
    // can say that a contact has no such fields.
    if (!c.contains(key)) return fallback;
    return c.at(key).get<std::vector<std::string>>();
}

// Builds one contact from its fixture entry, where each key but the location may be left out. The
// record index then falls back to the location, and head, tail, reserved and created fall back to
// what a fresh Contact holds. Texts are taken as they stand: the length limits apply to writes by
// command, not here.
Contact ContactFrom(const Json& c, int location) {
    Contact contact;
    contact.index = c.value("index", location);
    contact.name = c.value("name", "");
    // The short form for a single number. It is read first, so when "numbers" is also given, the
    // first entry of that list replaces it.
    if (c.contains("number")) contact.numbers[0] = c.at("number").get<std::string>();
    if (c.contains("numbers")) {
        const auto& list = c.at("numbers");
        if (!list.is_array() || list.size() > 5) throw std::runtime_error("numbers must be a list of at most five");
        for (std::size_t k = 0; k < list.size(); ++k) {
            contact.numbers[k] = list[k].value("number", "");
            // A missing type falls back to the entry's position, so five untyped numbers get 0, 1,
            // 2, 3, 4.
            contact.types[k] = list[k].value("type", static_cast<int>(k));
        }
    }
    contact.email1 = c.value("email1", "");
    contact.email2 = c.value("email2", "");
    contact.url = c.value("url", "");
    contact.note = c.value("note", "");
    contact.head = Texts(c, "head", contact.head);
    contact.tail = Texts(c, "tail", contact.tail);
    contact.reserved = Texts(c, "reserved", contact.reserved);
    contact.created = c.value("created", contact.created);
    return contact;
}

// Lays the fixture's keys over m, a copy of the memory as it stands, and returns the result. A key
// left out keeps its current value, and because only the copy changes, an exception leaves the
// caller's memory as it was.
PhonebookMemory MemoryFrom(const Json& j, PhonebookMemory m, bool sim) {
    m.slots = j.value("slots", m.slots);
    m.numberLen = j.value("numberLen", m.numberLen);
    m.nameLen = j.value("nameLen", m.nameLen);
    m.nameKept = j.value("nameKept", m.nameKept);
    m.emailLen = j.value("emailLen", m.emailLen);
    m.email2Len = j.value("email2Len", m.email2Len);
    m.urlLen = j.value("urlLen", m.urlLen);
    m.etcLen = j.value("etcLen", m.etcLen);
    if (m.slots < 0) throw std::runtime_error("slots must not be negative");
    // Without "contacts" the present ones stay; with it, even as an empty list, they are all
    // replaced.
    if (!j.contains("contacts")) return m;
    m.contacts.clear();
    // The SIM counts locations from 0 and the handset from 1: with 250 slots that is 0 to 249
    // against 1 to 250. ReadMemory, ReadSim and both writes keep the same ranges.
    const int first = sim ? 0 : 1, last = sim ? m.slots - 1 : m.slots;
    for (const auto& c : j.at("contacts")) {
        const int location = c.at("location").get<int>();
        if (location < first || location > last)
            throw std::runtime_error("location " + std::to_string(location) + " is outside " + std::to_string(first) +
                                     " to " + std::to_string(last));
        // emplace does not overwrite, so a false second means that the location was already filled
        // by an earlier entry.
        if (!m.contacts.emplace(location, ContactFrom(c, location)).second)
            throw std::runtime_error("location " + std::to_string(location) + " is given twice");
    }
    return m;
}

// Writes a memory in the form MemoryFrom reads. A SIM contact has only a name and one number, so
// the limits and fields that only the handset memory uses are left out for it.
Json MemoryJson(const PhonebookMemory& m, bool sim) {
    Json j{{"slots", m.slots}, {"numberLen", m.numberLen}, {"nameLen", m.nameLen}};
    if (m.nameKept) j["nameKept"] = m.nameKept;
    if (!sim) {
        j["emailLen"] = m.emailLen;
        j["email2Len"] = m.email2Len;
        j["urlLen"] = m.urlLen;
        j["etcLen"] = m.etcLen;
    }
    Json contacts = Json::array();
    for (const auto& [location, c] : m.contacts) {
        Json e{{"location", location}, {"index", c.index}, {"name", c.name}};
        if (sim) {
            e["number"] = c.numbers[0];
        } else {
            Json numbers = Json::array();
            // All five positions are written, empty ones too, because a number's place in the list
            // is its place in the record.
            for (int k = 0; k < 5; ++k) numbers.push_back({{"number", c.numbers[k]}, {"type", c.types[k]}});
            e["numbers"] = numbers;
            e["email1"] = c.email1;
            e["email2"] = c.email2;
            e["url"] = c.url;
            e["note"] = c.note;
            e["head"] = c.head;
            e["tail"] = c.tail;
            if (!c.reserved.empty()) e["reserved"] = c.reserved;
            e["created"] = c.created;
        }
        contacts.push_back(e);
    }
    j["contacts"] = contacts;
    return j;
}

// --- The commands ---

int FreeIndex(const PhonebookMemory& m, int wanted) {
    // Scans the whole memory, since contacts are keyed by location and not by record index.
    const auto taken = [&m](int index) {
        for (const auto& [loc, c] : m.contacts)
            if (c.index == index) return true;
        return false;
    };
    if (!taken(wanted)) return wanted;
    // The wanted index is in use, so take the lowest free one from 1 up: with 1, 2 and 3 taken and
    // 2 wanted, the result is 4.
    int index = 1;
    while (taken(index)) ++index;
    return index;
}

// Deletes by record index, the first number of a read reply, which can differ from the location.
// False means that no contact has that index, which the callers answer with an error.
bool EraseByIndex(PhonebookMemory& m, int index) {
    for (auto it = m.contacts.begin(); it != m.contacts.end(); ++it)
        if (it->second.index == index) {
            // The erase invalidates the iterator, so the loop must be left at once.
            m.contacts.erase(it);
            return true;
        }
    return false;
}

// Puts a comma before each field, so the result can be appended straight to a line and an empty
// list adds nothing: {"200", ""} quoted becomes ,"200","".
std::string Joined(const std::vector<std::string>& fields, bool quoted) {
    std::string out;
    for (const auto& f : fields) out += quoted ? ",\"" + f + "\"" : "," + f;
    return out;
}

// The read reply has two fields between the location and the name, where an ordinary write
// sends three ("0,0,0") and a long-record write two ("4,0"): the reply carries the last two.
std::vector<std::string> ReplyHead(const std::vector<std::string>& head) {
    // The min keeps the start inside a list shorter than two; the loop below then pads at the
    // front with "0". So {"0","0","0"} gives 0,0, {"4","0"} stays 4,0, and an empty list gives
    // 0,0.
    std::vector<std::string> two(head.end() - static_cast<std::ptrdiff_t>(std::min<std::size_t>(head.size(), 2)), head.end());
    while (two.size() < 2) two.insert(two.begin(), "0");
    return two;
}

// Answers the phonebook commands from the handset's PhonebookState. Handle picks the memory and
// the method; the contacts live in the state, while the family itself remembers only whether a
// series of writes is open.
class PhonebookFamily : public CommandFamily {
public:
    // True means that the command was answered, a refusal included; false means that it is not a
    // phonebook command, and r is then untouched.
    bool Handle(const std::string& command, Handset& h, Session&, Response& r) override {
        PhonebookState& pb = Phonebook(h);
        std::string_view rest;
        if (command == "AT#PCBIT?") return MemoryInfo(pb.me, r);
        // Must come before the "AT#PBSCR=" prefix below, which this command also matches: ReadSim
        // would otherwise get "?" as a location.
        if (command == "AT#PBSCR=?") {
            r.body = "\r\n#PBSCR: (0-" + std::to_string(pb.sm.slots) + ")," + std::to_string(pb.sm.nameLen) + "," +
                     std::to_string(pb.sm.numberLen) + "\r\n";
            return true;
        }
        if (command == "AT#PBSRT=S") { m_series = true; return true; }
        if (command == "AT#PBEND=E") { m_series = false; return true; }
        if (TakePrefix(command, "AT#PBOKR=", rest)) return ReadMemory(h, pb.me, rest, r);
        if (TakePrefix(command, "AT#PBSCR=", rest)) return ReadSim(h, pb.sm, rest, r);
        if (TakePrefix(command, "AT#PBOKW=", rest)) return WriteMemory(pb.me, h.LongRecord(), SplitFields(rest), r);
        if (TakePrefix(command, "AT#PBSCW=", rest)) return WriteSim(pb.sm, SplitFields(rest), r);
        return false;
    }

private:
    static bool Refuse(Response& r) {
        r.final = Response::Final::Error;
        return true;
    }

    // The sixth field is the number of slots and the eighth how many are filled. The e-mail limit
    // stands ahead of the name and number limits. The name limit reported is nameLen, whereas
    // writes cut names by NameKept().
    static bool MemoryInfo(const PhonebookMemory& m, Response& r) {
        r.body = "\r\n#PCBIT: 0,0,0,0,0," + std::to_string(m.slots) + ",0," + std::to_string(m.contacts.size()) +
                 ",0,0," + std::to_string(m.emailLen) + "," + std::to_string(m.nameLen) + "," +
                 std::to_string(m.numberLen) + ",3,\"e-mail2\"," + std::to_string(m.email2Len) + ",\"URL\"," +
                 std::to_string(m.urlLen) + ",\"ETC\"," + std::to_string(m.etcLen) + ",\"END\"\r\n";
        return true;
    }

    // Builds the reply without its surrounding line breaks, which ReadMemory or AnswerEmpty deals
    // with. Each number is followed by its type, or by 0 when typed is false, whatever type is
    // stored. The reserved fields of a long-record write are not part of the reply.
    static std::string MemoryLine(const Contact& c, int location, bool typed) {
        std::string line = "#PBOKR: " + std::to_string(c.index) + "," + std::to_string(location) + Joined(ReplyHead(c.head), false) +
                           ",\"" + c.name + "\"";
        for (int k = 0; k < 5; ++k) line += "," + c.numbers[k] + "," + (typed ? std::to_string(c.types[k]) : "0");
        line += ",\"" + c.email1 + "\",\"" + c.email2 + "\",\"" + c.url + "\",\"" + c.note + "\"" + Joined(c.tail, true) +
                "," + c.created;
        return line;
    }

    // The entry layout with nothing in it: record index 0, the head and tail fields an ordinary
    // write sends ("0,0" and "200",""), every type 0 (long-record models alike), no creation time.
    static std::string BlankMemoryLine(int location) {
        Contact blank;
        blank.index = 0;
        for (int& type : blank.types) type = 0;
        blank.created.clear();
        return MemoryLine(blank, location, false);
    }

    static bool ReadMemory(const Handset& h, const PhonebookMemory& m, std::string_view arg, Response& r) {
        int location = 0;
        // The range is checked before the lookup, so a location outside it is an error under every
        // dialect; only an empty one inside it goes to AnswerEmpty.
        if (!ToInt(arg, location) || location < 1 || location > m.slots) return Refuse(r);
        const auto it = m.contacts.find(location);
        if (it == m.contacts.end()) return AnswerEmpty(h, BlankMemoryLine(location), r);
        r.body = "\r\n" + MemoryLine(it->second, location, h.LongRecord()) + "\r\n";
        return true;
    }

    static bool ReadSim(const Handset& h, const PhonebookMemory& m, std::string_view arg, Response& r) {
        int location = 0;
        if (!ToInt(arg, location) || location < 0 || location >= m.slots) return Refuse(r);
        const auto it = m.contacts.find(location);
        // An empty location is answered with the location itself in first place, where a filled
        // one below gives its record index.
        if (it == m.contacts.end()) return AnswerEmpty(h, "#PBSCR: " + std::to_string(location) + ",\"\",129,", r);
        const Contact& c = it->second;
        // The type of number: 145 for international form, 129 otherwise, so "+4930123" gives 145
        // and "0301234" gives 129.
        const char* ton = !c.numbers[0].empty() && c.numbers[0][0] == '+' ? "145" : "129";
        r.body = "\r\n#PBSCR: " + std::to_string(c.index) + ",\"" + c.name + "\"," + ton + "," + c.numbers[0] + "\r\n";
        return true;
    }

    // Ordinary models: 0,loc,loc,0,0,0,"name",n1,0,...,n5,0,"e1","e2","url","note","200","",created (24 fields)
    // Long-record:     0,loc,loc,4,0,"name",n1,t1,...,n5,t5,,,,,,,"e1","e2","url","note","0",created (28 fields)
    bool WriteMemory(PhonebookMemory& m, bool typed, const std::vector<std::string>& f, Response& r) const {
        // A single field is a delete by record index, and it needs no open series. Anything longer
        // is a write, which does.
        int value = 0;
        if (f.size() == 1) return ToInt(f[0], value) && EraseByIndex(m, value) ? true : Refuse(r);
        if (!m_series || f.size() != (typed ? 28u : 24u) || f[0] != "0") return Refuse(r);
        int location = 0;
        if (!ToInt(f[1], location) || location < 1 || location > m.slots) return Refuse(r);
        // The name follows three head fields on ordinary models and two on long-record ones. Five
        // number and type pairs come next: 6 + 1 + 10 = 17 for the first e-mail field, or 5 + 1 +
        // 10 + 6 reserved = 22.
        const std::size_t name = typed ? 5 : 6, email = typed ? 22 : 17;
        Contact c;
        c.head.assign(f.begin() + 3, f.begin() + static_cast<std::ptrdiff_t>(name));
        c.name = CutUtf8(f[name], m.NameKept());
        for (std::size_t k = 0; k < 5; ++k) {
            c.numbers[k] = f[name + 1 + 2 * k];
            // A number that is too long refuses the whole write, while names and other texts are
            // only cut. A numberLen of 0 sets no limit. The contact is still a local here, so a
            // refusal leaves the memory unchanged.
            if (m.numberLen > 0 && static_cast<int>(c.numbers[k].size()) > m.numberLen) return Refuse(r);
            int type = static_cast<int>(k);
            if (typed && ToInt(f[name + 2 + 2 * k], type)) c.types[k] = type;
        }
        if (typed) c.reserved.assign(f.begin() + 16, f.begin() + 22);
        c.email1 = CutUtf8(f[email], m.emailLen);
        c.email2 = CutUtf8(f[email + 1], m.email2Len);
        c.url = CutUtf8(f[email + 2], m.urlLen);
        c.note = CutUtf8(f[email + 3], m.etcLen);
        // What lies between the note and the creation time: fields 21 and 22 of an ordinary write,
        // field 26 alone of a long-record one.
        c.tail.assign(f.begin() + static_cast<std::ptrdiff_t>(email + 4), f.end() - 1);
        c.created = f.back();
        const auto old = m.contacts.find(location);
        // Overwriting a location keeps its record index, so an index read earlier still deletes
        // the entry there. A new contact gets its location as index, or the lowest free one if
        // that is taken.
        c.index = old != m.contacts.end() ? old->second.index : FreeIndex(m, location);
        m.contacts[location] = c;
        return true;
    }

    // Takes location, name and number, or a lone record index to delete. Unlike the handset
    // memory, the SIM refuses an entry without a number.
    bool WriteSim(PhonebookMemory& m, const std::vector<std::string>& f, Response& r) const {
        int value = 0;
        if (f.size() == 1) return ToInt(f[0], value) && EraseByIndex(m, value) ? true : Refuse(r);
        int location = 0;
        if (!m_series || f.size() != 3 || !ToInt(f[0], location) || location < 0 || location >= m.slots) return Refuse(r);
        if (f[2].empty() || (m.numberLen > 0 && static_cast<int>(f[2].size()) > m.numberLen)) return Refuse(r);
        Contact c;
        c.name = CutUtf8(f[1], m.NameKept());
        c.numbers[0] = f[2];
        const auto old = m.contacts.find(location);
        // Locations start at 0 here but new indexes at 1, hence the step: a new contact at
        // location 0 asks for index 1.
        c.index = old != m.contacts.end() ? old->second.index : FreeIndex(m, location + 1);
        m.contacts[location] = c;
        return true;
    }

    // Kept in the family and not in PhonebookState, so ToJson does not carry it. It is a plain
    // flag, not a count: one AT#PBEND=E closes the series however often it was opened.
    bool m_series = false;
};

}  // namespace

// Each memory is passed in as its own starting point, so a section may name only the keys it
// changes, and a memory it leaves out stays as it is.
void PhonebookState::FromJson(const Json& section) {
    if (section.contains("me")) me = MemoryFrom(section.at("me"), me, false);
    if (section.contains("sm")) sm = MemoryFrom(section.at("sm"), sm, true);
}

Json PhonebookState::ToJson() const { return {{"me", MemoryJson(me, false)}, {"sm", MemoryJson(sm, true)}}; }

std::unique_ptr<CommandFamily> MakePhonebookFamily() { return std::make_unique<PhonebookFamily>(); }

}  // namespace emulator
