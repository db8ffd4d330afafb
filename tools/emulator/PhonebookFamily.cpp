#include "Server.h"

namespace emulator {

namespace {

class PhonebookFamily : public CommandFamily {
public:
    bool Handle(const std::string&, Handset&, Response&) override { return false; }
};

}  // namespace

std::unique_ptr<CommandFamily> MakePhonebookFamily() { return std::make_unique<PhonebookFamily>(); }

}  // namespace emulator
