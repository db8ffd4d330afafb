/*
 * Writes the agent's words straight to the standard streams; a loss is worded by LossText and
 * leaves through Err.
 */
#include "Printed.h"

#include <cstdio>

namespace agent {

// The size bounds the write, so the text needs no terminating zero.
void PrintedReport::Out(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void PrintedReport::Err(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

void PrintedReport::Loss(const std::string& entry, const std::string& what) { Err(LossText(entry, what)); }

std::string LossText(const std::string& entry, const std::string& what) { return "\nzeduduza-agent: " + entry + ": " + what + "\n"; }

zdz::Report& Printed() {
    // It holds nothing: every task may share it.
    static PrintedReport printed;
    return printed;
}

}  // namespace agent
