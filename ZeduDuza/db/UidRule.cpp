// The rule for a UID an item keeps, apart from the UID table: the calendar module reads UIDs
// too, and takes nothing of the database with it.

#include "db/ItemUids.h"
#include "record/Printable.h"

#include <algorithm>

namespace zdz {

bool KeepsUid(std::string_view uid) {
    const bool plain = std::none_of(uid.begin(), uid.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    return !uid.empty() && uid.size() <= kLongestUid && plain && IsUtf8(uid);
}

std::string UidNotKept(std::string_view uid, std::string_view noun) {
    // Some 60 bytes of it, cut between characters, on one line.
    constexpr std::size_t kShown = 60;
    std::size_t cut = std::min(uid.size(), kShown);
    while (cut > 0 && cut < uid.size() && (static_cast<unsigned char>(uid[cut]) & 0xC0) == 0x80) --cut;
    const std::string shown = Printable(uid.substr(0, cut)) + (cut < uid.size() ? "..." : "");
    const bool vowel = !noun.empty() && std::string_view("aeiou").find(noun.front()) != std::string_view::npos;
    return "UID \"" + shown + "\" is none " + (vowel ? "an " : "a ") + std::string(noun) + " keeps (one line of UTF-8, at most " +
           std::to_string(kLongestUid) + " bytes); the " + std::string(noun) + " gets one of its own";
}

}  // namespace zdz
