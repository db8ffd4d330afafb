// An import line of any family over arbitrary bytes: a line either is refused with a reason or
// goes into the PC table; nothing in between crashes or corrupts a row.

#include "Family.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// One PC table per family in a data directory of this run.
struct Tables {
    Tables() {
        char dir[] = "/tmp/zdz-fuzz-import.XXXXXX";
        if (::mkdtemp(dir)) ::setenv("ZEDUDUZA_DATA", dir, 1);
        for (const agent::Family* family : agent::Families()) {
            if (!family->codec) continue;
            auto codec = family->codec();
            std::string error;
            if (codec->Open(agent::TableKind::Pc, error)) codecs.push_back(std::move(codec));
        }
    }
    std::vector<std::unique_ptr<agent::TableCodec>> codecs;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Tables tables;
    if (size < 1 || tables.codecs.empty()) return 0;
    auto& codec = *tables.codecs[data[0] % tables.codecs.size()];
    const auto line = nlohmann::json::parse(data + 1, data + size, nullptr, false);
    if (line.is_discarded() || !line.is_object()) return 0;
    if (!codec.Check(line).empty()) return 0;
    codec.Add(line, 1 + static_cast<int>(data[0]));
    return 0;
}
