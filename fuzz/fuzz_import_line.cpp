// A line of `import` over arbitrary bytes, through the path import takes: the line read as
// import reads it, the record checked and given its index by the family's codec, then added
// to a PC table. A line is refused with a reason or goes in; nothing it holds may crash the
// agent, nor throw past import (no catch here: an escaping exception is a finding). What went
// in, list prints, and import must take that back.
//
// One target per family (ZDZ_FUZZ_FAMILY names it), each with its own corpus. With
// ZDZ_FUZZ_FORMAT ("vcf", "ics"), the input is a whole file of that format, read by the
// family's reader of it, and each record it gives goes the same way.

#include "Family.h"
#include "Tasks.h"

#include "record/EntryId.h"
#include "rowset/Transaction.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#ifndef ZDZ_FUZZ_FAMILY
#error "ZDZ_FUZZ_FAMILY names the family whose import this target drives"
#endif

namespace {

// The family's PC table in a data directory of this run.
struct Table {
    Table() {
        // Under TMPDIR when set: on a memory file system the table's writes cost little.
        const char* tmp = std::getenv("TMPDIR");
        std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/zdz-fuzz-import.XXXXXX";
        if (::mkdtemp(dir.data())) ::setenv("ZEDUDUZA_DATA", dir.c_str(), 1);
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

// The records import makes of the input.
std::vector<agent::Incoming> Records(std::string_view text) {
#ifdef ZDZ_FUZZ_FORMAT
    static const agent::FileFormat* const format = [] {
        for (const agent::Family* family : agent::Families())
            if (std::string_view(family->name) == ZDZ_FUZZ_FAMILY)
                if (const agent::FileFormat* f = family->FindFormat(ZDZ_FUZZ_FORMAT); f && f->read) return f;
        std::fprintf(stderr, "fuzz_import: the %s family reads no %s\n", ZDZ_FUZZ_FAMILY, ZDZ_FUZZ_FORMAT);
        std::abort();
    }();
    std::vector<std::string> problems;
    std::vector<agent::Incoming> records;
    for (auto& json : format->read(text, problems)) records.push_back({std::move(json), ""});
    return records;
#else
    return {agent::ReadLine(std::string(text))};
#endif
}

// The row of the index must be one list prints and import takes back.
void ExpectRow(agent::TableCodec& codec, int index) {
    HRESULT hr = codec.MoveFirst();
    for (; hr == S_OK; hr = codec.MoveNext()) {
        if (zdz::EntryIndex(codec.EntryId()) != index) continue;
        const std::string why = codec.Check(codec.Row());
        if (!why.empty()) {
            std::fprintf(stderr, "fuzz_import: the row list prints for this record is refused: %s\n", why.c_str());
            std::abort();
        }
        return;
    }
    std::fprintf(stderr, "fuzz_import: the record was taken, but no row holds it\n");
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Table table;
    agent::TableCodec& codec = *table.codec;
    const std::vector<agent::Incoming> records = Records(std::string_view(reinterpret_cast<const char*>(data), size));
    zdz::IndexPool used;
    // Rolled back when the input is done: the table stays as small as it began.
    std::optional<rowset::Transaction> transaction;
    for (const agent::Incoming& record : records) {
        const agent::Admission taken = agent::Admit(codec, record, used);
        if (!taken.refusal.empty()) continue;
        if (!transaction) {
            transaction.emplace(codec.Rows());
            if (!transaction->IsActive()) std::abort();
        }
        codec.Add(record.json, taken.index);
        ExpectRow(codec, taken.index);
    }
    return 0;
}
