#pragma once
// Identification, the mode switch and the line's own commands; its state is the handset's
// identity (the fixture's top-level keys), which every family may read.

#include "Family.h"

#include <memory>

namespace emulator {

std::unique_ptr<CommandFamily> MakeIdentityFamily();

}  // namespace emulator
