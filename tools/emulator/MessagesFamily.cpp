// The message commands, as the handset answers them.
//   AT#PSMEM=0 / AT#PSMEM=1   select the handset's memory / the SIM
//   AT#PSSEL?   -> "\r\n#PSSEL: 0,5,12,3\r\n\r\nOK\r\n"   (memory, then received, drafts, sent)
//   AT#PSRMR=0  -> "\r\n#PSRMR: 0,1,0,20261201T083000,\"Hi, \"you\"\",+4930123\r\n\r\nOK\r\n"
//   AT#PSFMR=0  -> "\r\n#PSFMR: 0,20261222T101500,111,,,,,,,,,,222,\"See you\"\r\n\r\nOK\r\n"  (AT#PSSMR alike)
//                  an empty position, as the handset's dialect says (Handset.h): "\r\nOK\r\n",
//                  "\r\nERROR\r\n", or the layout with every field after the position empty:
//   AT#PSRMR=7  -> "\r\n#PSRMR: 7,,,,\"\",\r\n\r\nOK\r\n"
//   AT#PSFMR=7  -> "\r\n#PSFMR: 7,,,,,,,,,,,,,\"\"\r\n\r\nOK\r\n"  (AT#PSSMR alike)
//   AT#PSTRM=d1,...,d10,callback,1,"text",2,0,0,0,0,0,4098   a draft, filed at index 0 of drafts
//   AT#PSTRM=d1,...,d10,callback,1,"text",0,1,0,0,0,0,4098   a send; its copy goes to index 0 of sent
//   AT#PMODE?   -> "\r\n#PMODE: n\r\n\r\nOK\r\n"   0 nothing sent, 1 sending, 2 sent, 3 failed, 4 stopped
//   AT#PSTOP=1  stops a sending;  AT#PSFMW=n / AT#PSSMW=n delete a draft / a sent message
// The text of a write ends at the first quote followed by a comma, as on the handset.

#include "MessagesFamily.h"

#include "Fields.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace emulator {

