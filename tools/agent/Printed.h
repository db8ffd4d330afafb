#pragma once
// The agent's words on a terminal: results on standard output, every other word on standard
// error, as the command line has always printed them.

#include "app/Report.h"

#include <string>
#include <string_view>

namespace agent {

class PrintedReport : public zdz::Report {
public:
    void Out(std::string_view text) override;
    void Err(std::string_view text) override;
    // On a line of its own after a progress bar: LossText's line.
    void Loss(const std::string& entry, const std::string& what) override;
};

// "\nzeduduza-agent: Zoë Adler: note cut to 100 characters\n": a loss as the agent says it.
std::string LossText(const std::string& entry, const std::string& what);

// The report the command line's tasks print through.
zdz::Report& Printed();

}  // namespace agent
