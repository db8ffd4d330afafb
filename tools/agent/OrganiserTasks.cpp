// The organiser agent's handset tasks: LOAD, WRITE, MODIFY, DELETE, DELETEALL, and the deletes
// of the PC table. list and import come from the family's codec (OrganiserFamily.cpp).

#include "AgentApp.h"
#include "Losses.h"
#include "Organiser.h"

#include "framework/CString.h"
#include "link/Exchange.h"
#include "organiser/OrgHandset.h"
#include "organiser/OrgWire.h"
#include "record/Limits.h"
#include "rowset/Transaction.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <vector>

namespace agent {

namespace {

using zdz::org::KindInfo;

// The kinds a task works on: the one --kind names, or all four.
std::vector<const KindInfo*> ChosenKinds(const Options& o) {
    std::vector<const KindInfo*> kinds;
    for (const KindInfo& k : zdz::org::Kinds())
        if (o.kind.empty() || o.kind == k.word) kinds.push_back(&k);
    return kinds;
}

// Long-record schedules hold anniversaries too: a row belongs to a kind by its class.
bool BelongsTo(OrgClass cls, const KindInfo& kind) {
    return cls == kind.cls || (kind.cls == ORG_SCHEDULE && cls == ORG_ANNIVERSARY);
}

// The kind whose commands carry an item of this class on the connected handset; null for
// none (alarms; anniversaries of a standard handset).
const KindInfo* KindFor(OrgClass cls) {
    if (cls == ORG_ANNIVERSARY)
        return zdz::IsLongRecordModel(CurrentPhone().GetModel(), zdz::ModelCase::AsIs) ? zdz::org::KindOf(ORG_SCHEDULE) : nullptr;
    return zdz::org::KindOf(cls);
}

const char* Plural(int n, const char* one, const char* many) { return n == 1 ? one : many; }

// Where a kind's items live, for messages: "slot 3 of the to-do list".
const char* Place(const KindInfo& k) {
    switch (k.cls) {
    case ORG_SCHEDULE: return "the schedule";
    case ORG_COUNTDOWN: return "the countdown list";
    case ORG_TASK: return "the to-do list";
    case ORG_MEMO: return "the memo list";
    case ORG_ANNIVERSARY:
    case ORG_ALARM: break;
    }
    return "the organiser";
}

// "the handset refused the read of slot 4 of the memo list", or what else it gave.
std::string ReadFailure(zdz::ReadOutcome outcome, int slot, const KindInfo& k) {
    const std::string what = "the read of slot " + std::to_string(slot) + " of " + Place(k);
    if (outcome == zdz::ReadOutcome::Refused) return "the handset refused " + what;
    return std::string("the handset gave ") + zdz::Describe(outcome) + " to " + what;
}

// Item words per kind, for messages.
const char* Items(const KindInfo& k, int n) {
    switch (k.cls) {
    case ORG_SCHEDULE: return Plural(n, "schedule entry", "schedule entries");
    case ORG_COUNTDOWN: return Plural(n, "countdown", "countdowns");
    case ORG_TASK: return Plural(n, "to-do entry", "to-do entries");
    case ORG_MEMO: return Plural(n, "memo", "memos");
    case ORG_ANNIVERSARY:
    case ORG_ALARM: break;
    }
    return "items";
}

bool Read(CBaseApp& app, const KindInfo& k, COrgItem& item) {
    switch (k.cls) {
    case ORG_SCHEDULE: return app.ReadSchedule(item);
    case ORG_COUNTDOWN: return app.ReadCountdown(item);
    case ORG_TASK: return app.ReadTasklist(item);
    case ORG_MEMO: return app.ReadMemo(item);
    case ORG_ANNIVERSARY:
    case ORG_ALARM: break;
    }
    return false;
}

bool Write(CBaseApp& app, const KindInfo& k, COrgItem& item) {
    switch (k.cls) {
    case ORG_SCHEDULE: return app.WriteSchedule(item);
    case ORG_COUNTDOWN: return app.WriteCountdown(item);
    case ORG_TASK: return app.WriteTasklist(item);
    case ORG_MEMO: return app.WriteMemo(item);
    case ORG_ANNIVERSARY:
    case ORG_ALARM: break;
    }
    return false;
}

bool Delete(CBaseApp& app, const KindInfo& k, COrgItem& item) {
    switch (k.cls) {
    case ORG_SCHEDULE: return app.DeleteSchedule(item);
    case ORG_COUNTDOWN: return app.DeleteCountdown(item);
    case ORG_TASK: return app.DeleteTasklist(item);
    case ORG_MEMO: return app.DeleteMemo(item);
    case ORG_ANNIVERSARY:
    case ORG_ALARM: break;
    }
    return false;
}

// Whether the item's fields can travel: the writer's own test, with any creation stamp.
bool Travels(const KindInfo& k, const COrgItem& item) {
    const CString stamp = L"20000101T000000";
    const bool longRecord = zdz::IsLongRecordModel(CurrentPhone().GetModel(), zdz::ModelCase::AsIs);
    const zdz::org::CategoryTexts none{};
    switch (k.cls) {
    case ORG_SCHEDULE: return zdz::org::FormatScheduleWrite(item, longRecord, stamp, none).has_value();
    case ORG_COUNTDOWN: return zdz::org::FormatCountdownWrite(item, longRecord, stamp).has_value();
    case ORG_TASK: return zdz::org::FormatTaskWrite(item, stamp).has_value();
    case ORG_MEMO: return zdz::org::FormatMemoWrite(item, stamp).has_value();
    case ORG_ANNIVERSARY:
    case ORG_ALARM: break;
    }
    return false;
}

// Every row of a table, read as the mapping reads it; nullopt (and said) when it cannot be read.
std::optional<std::vector<COrgItem>> Rows(CBaseApp& app, PimMdb::COrganiser& table) {
    return ReadRows<COrgItem>(table, &table == &app.m_PCOrg ? "PC" : "mirror",
                              [&app](PimMdb::COrganiser& t, COrgItem& item) { app.ReadOrgFromDB(t, item); });
}

// The slot counts the handset reports; null (and a message) when it refuses or does not answer.
std::optional<zdz::org::SlotCounts> SlotInfo() {
    zdz::ReadOutcome outcome = zdz::ReadOutcome::Entry;
    const auto counts = zdz::org::AskSlotCounts(outcome);
    if (!counts)
        std::fprintf(stderr, "zeduduza-agent: the handset %s the organiser information (AT#PCPIT?)\n",
                     outcome == zdz::ReadOutcome::Refused ? "refused" : "gave no answer to");
    return counts;
}

// Puts an item the handset holds into the mirror; false when the table would not take it.
bool Record(CBaseApp& app, const COrgItem& item) {
    app.WriteOrgToDB(item, app.m_PhoneOrg);
    return app.m_PhoneOrg.GetRowset().LastChange() == S_OK;
}

// What a LOAD read of one kind, before anything was written to the mirror.
struct Scan {
    const KindInfo* kind;
    int slots = 0;
    std::vector<COrgItem> items;
};

// Reads every slot of the kinds, one read per slot; empty when a reply says nothing about its
// slot (the mirror must not be replaced by part of what the handset holds).
std::optional<std::vector<Scan>> ReadKinds(AgentApp& app, const std::vector<const KindInfo*>& kinds) {
    const auto counts = SlotInfo();
    if (!counts) return std::nullopt;
    std::vector<Scan> scans;
    long total = 0;
    for (const KindInfo* k : kinds) {
        scans.push_back({k, counts->Of(k->cls), {}});
        total += scans.back().slots;
    }
    app.SendRange(total);
    long done = 0;
    for (Scan& scan : scans) {
        for (int slot = 0; slot < scan.slots; ++slot) {
            COrgItem item;
            item.m_ID = COrgItem::MakeKey(slot, scan.kind->cls);
            Read(app, *scan.kind, item);
            switch (app.m_eLastRead) {
            case zdz::ReadOutcome::Entry: break;
            case zdz::ReadOutcome::Empty:
            case zdz::ReadOutcome::EmptyByError: break;
            case zdz::ReadOutcome::Truncated:
                std::fprintf(stderr, "\nzeduduza-agent: warning: the reply for slot %d of %s was cut at the reply buffer\n",
                             slot, Place(*scan.kind));
                break;
            case zdz::ReadOutcome::Refused:
            case zdz::ReadOutcome::Unreadable:
                app.SendComplete();
                std::fprintf(stderr, "zeduduza-agent: %s; the mirror is left as it was\n",
                             ReadFailure(app.m_eLastRead, slot, *scan.kind).c_str());
                return std::nullopt;
            }
            if (!zdz::IsEmpty(app.m_eLastRead)) scan.items.push_back(item);
            app.SendStep(++done);
        }
    }
    app.SendComplete();
    return scans;
}

// Replaces the mirror's rows of the kinds read with what was read, in one short transaction.
bool ReplaceMirror(AgentApp& app, const std::vector<Scan>& scans) {
    auto& mirror = app.m_PhoneOrg;
    rowset::Transaction transaction(mirror.GetRowset());
    if (!transaction.IsActive()) {
        std::fprintf(stderr, "zeduduza-agent: cannot update the mirror: %s\n", transaction.LastError().c_str());
        return false;
    }
    for (HRESULT hr = mirror.MoveFirst(); hr == S_OK;) {
        const OrgClass cls = static_cast<OrgClass>((static_cast<std::uint32_t>(mirror.m_OrgKey) >> 16) & 0xFF);
        const bool replaced = std::any_of(scans.begin(), scans.end(), [cls](const Scan& s) { return BelongsTo(cls, *s.kind); });
        hr = replaced ? (mirror.Delete(), mirror.MoveNext()) : mirror.MoveNext();
    }
    for (const Scan& scan : scans)
        for (const COrgItem& item : scan.items)
            if (!Record(app, item)) {  // the rewrite rolls back whole
                std::fprintf(stderr, "zeduduza-agent: cannot update the mirror: %s\n", mirror.GetRowset().LastError().c_str());
                return false;
            }
    if (transaction.Commit() != S_OK) {
        std::fprintf(stderr, "zeduduza-agent: cannot update the mirror: %s\n", transaction.LastError().c_str());
        return false;
    }
    return true;
}

// code: the exit code when it failed (3 the handset, 1 the table).
std::optional<std::vector<Scan>> LoadKinds(AgentApp& app, const std::vector<const KindInfo*>& kinds, int& code) {
    code = 3;
    auto scans = ReadKinds(app, kinds);
    if (!scans) return std::nullopt;
    code = 1;
    if (!ReplaceMirror(app, *scans)) return std::nullopt;
    code = 0;
    return scans;
}

int Load(AgentApp& app) {
    int code = 0;
    const auto scans = LoadKinds(app, ChosenKinds(app.GetOptions()), code);
    if (!scans) return code;
    for (const Scan& scan : *scans) {
        const int n = static_cast<int>(scan.items.size());
        const int anniversaries = static_cast<int>(std::count_if(scan.items.begin(), scan.items.end(),
                                                                 [](const COrgItem& i) { return i.Class() == ORG_ANNIVERSARY; }));
        std::printf("loaded %d %s", n, Items(*scan.kind, n));
        if (anniversaries) std::printf(" (%d %s)", anniversaries, Plural(anniversaries, "anniversary", "anniversaries"));
        std::printf(" of %d slots\n", scan.slots);
    }
    return 0;
}

// The slot to write an item of the kind to: free in the mirror this run's LOAD made, and
// still empty when read once more (the handset answers an empty slot with ERROR, and so may a
// passing refusal of a slot that holds an item). An item found there goes into the mirror and
// the search goes on. -1 when none is left or a slot cannot be checked (why: said).
int FreeSlot(AgentApp& app, const KindInfo& k, OrgClass cls, int slots, std::string& why) {
    for (;;) {
        const int slot = app.GetOrgFreeIndex(cls);
        if (slot < 0 || slot >= slots) {
            why = std::string("no slot of ") + Place(k) + " is free";
            return -1;
        }
        COrgItem probe;
        probe.m_ID = COrgItem::MakeKey(slot, k.cls);
        Read(app, k, probe);
        if (zdz::IsEmpty(app.m_eLastRead)) return slot;
        if (app.m_eLastRead != zdz::ReadOutcome::Entry && app.m_eLastRead != zdz::ReadOutcome::Truncated) {
            why = ReadFailure(app.m_eLastRead, slot, k);
            return -1;
        }
        std::fprintf(stderr, "\nzeduduza-agent: warning: slot %d of %s read as empty, but holds \"%s\"; it is kept\n", slot,
                     Place(k), ToUtf8(probe.m_strText.str()).c_str());
        if (!Record(app, probe)) {
            why = "the mirror cannot record slot " + std::to_string(slot) + ": " + app.m_PhoneOrg.GetRowset().LastError();
            return -1;
        }
    }
}

int WriteAll(AgentApp& app) {
    const auto pc = Rows(app, app.m_PCOrg);
    if (!pc) return 1;
    std::vector<COrgItem> items = *pc;
    std::erase_if(items, [&app](const COrgItem& i) { return !app.GetOptions().Takes(i.Index()); });
    std::vector<const KindInfo*> kinds;
    for (const COrgItem& item : items)
        if (const KindInfo* k = KindFor(item.Class()); k && std::find(kinds.begin(), kinds.end(), k) == kinds.end())
            kinds.push_back(k);
    // A fresh look at each kind written to: only a slot this LOAD saw free is written.
    int code = 0;
    const auto scans = LoadKinds(app, kinds, code);
    if (!scans) return code;
    const auto slotsOf = [&scans](const KindInfo* k) {
        for (const Scan& s : *scans)
            if (s.kind == k) return s.slots;
        return 0;
    };
    int written = 0, skipped = 0, unconfirmed = 0, lossy = 0;
    std::vector<std::string> lost;  // on the handset, but the mirror could not take them
    app.SendRange(static_cast<long>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        app.SendStep(static_cast<long>(i));
        COrgItem item = items[i];
        const CString text = item.m_strText;
        const KindInfo* k = KindFor(item.Class());
        if (!k) {
            std::fprintf(stderr, "\nzeduduza-agent: item %d \"%s\" not written: this handset keeps no %s\n", item.Index(),
                         ToUtf8(text.str()).c_str(), item.Class() == ORG_ALARM ? "alarms" : "anniversaries");
            ++skipped;
            continue;
        }
        if (!Travels(*k, item)) {
            std::fprintf(stderr, "\nzeduduza-agent: item %d \"%s\" not written: its text holds a quotation mark %s, or its contact a comma or line end\n",
                         item.Index(), ToUtf8(text.str()).c_str(), k->cls == ORG_MEMO ? "(a memo cannot hold one)" : "followed by a comma");
            ++skipped;
            continue;
        }
        const pim_check_count_type fits = app.CheckWritableOrg(item, app.m_PhoneOrg);
        if (fits != PIM_CHECK_OK) {
            if (fits == PIM_CHECK_DAY_FULL)
                std::fprintf(stderr, "\nzeduduza-agent: item %d \"%s\" not written: its day already holds %d schedule entries\n",
                             item.Index(), ToUtf8(text.str()).c_str(), zdz::org::kScheduleDayLimit);
            else
                std::fprintf(stderr, "\nzeduduza-agent: item %d \"%s\" not written: %s is full\n", item.Index(),
                             ToUtf8(text.str()).c_str(), Place(*k));
            ++skipped;
            continue;
        }
        std::string why;
        const int slot = FreeSlot(app, *k, item.Class(), slotsOf(k), why);
        if (slot < 0) {
            std::fprintf(stderr, "\nzeduduza-agent: item %d \"%s\" not written: %s\n", item.Index(), ToUtf8(text.str()).c_str(),
                         why.c_str());
            ++skipped;
            continue;
        }
        item.m_ID = COrgItem::MakeKey(slot, item.Class());
        if (!Write(app, *k, item)) {
            std::fprintf(stderr, "\nzeduduza-agent: the handset refused item %d \"%s\" at slot %d of %s\n", items[i].Index(),
                         ToUtf8(text.str()).c_str(), slot, Place(*k));
            ++skipped;
            continue;
        }
        ++written;
        // The mirror records it at once, as the handset keeps it, so a failure later loses
        // none of what was written.
        COrgItem stored;
        stored.m_ID = item.m_ID;
        if (!Read(app, *k, stored)) {
            ++unconfirmed;
            std::fprintf(stderr, "\nzeduduza-agent: warning: item \"%s\" was written to slot %d of %s but could not be read back; LOAD the organiser to see it in the mirror\n",
                         ToUtf8(text.str()).c_str(), slot, Place(*k));
        } else {
            if (!Record(app, stored))
                lost.push_back("\"" + ToUtf8(text.str()) + "\" at slot " + std::to_string(slot) + " of " + Place(*k));
            lossy += ReportLosses(text, OrgLosses(items[i], stored));
        }
    }
    app.SendStep(static_cast<long>(items.size()));
    app.SendComplete();
    std::printf("wrote %d %s", written, Plural(written, "item", "items"));
    if (skipped) std::printf(", %d not written", skipped);
    std::printf("\n");
    if (!lost.empty()) {
        std::fprintf(stderr, "zeduduza-agent: the mirror could not record %zu %s the handset now holds (%s):", lost.size(),
                     Plural(static_cast<int>(lost.size()), "item", "items"), app.m_PhoneOrg.GetRowset().LastError().c_str());
        for (const std::string& l : lost) std::fprintf(stderr, " %s;", l.c_str());
        std::fputs(" a LOAD of the organiser will bring the mirror up to date\n", stderr);
        return 1;
    }
    if (skipped || unconfirmed) return 3;
    return lossy ? 4 : 0;  // done, with losses
}

// The first line of FILE ("-": standard input) that is not blank.
std::optional<std::string> FirstLine(const std::string& input) {
    std::ifstream file;
    if (input != "-") {
        file.open(input);
        if (!file) return std::nullopt;
    }
    std::istream& in = input == "-" ? std::cin : file;
    for (std::string line; std::getline(in, line);)
        if (line.find_first_not_of(" \t\r") != std::string::npos) return line;
    return std::string();
}

// The mirror row of slot N of a kind, by its whole key; null when the mirror has none.
std::optional<COrgItem> MirrorRow(CBaseApp& app, const KindInfo& k, int slot) {
    for (const COrgItem& row : Rows(app, app.m_PhoneOrg).value_or(std::vector<COrgItem>{}))
        if (row.Index() == slot && BelongsTo(row.Class(), k)) return row;
    return std::nullopt;
}

// The slot exists on the handset, and what a read of it gives.
bool CheckSlot(AgentApp& app, const KindInfo& k, int slot, bool mustHold) {
    const auto counts = SlotInfo();
    if (!counts) return false;
    if (slot >= counts->Of(k.cls)) {
        std::fprintf(stderr, "zeduduza-agent: %s has slots 0 to %d; there is no slot %d\n", Place(k), counts->Of(k.cls) - 1, slot);
        return false;
    }
    COrgItem probe;
    probe.m_ID = COrgItem::MakeKey(slot, k.cls);
    Read(app, k, probe);
    if (zdz::IsEmpty(app.m_eLastRead)) {
        if (!mustHold) return true;
        std::fprintf(stderr, "zeduduza-agent: slot %d of %s holds nothing (WRITE adds items)\n", slot, Place(k));
        return false;
    }
    if (app.m_eLastRead != zdz::ReadOutcome::Entry && app.m_eLastRead != zdz::ReadOutcome::Truncated) {
        std::fprintf(stderr, "zeduduza-agent: %s\n", ReadFailure(app.m_eLastRead, slot, k).c_str());
        return false;
    }
    return true;
}

int Modify(AgentApp& app, const KindInfo& k, int slot) {
    const Options& o = app.GetOptions();
    const auto line = FirstLine(o.input);
    if (!line) {
        std::fprintf(stderr, "zeduduza-agent: cannot open %s\n", o.input.c_str());
        return 1;
    }
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(*line);
    } catch (const nlohmann::json::exception&) {  // a syntax error, or a number that overflows
        std::fputs("zeduduza-agent: the item to write is not a JSON line as list prints it\n", stderr);
        return 4;
    }
    if (const std::string why = CheckOrgItemJson(j); !why.empty()) {
        std::fprintf(stderr, "zeduduza-agent: the item to write cannot be taken: %s\n", why.c_str());
        return 4;
    }
    COrgItem item = OrgItemFromJson(j);
    // The slot and the kind come from the command line; the class may be the schedule's
    // anniversary on a long-record handset.
    const OrgClass cls = BelongsTo(item.Class(), k) && KindFor(item.Class()) == &k ? item.Class() : k.cls;
    item.m_ID = COrgItem::MakeKey(slot, cls, item.Kind());
    if (!Travels(k, item)) {
        std::fputs("zeduduza-agent: not written: its text holds a quotation mark followed by a comma (a memo: any quotation mark), or its contact a comma or line end\n", stderr);
        return 3;
    }
    if (!CheckSlot(app, k, slot, true)) return 3;
    if (!Write(app, k, item)) {
        std::fprintf(stderr, "zeduduza-agent: the handset refused the item at slot %d of %s\n", slot, Place(k));
        return 3;
    }
    const auto row = MirrorRow(app, k, slot);
    rowset::Transaction transaction(app.m_PhoneOrg.GetRowset());
    if (row && row->m_ID == item.m_ID) {
        app.ModifyOrgToDB(item, app.m_PhoneOrg);
    } else {
        if (row) app.DeleteOrgFromDB(*row, app.m_PhoneOrg, 0);
        app.WriteOrgToDB(item, app.m_PhoneOrg);
    }
    if (app.m_PhoneOrg.GetRowset().LastChange() != S_OK || transaction.Commit() != S_OK) {
        std::printf("modified slot %d of %s\n", slot, Place(k));
        std::fprintf(stderr, "zeduduza-agent: the mirror could not record the change of slot %d of %s (%s); a LOAD of the organiser will bring it up to date\n",
                     slot, Place(k), transaction.LastError().empty() ? app.m_PhoneOrg.GetRowset().LastError().c_str() : transaction.LastError().c_str());
        return 1;
    }
    std::printf("modified slot %d of %s\n", slot, Place(k));
    return 0;
}

int DeleteOne(AgentApp& app, const KindInfo& k, int slot) {
    if (!CheckSlot(app, k, slot, false)) return 3;
    const bool empty = zdz::IsEmpty(app.m_eLastRead);
    const auto row = MirrorRow(app, k, slot);
    if (empty) {
        if (row) app.DeleteOrgFromDB(*row, app.m_PhoneOrg, 0);
        std::fprintf(stderr, "zeduduza-agent: slot %d of %s holds nothing; nothing deleted\n", slot, Place(k));
        return 3;
    }
    COrgItem item;
    item.m_ID = COrgItem::MakeKey(slot, k.cls);
    if (!Delete(app, k, item)) {
        std::fprintf(stderr, "zeduduza-agent: the handset refused to delete slot %d of %s\n", slot, Place(k));
        return 3;
    }
    if (row) app.DeleteOrgFromDB(*row, app.m_PhoneOrg, 0);
    std::printf("deleted slot %d of %s\n", slot, Place(k));
    return 0;
}

int DeleteAll(AgentApp& app) {
    int code = 0;
    const auto scans = LoadKinds(app, ChosenKinds(app.GetOptions()), code);
    if (!scans) return code;
    int refused = 0;
    for (const Scan& scan : *scans) {
        int deleted = 0;
        for (const COrgItem& stored : scan.items) {
            COrgItem item = stored;
            if (!Delete(app, *scan.kind, item)) {
                ++refused;
                continue;
            }
            // Each confirmed delete leaves the mirror at once.
            app.DeleteOrgFromDB(stored, app.m_PhoneOrg, 0);
            ++deleted;
        }
        std::printf("deleted %d %s\n", deleted, Items(*scan.kind, deleted));
    }
    if (refused) std::fprintf(stderr, "zeduduza-agent: the handset refused to delete %d %s\n", refused, Plural(refused, "item", "items"));
    return refused ? 3 : 0;
}

int DeleteFromPc(CBaseApp& app, const Options& o) {
    if (!o.all && !o.index) {
        std::fputs("zeduduza-agent: DELETE from the PC table needs --index N (with --kind K) or --all\n", stderr);
        return 2;
    }
    const auto rows = Rows(app, app.m_PCOrg);
    if (!rows) return 1;
    rowset::Transaction transaction(app.m_PCOrg.GetRowset());
    int deleted = 0;
    if (o.all) {
        deleted = static_cast<int>(rows->size());
        app.DeleteOrgFromDB(COrgItem(), app.m_PCOrg, 1);
    } else {
        const KindInfo* k = zdz::org::KindNamed(o.kind.c_str());
        for (const COrgItem& row : *rows)
            if (row.Index() == *o.index && (!k || BelongsTo(row.Class(), *k))) {
                app.DeleteOrgFromDB(row, app.m_PCOrg, 0);
                ++deleted;
            }
    }
    if (transaction.Commit() != S_OK) {
        std::fprintf(stderr, "zeduduza-agent: cannot change the PC table: %s\n", transaction.LastError().c_str());
        return 1;
    }
    if (!deleted) {
        std::fprintf(stderr, "zeduduza-agent: the PC table holds no such item (see 'list --table pc')\n");
        return 3;
    }
    std::printf("deleted %d %s from the PC table\n", deleted, Plural(deleted, "item", "items"));
    return 0;
}

}  // namespace

int RunOrganiser(AgentApp& app) {
    const Options& o = app.GetOptions();
    if (CString(app.m_strCmdLine).Find(L"/OP") < 0) return 0;  // start-up alone: the handset is in PC-sync mode
    const KindInfo* kind = o.kind.empty() ? nullptr : zdz::org::KindNamed(o.kind.c_str());
    if (app.m_eTarget == TARGET_PC) return DeleteFromPc(app, o);
    switch (app.m_eOperation) {
    case OP_LOAD: return Load(app);
    case OP_WRITE: return WriteAll(app);
    case OP_MODIFY: return kind && o.index ? Modify(app, *kind, *o.index) : 2;
    case OP_DELETE: return kind && o.index ? DeleteOne(app, *kind, *o.index) : 2;
    case OP_DELETEALL: return DeleteAll(app);
    case OP_SEND:
    case OP_MOVE: break;
    }
    std::fputs("zeduduza-agent: the organiser agent does LOAD, WRITE, MODIFY, DELETE and DELETEALL\n", stderr);
    return 2;
}

}  // namespace agent
