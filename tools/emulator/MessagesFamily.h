#pragma once
// The message family: two memories, the handset's ("me", 200 messages) and the SIM ("sm", 50),
// each with its received, drafts and sent boxes (the SIM keeps no drafts), and the fixture's
// "messages" section:
//   "messages": {"clock": "20261222T101500", "busyQueries": 2, "failSends": false,
//                "me": {"inbox": [{"time": "20261201T083000", "text": "Hi", "number": "+4930123"}],
//                       "drafts": [{"time": "...", "to": ["111", "222"], "callback": "", "text": "..."}],
//                       "sent": [...]},
//                "sm": {"inbox": [...], "sent": [...]}}
// Each box is a list, index 0 first: the newest message. "clock" is the handset's time for the
// next message it files (a minute later for each); "busyQueries" how many "AT#PMODE?" answer 1
// after a send before it ends; "failSends" makes every send end failed.

#include "Family.h"
#include "Handset.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace emulator {

struct Sms {
    std::string time = "20261222T101500";  // the handset's date-time text
    std::array<std::string, 10> to;        // drafts and sent: the destinations, as written
    std::string callback;                  // received: the sender; drafts and sent: the callback
    std::string text;

    bool operator==(const Sms&) const = default;
};

struct SmsMemory {
    std::vector<Sms> inbox, drafts, sent;  // index 0: the newest

    std::size_t Count() const { return inbox.size() + drafts.size() + sent.size(); }
    bool operator==(const SmsMemory&) const = default;
};

// The sending state "AT#PMODE?" reports after a send: the numbers the library passes on.
enum class Sending { Idle = 0, Busy = 1, Sent = 2, Failed = 3, Stopped = 4 };

struct MessagesState : StateOf<MessagesState> {
    static constexpr const char* kSection = "messages";
    static constexpr std::size_t kCapacityMe = 200, kCapacitySm = 50;

    SmsMemory me, sm;
    int selected = 0;  // AT#PSMEM: 0 the handset's memory, 1 the SIM
    std::string clock = "20261222T101500";
    int busyQueries = 1;
    bool failSends = false;
    // A written message's destinations and callback number are kept up to this many
    // characters, as a handset with a shorter number field keeps them (0: whole).
    int numberLen = 0;
    // A send under way: what it sends, into which memory its copy goes, queries left.
    Sending sending = Sending::Idle;
    Sms outgoing;
    int outgoingMemory = 0;
    int busyLeft = 0;

    SmsMemory& Selected() { return selected == 1 ? sm : me; }
    void FromJson(const Json& section) override;
    Json ToJson() const override;

    friend bool operator==(const MessagesState& a, const MessagesState& b) { return a.me == b.me && a.sm == b.sm; }
};

inline MessagesState& Messages(Handset& h) { return h.State<MessagesState>(); }
inline const MessagesState& Messages(const Handset& h) { return h.State<MessagesState>(); }
const MessagesState& Messages(const Handset&& h) = delete;

std::unique_ptr<CommandFamily> MakeMessagesFamily();

}  // namespace emulator
