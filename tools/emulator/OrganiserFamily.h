#pragma once
// The organiser family: schedule, countdown, to-do and memo slots, their commands, and the
// fixture's "organiser" section. Each item holds the fields its write sent, by name, text
// unquoted; a read answers them back with one field more before the quoted text:
//   "organiser": {"schedule": [{"slot": 0, "start": "20070305T080000", "end": "20070305T090000",
//                               "created": "20070301T120000", "alarm": "30", "text": "Zoë's lunch",
//                               "category": "1", "contact": "77", "alarmTime": "20070305T073000"}],
//                 "countdown": [...], "todo": [...], "memo": [...]}
// The names of each kind's fields depend on the model's family (OrganiserFields); a name an
// item lacks is answered empty.

#include "Family.h"
#include "Handset.h"

#include <map>
#include <memory>
#include <span>
#include <string>

namespace emulator {

struct OrganiserState : StateOf<OrganiserState> {
    static constexpr const char* kSection = "organiser";

    // By kind ("schedule", "countdown", "todo", "memo"), then by slot: the item's fields by name.
    std::map<std::string, std::map<int, Json>> items;

    void FromJson(const Json& section) override;
    Json ToJson() const override;
};

inline OrganiserState& Organiser(Handset& h) { return h.State<OrganiserState>(); }
inline const OrganiserState& Organiser(const Handset& h) { return h.State<OrganiserState>(); }
const OrganiserState& Organiser(const Handset&& h) = delete;

// The names of a kind's write fields after the slot number, in order, for a model family.
std::span<const char* const> OrganiserFields(const std::string& kind, bool longRecord);
// How many slots a kind has: standard 20 schedule, 20 countdown, 20 to-do; long-record 200,
// 30, 20; memos always 10. 0 for an unknown kind.
int OrganiserSlots(const std::string& kind, bool longRecord);

std::unique_ptr<CommandFamily> MakeOrganiserFamily();

}  // namespace emulator
