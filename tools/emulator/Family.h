#pragma once
// What a command family of the emulator is made of: its slice of the handset's state (kept in
// the fixture under the family's section) and the commands it answers. Registry.h lists them.

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace emulator {

struct Handset;

// Fixtures keep their keys in the order written, so that a saved fixture reads as the shipped ones.
using Json = nlohmann::ordered_json;

// A reply before its final line.
struct Response {
    enum class Final { Ok, Error, None };
    std::string body;   // lines, each "\r\n...\r\n"
    Final final = Final::Ok;
    int cme = -1;       // with Final::Error: "+CME ERROR: cme" instead of "ERROR"
};

// The state of the line itself, which lasts until the emulator stops: commands change it
// ("ATE0", "AT$QCDMG"), the server reads it.
struct Session {
    bool echo = true;
    bool diagnostic = false;  // after "AT$QCDMG": frames instead of AT text
};

// A family's slice of the handset: copied with the handset, read from and written to the
// family's section of the fixture.
class FamilyState {
public:
    virtual ~FamilyState() = default;
    virtual std::unique_ptr<FamilyState> Clone() const = 0;
    // Throws std::runtime_error (or a json exception) naming what is wrong in the section.
    virtual void FromJson(const Json& section) = 0;
    virtual Json ToJson() const = 0;
};

// Derive a family's state from this to get its copy for free; S names its section:
//   struct PhonebookState : StateOf<PhonebookState> { static constexpr const char* kSection = "phonebook"; ... };
template <class S>
class StateOf : public FamilyState {
public:
    std::unique_ptr<FamilyState> Clone() const override { return std::make_unique<S>(static_cast<const S&>(*this)); }
};

// The commands of one family (identification, phonebook, ...).
class CommandFamily {
public:
    virtual ~CommandFamily() = default;
    // False when the command is not this family's; the next family is asked then.
    virtual bool Handle(const std::string& command, Handset& handset, Session& session, Response& response) = 0;
};

}  // namespace emulator