namespace {

// --- The fixture section ---

Sms SmsFrom(const Json& j, bool outgoing) {
    Sms m;
    m.time = j.value("time", m.time);
    m.text = j.value("text", "");
    if (outgoing) {
        const auto to = j.value("to", std::vector<std::string>{});
        if (to.size() > 10) throw std::runtime_error("a message has at most ten destinations");
        for (std::size_t k = 0; k < to.size(); ++k) m.to[k] = to[k];
        m.callback = j.value("callback", "");
    } else {
        m.callback = j.value("number", "");
    }
    if (m.time.size() != 15 || m.time[8] != 'T') throw std::runtime_error("time must be YYYYMMDDTHHMMSS, not " + m.time);
    return m;
}

std::vector<Sms> BoxFrom(const Json& j, const char* box, bool outgoing) {
    std::vector<Sms> out;
    if (!j.contains(box)) return out;
    for (const auto& m : j.at(box)) out.push_back(SmsFrom(m, outgoing));
    return out;
}

SmsMemory MemoryFrom(const Json& j, bool sim, std::size_t capacity) {
    SmsMemory m;
    m.inbox = BoxFrom(j, "inbox", false);
    if (sim && j.contains("drafts")) throw std::runtime_error("the SIM keeps no drafts");
    m.drafts = BoxFrom(j, "drafts", true);
    m.sent = BoxFrom(j, "sent", true);
    if (m.Count() > capacity) throw std::runtime_error("more than " + std::to_string(capacity) + " messages");
    return m;
}

Json BoxJson(const std::vector<Sms>& box, bool outgoing) {
    Json out = Json::array();
    for (const Sms& m : box) {
        Json j{{"time", m.time}};
        if (outgoing) {
            std::size_t used = 0;
            for (std::size_t k = 0; k < m.to.size(); ++k)
                if (!m.to[k].empty()) used = k + 1;
            j["to"] = std::vector<std::string>(m.to.begin(), m.to.begin() + static_cast<std::ptrdiff_t>(used));
            j["callback"] = m.callback;
        } else {
            j["number"] = m.callback;
        }
        j["text"] = m.text;
        out.push_back(j);
    }
    return out;
}

Json MemoryJson(const SmsMemory& m, bool sim) {
    Json j{{"inbox", BoxJson(m.inbox, false)}};
    if (!sim) j["drafts"] = BoxJson(m.drafts, true);
    j["sent"] = BoxJson(m.sent, true);
    return j;
}

// The handset's clock a minute on: "20261222T105900" -> "20261222T110000" (within a day; past
// midnight it starts the day again, which no test needs to be exact about).
std::string NextMinute(const std::string& time) {
    int hour = 0, minute = 0;
    if (time.size() != 15 || std::sscanf(time.c_str() + 9, "%2d%2d", &hour, &minute) != 2) return time;
    const unsigned next = static_cast<unsigned>((hour * 60 + minute + 1) % (24 * 60) + 24 * 60) % (24 * 60);
    char hhmm[8];
    std::snprintf(hhmm, sizeof hhmm, "%02u%02u", next / 60, next % 60);
    return time.substr(0, 9) + hhmm + time.substr(13);
}

// --- The commands ---

// AT#PSTRM's arguments: twelve unquoted fields, the quoted text up to the first quote followed
// by a comma, then the seven fields after it. False when they do not have that shape.
struct Written {
    std::vector<std::string> head;  // destinations 1-10, callback, "1"
    std::string text;
    std::vector<std::string> tail;  // "2,0,0,0,0,0,4098" for a draft, "0,1,0,0,0,0,4098" for a send
};

bool ParseWrite(std::string_view args, Written& w) {
    for (int f = 0; f < 12; ++f) {
        const auto comma = args.find(',');
        if (comma == std::string_view::npos) return false;
        w.head.emplace_back(args.substr(0, comma));
        args.remove_prefix(comma + 1);
    }
    if (!args.starts_with('"')) return false;
    const auto end = args.find("\",", 1);
    if (end == std::string_view::npos) return false;
    w.text = std::string(args.substr(1, end - 1));
    w.tail = SplitFields(args.substr(end + 2));
    return true;
}

class MessagesFamily : public CommandFamily {
public:
    bool Handle(const std::string& command, Handset& h, Session&, Response& r) override {
        MessagesState& s = Messages(h);
        std::string_view rest;
        if (command == "AT#PSMEM=0" || command == "AT#PSMEM=1") {
            s.selected = command.back() - '0';
            return true;
        }
        if (TakePrefix(command, "AT#PSMEM=", rest)) return Refuse(r);
        if (command == "AT#PSSEL?") {
            const SmsMemory& m = s.Selected();
            r.body = "\r\n#PSSEL: " + std::to_string(s.selected) + "," + std::to_string(m.inbox.size()) + "," +
                     std::to_string(m.drafts.size()) + "," + std::to_string(m.sent.size()) + "\r\n";
            return true;
        }
        if (TakePrefix(command, "AT#PSRMR=", rest)) return Read(h, s.Selected().inbox, "#PSRMR", false, rest, r);
        if (TakePrefix(command, "AT#PSFMR=", rest)) return Read(h, s.Selected().drafts, "#PSFMR", true, rest, r);
        if (TakePrefix(command, "AT#PSSMR=", rest)) return Read(h, s.Selected().sent, "#PSSMR", true, rest, r);
        if (TakePrefix(command, "AT#PSFMW=", rest)) return Delete(s.Selected().drafts, rest, r);
        if (TakePrefix(command, "AT#PSSMW=", rest)) return Delete(s.Selected().sent, rest, r);
        if (TakePrefix(command, "AT#PSTRM=", rest)) return Write(s, rest, r);
        if (command == "AT#PMODE?") {
            Advance(s);
            r.body = "\r\n#PMODE: " + std::to_string(static_cast<int>(s.sending)) + "\r\n";
            return true;
        }
        if (command == "AT#PSTOP=1") {
            if (s.sending == Sending::Busy) s.sending = Sending::Stopped;
            return true;
        }
        return false;
    }

private:
    static bool Refuse(Response& r) {
        r.final = Response::Final::Error;
        return true;
    }

    static std::size_t Capacity(int memory) {
        return memory == 1 ? MessagesState::kCapacitySm : MessagesState::kCapacityMe;
    }

    static std::string Stamp(MessagesState& s) {
        const std::string now = s.clock;
        s.clock = NextMinute(s.clock);
        return now;
    }

