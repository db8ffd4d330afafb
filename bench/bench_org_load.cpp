// An organiser LOAD of a long-record model's 200 schedule slots from the emulator on a pty, as
// the agent does it: the slot counts asked once, every slot read, then the mirror's schedule
// rows replaced in one transaction. Beside it the floor: the same 201 commands sent raw over
// the same pty. The LOAD reports its two phases apart (read_ms, rewrite_ms per iteration).

#include "OrganiserFamily.h"
#include "RawPty.h"
#include "app/BaseApp.h"
#include "organiser/OrgItem.h"
#include "link/Exchange.h"
#include "organiser/OrgWire.h"
#include "rowset/Transaction.h"
#include "support/Handset.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// Load and RawReads each start a handset from FullSchedule, so the gap between them is what the
// library adds above the pty: parsing, building items and writing rows. Load starts one CBaseApp
// before the timed loop; an iteration gathers the entries in a vector, which RewriteMirror then
// writes to the table. RawReads has no app and leaves the replies unparsed. In both, the fixture
// comes first, since it is the phone the commands go to.
constexpr int kSlots = 200;

emulator::Handset FullSchedule() {
    emulator::Handset h = testing_support::SampleHandset(true);
    auto& schedule = emulator::Organiser(h).items["schedule"];
    // The sample's own entries go first, so the slots are exactly 0 to 199 and the count check in
    // Load can hold.
    schedule.clear();
    for (int slot = 0; slot < kSlots; ++slot) {
        // Repeat cycles through 0, 1, 2 and every tenth slot is an anniversary: slot 20 gets
        // repeat 2 and flag 1, slot 21 repeat 0 and flag 0.
        schedule[slot] = emulator::Json{
            {"start", "20070305T080000"}, {"end", "20070305T090000"}, {"created", "20070301T120000"},
            {"alarm", "3"}, {"text", "Termin Nummer " + std::to_string(slot) + " mit Zoë"},
            {"alarmTime", "20070305T073000"}, {"repeat", std::to_string(slot % 3)}, {"repeatEnd", "20071231T000000"},
            {"fixed1", "2"}, {"fixed2", "0"}, {"anniversary", slot % 10 == 0 ? "1" : "0"}};
    }
    return h;
}

bool RewriteMirror(CBaseApp& app, const std::vector<COrgItem>& items) {
    auto& mirror = app.m_PhoneOrg;
    rowset::Transaction tx(mirror.GetRowset());
    if (!tx.IsActive()) return false;
    // A result other than S_OK ends the walk, be it the end of the rows or a failure.
    for (HRESULT hr = mirror.MoveFirst(); hr == S_OK; hr = mirror.MoveNext()) mirror.Delete();
    for (const auto& item : items) app.WriteOrgToDB(item, mirror);
    return tx.Commit() == S_OK;
}

void Load(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    testing_support::HandsetFixture phone(FullSchedule());
    CBaseApp app;
    app.m_eEditorType = EDITOR_ORGANISER;
    app.m_strCmdLine = L"/OP:LOAD";
    if (!app.InitInstance()) state.SkipWithError("start-up failed");
    Clock::duration reading{}, rewriting{};
    std::vector<COrgItem> items;
    items.reserve(kSlots);
    for (auto _ : state) {
        const auto start = Clock::now();
        items.clear();
        const int slots = zdz::org::ParseOrgInfo(zdz::Exchange(zdz::org::kOrgInfoCommand).Text()).schedule;
        for (int slot = 0; slot < slots; ++slot) {
            COrgItem item;
            item.m_ID = COrgItem::MakeKey(slot, ORG_SCHEDULE);
            // A slot that cannot be read is left out, which the size check below turns into a
            // benchmark error.
            if (app.ReadSchedule(item)) items.push_back(item);
        }
        // One clock reading ends the first phase and starts the second, so no work falls between
        // them.
        const auto read = Clock::now();
        if (!RewriteMirror(app, items)) state.SkipWithError("the mirror was not rewritten");
        reading += read - start;
        rewriting += Clock::now() - read;
        if (items.size() != kSlots) state.SkipWithError("not every schedule entry loaded");
    }
    // The durations are sums over the whole run: 2500 ms in 10 iterations is reported as 250.
    const auto perIteration = [&state](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count() / static_cast<double>(state.iterations());
    };
    state.counters["read_ms"] = perIteration(reading);
    state.counters["rewrite_ms"] = perIteration(rewriting);
    state.SetItemsProcessed(state.iterations() * kSlots);
    app.ExitInstance();
}

void RawReads(benchmark::State& state) {
    testing_support::HandsetFixture phone(FullSchedule());
    RawPty raw(phone.server().SlavePath());
    for (auto _ : state) {
        benchmark::DoNotOptimize(raw.Exchange("AT#PCPIT?\r"));
        for (int slot = 0; slot < kSlots; ++slot)
            benchmark::DoNotOptimize(raw.Exchange("AT#PISHR=" + std::to_string(slot) + "\r"));
    }
    state.SetItemsProcessed(state.iterations() * kSlots);
}

}  // namespace

// Real time is the measure, as this thread's CPU time would miss the waits for the phone's
// answers.
BENCHMARK(Load)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(RawReads)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK_MAIN();
