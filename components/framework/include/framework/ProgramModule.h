#pragma once
// A module of the program's own (a part only some runs need, with the libraries behind it),
// loaded from its place relative to the program: the same relative path in the build tree as
// under the install prefix. A loaded module is never closed: its functions may be called
// until the program ends.

#include <string>

namespace zdz {

// The address of symbol in the module at relative (to the program's own folder); null, with
// why, when the module cannot be loaded or is not the one that exports symbol.
void* LoadProgramModule(const char* relative, const char* symbol, std::string& why);

}  // namespace zdz
