#pragma once
// A handset of the emulator asked command by command, without a line: what each command is
// answered, body and final line, as the server puts them together.

#include "Registry.h"
#include "support/Handset.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct Answer {
    bool known = false;  // whether a family took the command
    std::string body;
    emulator::Response::Final final = emulator::Response::Final::Ok;
};

class OfflineHandset {
public:
    explicit OfflineHandset(emulator::Handset h = {}) : handset(std::move(h)), families(emulator::MakeFamilies()) {}
    // The sample handset, of a standard or a long-record model.
    explicit OfflineHandset(bool longRecord) : OfflineHandset(SampleHandset(longRecord)) {}

    Answer Ask(const std::string& command) {
        emulator::Response r;
        const bool known = emulator::AskFamilies(families, command, handset, session, r);
        return {known, r.body, r.final};
    }

    emulator::Handset handset;
    emulator::Session session;
    std::vector<std::unique_ptr<emulator::CommandFamily>> families;
};

}  // namespace testing_support
