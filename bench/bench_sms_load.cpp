// A message LOAD of a full 200-message handset drafts box from the emulator on a pty, as the
// agent does it: the memory selected, its counts asked, every position read, then the mirror's
// rows of that box replaced in one transaction. Beside it the floor: the same read commands
// sent raw over the same pty.

#include "RawPty.h"
#include "app/BaseApp.h"
#include "messages/SmsItem.h"
#include "MessagesFamily.h"
#include "rowset/Transaction.h"
#include "support/Handset.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// FullDrafts gives both benchmarks the same box of two-recipient messages. Load keeps one started
// CBaseApp for the run, collects what ReadSms returns and hands it to RewriteMirror, which touches
// no rows but those of the box being loaded. RawReads sends its commands in the same order,
// memory, counts, then positions, and does nothing with the answers, so it bounds how fast Load
// could get.
constexpr int kMessages = 200;

emulator::Handset FullDrafts() {
    emulator::Handset h = testing_support::SampleHandset(false);
    emulator::SmsMemory& me = emulator::Messages(h).me;
    // This resets the whole memory, not just its drafts; me is a reference, so the change lands in
    // h.
    me = {};
    for (int i = 0; i < kMessages; ++i) {
        emulator::Sms m;
        // Seven-digit bases keep the numbers equally long: message 5 goes to +49301000005 and
        // 01712000005.
        m.to = {"+4930" + std::to_string(1000000 + i), "0171" + std::to_string(2000000 + i)};
        m.text = "Entwurf Nummer " + std::to_string(i) + ": bis morgen, Grüße";
        me.drafts.push_back(m);
    }
    return h;
}

bool RewriteMirror(CBaseApp& app, const std::vector<CSmsItem>& messages) {
    auto& mirror = app.m_PhoneSms;
    rowset::Transaction tx(mirror.GetRowset());
    if (!tx.IsActive()) return false;
    for (HRESULT hr = mirror.MoveFirst(); hr == S_OK; hr = mirror.MoveNext()) {
        CSmsItem key;
        // The item serves as a decoder here: with just its key set, it tells the row's storage and
        // class.
        key.m_dwKey = static_cast<std::uint32_t>(mirror.m_SmsKey);
        if (key.Storage() == STORAGE_ME && key.Class() == MSGCLASS_DRAFTS) mirror.Delete();
    }
    for (const auto& item : messages) app.WriteSmsToDB(item, mirror);
    return tx.Commit() == S_OK;
}

void Load(benchmark::State& state) {
    testing_support::HandsetFixture phone(FullDrafts());
    CBaseApp app;
    app.m_eEditorType = EDITOR_MESSAGE;
    app.m_strCmdLine = L"/OP:LOAD /MEM:ME /TSMS:DRAFTS";
    if (!app.InitInstance()) state.SkipWithError("start-up failed");
    std::vector<CSmsItem> messages;
    for (auto _ : state) {
        app.SelectMemory();
        // Zeroed counts mean that a failed query reads no messages, which the size check then
        // reports.
        SSmsInfo counts{};
        app.ReadSmsInfo(counts);
        messages.clear();
        // Both limits apply: a reported 250 would still read 200 positions, a reported 150 would
        // read 150 and fail the check below.
        for (int index = 0; index < counts.nSlot[zdz::sms::kInfoDrafts] && index < kMessages; ++index) {
            CSmsItem item;
            item.SetClass(MSGCLASS_DRAFTS);
            item.SetIndex(index);
            if (app.ReadSms(item)) messages.push_back(item);
        }
        if (!RewriteMirror(app, messages)) state.SkipWithError("the mirror was not rewritten");
        if (messages.size() != kMessages) state.SkipWithError("not every message loaded");
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    app.ExitInstance();
}

void RawReads(benchmark::State& state) {
    testing_support::HandsetFixture phone(FullDrafts());
    RawPty raw(phone.server().SlavePath());
    for (auto _ : state) {
        benchmark::DoNotOptimize(raw.Exchange("AT#PSMEM=0\r"));
        benchmark::DoNotOptimize(raw.Exchange("AT#PSSEL?\r"));
        for (int index = 0; index < kMessages; ++index)
            benchmark::DoNotOptimize(raw.Exchange("AT#PSFMR=" + std::to_string(index) + "\r"));
    }
    // Items are messages, so the two commands before the reads add time but no items.
    state.SetItemsProcessed(state.iterations() * kMessages);
}

}  // namespace

BENCHMARK(Load)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(RawReads)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK_MAIN();
