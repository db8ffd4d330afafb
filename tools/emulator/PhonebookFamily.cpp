// The phonebook commands of the handset memory and the SIM, as the handset answers them.
//   AT#PCBIT?     -> "\r\n#PCBIT: 0,0,0,0,0,500,0,12,0,0,50,30,40,3,\"e-mail2\",50,\"URL\",128,\"ETC\",100,\"END\"\r\n\r\nOK\r\n"
//   AT#PBSCR=?    -> "\r\n#PBSCR: (0-250),14,20\r\n\r\nOK\r\n"
//   AT#PBOKR=3    -> "\r\n#PBOKR: 3,3,0,0,\"Zoë\",0301234,0,,1,,2,,3,,4,\"z@x.org\",\"\",\"\",\"\",\"200\",\"\",20080101T000000\r\n\r\nOK\r\n"
//   AT#PBSCR=0    -> "\r\n#PBSCR: 1,\"Zoë\",129,0301234\r\n\r\nOK\r\n"
//   AT#PBOKW=0,<location>,...  write;  AT#PBOKW=<index>  delete (likewise AT#PBSCW)
//   AT#PBSRT=S / AT#PBEND=E      open and close a series of writes; writes outside one are refused

#include "Server.h"

#include <cstdlib>

namespace emulator {

namespace {

// Fields of a command, split at commas outside quotes; quotes are removed.
std::vector<std::string> Fields(const std::string& text) {
    std::vector<std::string> out(1);
    bool quoted = false;
    for (const char c : text) {
        if (c == '"') quoted = !quoted;
        else if (c == ',' && !quoted) out.emplace_back();
        else out.back() += c;
    }
    return out;
}

bool ToInt(const std::string& text, int& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end || v < -1000000 || v > 1000000) return false;
    value = static_cast<int>(v);
    return true;
}

// UTF-8 text cut to a number of characters.
std::string Cut(const std::string& text, int limit) {
    if (limit <= 0) return text;
    std::size_t pos = 0;
    for (int n = 0; pos < text.size() && n < limit; ++n) {
        ++pos;
        while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
    }
    return text.substr(0, pos);
}

int FreeIndex(const PhonebookMemory& m, int wanted) {
    const auto taken = [&m](int index) {
        for (const auto& [loc, c] : m.contacts)
            if (c.index == index) return true;
        return false;
    };
    if (!taken(wanted)) return wanted;
    int index = 1;
    while (taken(index)) ++index;
    return index;
}

bool EraseByIndex(PhonebookMemory& m, int index) {
    for (auto it = m.contacts.begin(); it != m.contacts.end(); ++it)
        if (it->second.index == index) {
            m.contacts.erase(it);
            return true;
        }
    return false;
}

class PhonebookFamily : public CommandFamily {
public:
    bool Handle(const std::string& command, Handset& h, Response& r) override {
        if (command == "AT#PCBIT?") return MemoryInfo(h, r);
        if (command == "AT#PBSCR=?") {
            r.body = "\r\n#PBSCR: (0-" + std::to_string(h.sm.slots) + ")," + std::to_string(h.sm.nameLen) + "," +
                     std::to_string(h.sm.numberLen) + "\r\n";
            return true;
        }
        if (command == "AT#PBSRT=S") { m_series = true; return true; }
        if (command == "AT#PBEND=E") { m_series = false; return true; }
        if (command.rfind("AT#PBOKR=", 0) == 0) return ReadMemory(h, command.substr(9), r);
        if (command.rfind("AT#PBSCR=", 0) == 0) return ReadSim(h, command.substr(9), r);
        if (command.rfind("AT#PBOKW=", 0) == 0) return WriteMemory(h, Fields(command.substr(9)), r);
        if (command.rfind("AT#PBSCW=", 0) == 0) return WriteSim(h, Fields(command.substr(9)), r);
        return false;
    }

private:
    static bool Refuse(Response& r) {
        r.final = Response::Final::Error;
        return true;
    }

    static bool MemoryInfo(const Handset& h, Response& r) {
        const auto& m = h.me;
        r.body = "\r\n#PCBIT: 0,0,0,0,0," + std::to_string(m.slots) + ",0," + std::to_string(m.contacts.size()) +
                 ",0,0," + std::to_string(m.emailLen) + "," + std::to_string(m.nameLen) + "," +
                 std::to_string(m.numberLen) + ",3,\"e-mail2\"," + std::to_string(m.email2Len) + ",\"URL\"," +
                 std::to_string(m.urlLen) + ",\"ETC\"," + std::to_string(m.etcLen) + ",\"END\"\r\n";
        return true;
    }

