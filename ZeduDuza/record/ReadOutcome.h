#pragma once
// What one read exchange gave, kept beside an operation's own result (which says only
// "an entry" or "none"), so that a caller can tell an empty slot from a refusal.

namespace zdz {

enum class ReadOutcome {
    Entry,       // the reply held an entry
    Empty,       // the handset answered that the slot holds nothing ("OK" alone, or every field empty)
    Skipped,     // the reply held an entry of a kind the family does not keep (a name without a
                 // number): no entry to mirror, yet the slot is not free, and the reply says
                 // nothing of how the handset answers an empty slot
    EmptyByError,// a plain ERROR where the handset answers an empty slot so: empty as far as the
                 // reply tells; the counts may show it hid an entry, and a write reads it again
    Refused,     // the handset answered ERROR, +CME ERROR or +CMS ERROR
    Unreadable,  // an answer that is neither: no entry could be read from it
    Truncated,   // the reply filled the whole buffer: what was read may be cut
};

// Refused, unreadable and truncated replies say nothing about the slot.
inline bool IsEmpty(ReadOutcome outcome) { return outcome == ReadOutcome::Empty || outcome == ReadOutcome::EmptyByError; }
inline bool IsKnownEmptyOrEntry(ReadOutcome outcome) {
    return outcome == ReadOutcome::Entry || outcome == ReadOutcome::Skipped || IsEmpty(outcome);
}

// What a command that changes the handset (a write, a delete, a send) was answered.
enum class ChangeAnswer {
    Done,     // OK
    Refused,  // an error answer
    Unknown,  // no answer in time, or one that is no answer to it: the line was brought back in
              // step, and the command is never sent again (a second delete would remove the
              // next entry); a read-back or the next LOAD tells what happened
};

const char* Describe(ReadOutcome outcome);

// A handset answers an empty slot in one form of its own. A plain ERROR counts as an empty slot
// only until the handset has answered an empty slot another way in this run: from then on it
// is a refusal. Only a reply that holds nothing (Empty) teaches the form: an entry the family
// skips (Skipped) is still an entry, whatever the handset says for an empty slot.
class EmptyAnswerForm {
public:
    ReadOutcome Resolve(ReadOutcome outcome) {
        if (outcome == ReadOutcome::Empty) m_otherForm = true;
        return outcome == ReadOutcome::EmptyByError && m_otherForm ? ReadOutcome::Refused : outcome;
    }
    // The handset has answered an empty slot otherwise than with ERROR in this run.
    bool OtherFormSeen() const { return m_otherForm; }

private:
    bool m_otherForm = false;
};

}  // namespace zdz
