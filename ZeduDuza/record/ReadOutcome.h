#pragma once
// What one read exchange gave, kept beside an operation's own result (which says only
// "an entry" or "none"), so that a caller can tell an empty slot from a refusal.

namespace zdz {

enum class ReadOutcome {
    Entry,       // the reply held an entry
    Empty,       // the handset answered OK with nothing in the slot
    Refused,     // the handset answered ERROR, +CME ERROR or +CMS ERROR
    Unreadable,  // an answer that is neither: no entry could be read from it
    Truncated,   // the reply filled the whole buffer: what was read may be cut
};

// Refused, unreadable and truncated replies say nothing about the slot.
inline bool IsKnownEmptyOrEntry(ReadOutcome outcome) { return outcome == ReadOutcome::Entry || outcome == ReadOutcome::Empty; }

const char* Describe(ReadOutcome outcome);

}  // namespace zdz
