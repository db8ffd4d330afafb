// Exchanges per second through CM_Send against the emulator on a pty, beside a raw write and
// read loop over the same pty with the same bytes.

#include "RawPty.h"
#include "link/Exchange.h"
#include "support/Handset.h"

#include <benchmark/benchmark.h>

namespace {

void CmSend(benchmark::State& state) {
    testing_support::HandsetFixture phone(testing_support::SampleHandset(false));
    phone.Connect();
    for (auto _ : state) {
        const zdz::Reply reply = zdz::Exchange(L"AT#PBOKR=1\r");
        benchmark::DoNotOptimize(reply.Text());
    }
    state.SetItemsProcessed(state.iterations());
}

void RawLoop(benchmark::State& state) {
    testing_support::HandsetFixture phone(testing_support::SampleHandset(false));
    RawPty raw(phone.server().SlavePath());
    for (auto _ : state) benchmark::DoNotOptimize(raw.Exchange("AT#PBOKR=1\r"));
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(CmSend)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(RawLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_MAIN();
