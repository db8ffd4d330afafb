#pragma once
// Where a task's words go as it runs, in the order they come: a program prints them, a page
// turns them into events. What the library finds (lines, losses, refusals, counts) it returns
// as data or hands here; it writes nothing itself.

#include <string>
#include <string_view>

namespace zdz {

class Report {
public:
    virtual ~Report() = default;
    // The task's result as a terminal shows it on standard output, its line ends with it.
    virtual void Out(std::string_view text) = 0;
    // A note, a refusal or a failure as standard error shows it, its line ends with it.
    virtual void Err(std::string_view text) = 0;
    // One thing an entry did not keep on the handset ("note cut to 100 characters"); entry is
    // its name or text, printable.
    virtual void Loss(const std::string& entry, const std::string& what) = 0;
};

}  // namespace zdz
