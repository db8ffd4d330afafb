// A line of `import` over arbitrary bytes, through the path import takes: the line read as
// import reads it, the record checked and given its index by the family's codec, then added
// to a PC table. A line is refused with a reason or goes in; nothing it holds may crash the
// agent, nor throw past import (no catch here: an escaping exception is a finding). What went
// in, list prints, and import must take that back.
//
// One target per family (ZDZ_FUZZ_FAMILY names it), each with its own corpus.

#include "Family.h"
#include "Tasks.h"

#include "record/EntryId.h"
#include "rowset/Transaction.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unistd.h>

#ifndef ZDZ_FUZZ_FAMILY
#error "ZDZ_FUZZ_FAMILY names the family whose import this target drives"
#endif

namespace {

// The family's PC table in a data directory of this run.
struct Table {
    Table() {
        char dir[] = "/tmp/zdz-fuzz-import.XXXXXX";
        if (::mkdtemp(dir)) ::setenv("ZEDUDUZA_DATA", dir, 1);
        for (const agent::Family* family : agent::Families())
            if (std::string_view(family->name) == ZDZ_FUZZ_FAMILY && family->codec) codec = family->codec();
        std::string error;
        if (!codec || !codec->Open(agent::TableKind::Pc, error)) {
            std::fprintf(stderr, "fuzz_import: no PC table of the %s family: %s\n", ZDZ_FUZZ_FAMILY, error.c_str());
            std::abort();
        }
    }
    std::unique_ptr<agent::TableCodec> codec;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Table table;
    agent::TableCodec& codec = *table.codec;
    const agent::Incoming record = agent::ReadLine(std::string(reinterpret_cast<const char*>(data), size));
    agent::IndexPool used;
    const agent::Admission taken = agent::Admit(codec, record, used);
    if (!taken.refusal.empty()) return 0;

    // Rolled back when the input is done: the table stays as small as it began.
    rowset::Transaction transaction(codec.Rows());
    if (!transaction.IsActive()) std::abort();
    codec.Add(record.json, taken.index);
    HRESULT hr = codec.MoveFirst();
    for (; hr == S_OK; hr = codec.MoveNext()) {
        if (zdz::EntryIndex(codec.EntryId()) != taken.index) continue;
        const std::string why = codec.Check(codec.Row());
        if (!why.empty()) {
            std::fprintf(stderr, "fuzz_import: the row list prints for this line is refused: %s\n", why.c_str());
            std::abort();
        }
        return 0;
    }
    std::fprintf(stderr, "fuzz_import: the line was taken, but no row holds it\n");
    std::abort();
}