    static bool ReadMemory(const Handset& h, const std::string& arg, Response& r) {
        int location = 0;
        if (!ToInt(arg, location) || location < 1 || location > h.me.slots) return Refuse(r);
        const auto it = h.me.contacts.find(location);
        if (it == h.me.contacts.end()) return true;  // an empty location: OK alone
        const Contact& c = it->second;
        const bool typed = h.LongRecord();
        std::string line = "#PBOKR: " + std::to_string(c.index) + "," + std::to_string(location) + ",0,0,\"" + c.name + "\"";
        for (int k = 0; k < 5; ++k) line += "," + c.numbers[k] + "," + (typed ? std::to_string(c.types[k]) : "0");
        line += ",\"" + c.email1 + "\",\"" + c.email2 + "\",\"" + c.url + "\",\"" + c.note + "\",\"200\",\"\",20080101T000000";
        r.body = "\r\n" + line + "\r\n";
        return true;
    }

    static bool ReadSim(const Handset& h, const std::string& arg, Response& r) {
        int location = 0;
        if (!ToInt(arg, location) || location < 0 || location >= h.sm.slots) return Refuse(r);
        const auto it = h.sm.contacts.find(location);
        if (it == h.sm.contacts.end()) return true;
        const Contact& c = it->second;
        const char* ton = !c.numbers[0].empty() && c.numbers[0][0] == '+' ? "145" : "129";
        r.body = "\r\n#PBSCR: " + std::to_string(c.index) + ",\"" + c.name + "\"," + ton + "," + c.numbers[0] + "\r\n";
        return true;
    }

    bool WriteMemory(Handset& h, const std::vector<std::string>& f, Response& r) {
        int value = 0;
        if (f.size() == 1) return ToInt(f[0], value) && EraseByIndex(h.me, value) ? true : Refuse(r);
        const bool typed = h.LongRecord();
        if (!m_series || f.size() != (typed ? 28u : 24u) || f[0] != "0") return Refuse(r);
        int location = 0;
        if (!ToInt(f[1], location) || location < 1 || location > h.me.slots) return Refuse(r);
        Contact c;
        const std::size_t name = typed ? 5 : 6, email = typed ? 22 : 17;
        c.name = Cut(f[name], h.me.nameLen);
        for (int k = 0; k < 5; ++k) {
            c.numbers[k] = f[name + 1 + 2 * static_cast<std::size_t>(k)];
            if (static_cast<int>(c.numbers[k].size()) > h.me.numberLen && h.me.numberLen > 0) return Refuse(r);
            int type = k;
            if (typed && ToInt(f[name + 2 + 2 * static_cast<std::size_t>(k)], type)) c.types[k] = type;
        }
        c.email1 = Cut(f[email], h.me.emailLen);
        c.email2 = Cut(f[email + 1], h.me.email2Len);
        c.url = Cut(f[email + 2], h.me.urlLen);
        c.note = Cut(f[email + 3], h.me.etcLen);
        const auto old = h.me.contacts.find(location);
        c.index = old != h.me.contacts.end() ? old->second.index : FreeIndex(h.me, location);
        h.me.contacts[location] = c;
        return true;
    }

    bool WriteSim(Handset& h, const std::vector<std::string>& f, Response& r) {
        int value = 0;
        if (f.size() == 1) return ToInt(f[0], value) && EraseByIndex(h.sm, value) ? true : Refuse(r);
        int location = 0;
        if (!m_series || f.size() != 3 || !ToInt(f[0], location) || location < 0 || location >= h.sm.slots) return Refuse(r);
        if (f[2].empty() || (h.sm.numberLen > 0 && static_cast<int>(f[2].size()) > h.sm.numberLen)) return Refuse(r);
        Contact c;
        c.name = Cut(f[1], h.sm.nameLen);
        c.numbers[0] = f[2];
        const auto old = h.sm.contacts.find(location);
        c.index = old != h.sm.contacts.end() ? old->second.index : FreeIndex(h.sm, location + 1);
        h.sm.contacts[location] = c;
        return true;
    }

    bool m_series = false;
};

}  // namespace

std::unique_ptr<CommandFamily> MakePhonebookFamily() { return std::make_unique<PhonebookFamily>(); }

}  // namespace emulator
