#pragma once
// Runs a checked request: the settings it gives, then start-up and the family's operation,
// or list and import, which need no handset and work from the family's codec.

#include "CommandLine.h"
#include "Family.h"

#include <iosfwd>
#include <string>

namespace agent {

// The exit code; every failure has been told on standard error.
int Execute(const Request& request);

// Prints a table of the handset last seen (or the PC's) as JSON lines.
int ListTable(const Family& family, TableKind table, std::ostream& out);

// Adds the JSON lines of a file ("-": standard input) to the family's PC table, in one
// transaction. A line whose index the table holds gets the next free one; refused lines and
// fields the table could not keep as given are reported with their line number.
int ImportLines(const Family& family, const std::string& input);

}  // namespace agent
