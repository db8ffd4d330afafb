#pragma once
// The simulated handset: its identity, and one slice of state per command family, read from
// and saved to a JSON fixture. The fixture holds the identity at its top level and one section
// per family:
//   {"maker": "Tarlo", "model": "TX-100", "serial": "350000000000001", "pmode": "OK",
//    "emptyAnswer": "fields", "phonebook": {"me": {...}, "sm": {...}}}

#include "Family.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace emulator {

// How a read of an empty phonebook location or message position is answered; handsets differ
// (an empty organiser slot is ERROR on every one):
//   Ok      "\r\nOK\r\n"
//   Fields  the reply line with its header and position, every other field empty, then OK:
//           "\r\n#PBSCR: 4,\"\",129,\r\n\r\nOK\r\n"
//   Error   "\r\nERROR\r\n"
enum class EmptyAnswer { Ok, Fields, Error };

struct Handset {
    std::string maker = "Tarlo";
    std::string model = "TX-100";
    std::string serial = "350000000000001";
    std::string pmode = "OK";  // the answer to the mode switch: one of kPmodeAnswers
    EmptyAnswer emptyAnswer = EmptyAnswer::Ok;  // "emptyAnswer" in the fixture, left out when Ok

    // Every registered family's state, at its defaults.
    Handset();
    Handset(const Handset& other);
    Handset& operator=(const Handset& other);
    Handset(Handset&&) noexcept = default;
    Handset& operator=(Handset&&) noexcept = default;
    ~Handset() = default;

    // The state of the family whose section S names (S::kSection); the family must be registered.
    template <class S>
    S& State() { return Cast<S>(StateFor(S::kSection)); }
    template <class S>
    const S& State() const { return Cast<const S>(StateFor(S::kSection)); }

    // Throws std::runtime_error with the file and the reason.
    static Handset Load(const std::string& path);
    static Handset FromJson(const Json& doc);
    Json ToJson() const;
    // Written whole or not at all (a temporary file renamed over the fixture).
    void Save(const std::string& path) const;

    // Long-record models take the longer phonebook records.
    bool LongRecord() const;

    bool operator==(const Handset& other) const { return ToJson() == other.ToJson(); }

private:
    FamilyState& StateFor(std::string_view section);
    const FamilyState& StateFor(std::string_view section) const;
    template <class S, class State>
    static S& Cast(State& state) {
        auto* typed = dynamic_cast<S*>(&state);
        if (!typed) throw std::logic_error("emulator: a family's state is not of the type its section names");
        return *typed;
    }

    std::map<std::string, std::unique_ptr<FamilyState>, std::less<>> m_states;  // by section
    Json m_unknown = Json::object();  // sections no family reads: kept for the save
};

// The answers the mode switch can be given: "OK", "MENU", "LOCK", "ERROR".
inline constexpr std::string_view kPmodeAnswers[] = {"OK", "MENU", "LOCK", "ERROR"};
bool IsPmodeAnswer(std::string_view word);

// The dialects by their names on the command line and in the fixture: "ok", "fields", "error".
// False for any other word.
bool ParseEmptyAnswer(std::string_view word, EmptyAnswer& out);
std::string_view NameOf(EmptyAnswer answer);

// Answers a read of an empty location in the handset's dialect; `blank` is the reply line of
// the Fields dialect, without its line ends: "#PBSCR: 4,\"\",129,". Returns true, as a
// family's Handle does for a command it knows.
bool AnswerEmpty(const Handset& handset, const std::string& blank, Response& response);

}  // namespace emulator