    static bool Read(const Handset& h, const std::vector<Sms>& box, const char* head, bool outgoing,
                     std::string_view arg, Response& r) {
        int index = 0;
        if (!ToInt(arg, index) || index < 0 || static_cast<std::size_t>(index) >= Capacity(Messages(h).selected))
            return Refuse(r);
        std::string line = std::string(head) + ": " + std::to_string(index);
        // An empty position keeps the layout's field count below, every field empty.
        if (static_cast<std::size_t>(index) >= box.size())
            return AnswerEmpty(h, line + (outgoing ? std::string(12, ',') + ",\"\"" : ",,,,\"\","), r);
        const Sms& m = box[static_cast<std::size_t>(index)];
        if (outgoing) {
            line += "," + m.time;
            for (const std::string& to : m.to) line += "," + to;
            line += "," + m.callback + ",\"" + m.text + "\"";
        } else {
            line += ",1,0," + m.time + ",\"" + m.text + "\"," + m.callback;
        }
        r.body = "\r\n" + line + "\r\n";
        return true;
    }

    static bool Delete(std::vector<Sms>& box, std::string_view arg, Response& r) {
        int index = 0;
        if (!ToInt(arg, index) || index < 0 || static_cast<std::size_t>(index) >= box.size()) return Refuse(r);
        box.erase(box.begin() + index);  // the gap closes: the later messages move down one
        return true;
    }

    static bool Write(MessagesState& s, std::string_view args, Response& r) {
        Written w;
        if (!ParseWrite(args, w) || w.head[11] != "1") return Refuse(r);
        const bool draft = w.tail == std::vector<std::string>{"2", "0", "0", "0", "0", "0", "4098"};
        const bool send = w.tail == std::vector<std::string>{"0", "1", "0", "0", "0", "0", "4098"};
        if (!draft && !send) return Refuse(r);
        Sms m;
        bool anyDestination = false;
        for (std::size_t k = 0; k < 10; ++k) {
            m.to[k] = w.head[k];
            anyDestination = anyDestination || !m.to[k].empty();
        }
        m.callback = w.head[10];
        if (s.numberLen > 0) {
            for (std::string& to : m.to) to.resize(std::min(to.size(), static_cast<std::size_t>(s.numberLen)));
            m.callback.resize(std::min(m.callback.size(), static_cast<std::size_t>(s.numberLen)));
        }
        m.text = w.text;
        SmsMemory& memory = s.Selected();
        if (memory.Count() >= Capacity(s.selected)) return Refuse(r);
        if (draft) {
            if (s.selected == 1) return Refuse(r);  // the SIM keeps no drafts
            m.time = Stamp(s);
            memory.drafts.insert(memory.drafts.begin(), m);
            return true;
        }
        if (!anyDestination || s.sending == Sending::Busy) return Refuse(r);
        s.outgoing = m;
        s.outgoingMemory = s.selected;
        s.busyLeft = s.busyQueries;
        s.sending = Sending::Busy;
        return true;
    }

    // A query while sending: busy for as many queries as the fixture says, then the outcome.
    static void Advance(MessagesState& s) {
        if (s.sending != Sending::Busy) return;
        if (s.busyLeft-- > 0) return;
        if (s.failSends) {
            s.sending = Sending::Failed;
            return;
        }
        SmsMemory& memory = s.outgoingMemory == 1 ? s.sm : s.me;
        s.outgoing.time = Stamp(s);
        memory.sent.insert(memory.sent.begin(), s.outgoing);
        s.sending = Sending::Sent;
    }
};

}  // namespace

void MessagesState::FromJson(const Json& section) {
    clock = section.value("clock", clock);
    busyQueries = section.value("busyQueries", busyQueries);
    failSends = section.value("failSends", failSends);
    numberLen = section.value("numberLen", numberLen);
    if (busyQueries < 0) throw std::runtime_error("busyQueries must not be negative");
    if (numberLen < 0) throw std::runtime_error("numberLen must not be negative");
    if (section.contains("me")) me = MemoryFrom(section.at("me"), false, kCapacityMe);
    if (section.contains("sm")) sm = MemoryFrom(section.at("sm"), true, kCapacitySm);
}

Json MessagesState::ToJson() const {
    Json j{{"clock", clock}, {"busyQueries", busyQueries}, {"failSends", failSends},
           {"me", MemoryJson(me, false)}, {"sm", MemoryJson(sm, true)}};
    if (numberLen > 0) j["numberLen"] = numberLen;  // left out when whole, as fixtures have it
    return j;
}

std::unique_ptr<CommandFamily> MakeMessagesFamily() { return std::make_unique<MessagesFamily>(); }

}  // namespace emulator
