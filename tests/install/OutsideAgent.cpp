// outside-agent: a minimal data agent built against the installed library. It loads the
// handset memory's phonebook into the phone mirror and prints what the mirror then holds.
//   ZEDUDUZA_PORT=/dev/ttyACM0 outside-agent /OP:LOAD /MEM:ME
// Output: one "contact INDEX NAME" line per mirror row, then "loaded N contacts".

#include <zeduduza/app/BaseApp.h>
#include <zeduduza/phonebook/PboItem.h>
#include <zeduduza/record/TargetScope.h>
#include <zeduduza/conmgr/Transport.h>
#include <zeduduza/framework/Application.h>
#include <zeduduza/framework/CString.h>
#include <zeduduza/record/EntryId.h>
#include <zeduduza/rowset/Transaction.h>

#include <cstdio>
#include <cstdlib>
#include <strings.h>
#include <vector>

namespace {

class LoadAgent : public CBaseApp {
public:
    LoadAgent() { m_eEditorType = EDITOR_PHONEBOOK; }

    int InitInstance() override {
        if (CBaseApp::InitInstance()) return 1;
        const char* port = std::getenv("ZEDUDUZA_PORT");
        const std::string reason = ToUtf8(conmgr::LastErrorText());
        std::fprintf(stderr, "outside-agent: the handset at %s did not start PC-sync mode%s%s\n",
                     port ? port : "(ZEDUDUZA_PORT not set)", reason.empty() ? "" : ": ", reason.c_str());
        return 0;
    }

    int Run() override {
        try {
            std::vector<CPboItem> contacts;
            if (!ReadMemory(contacts)) return 3;
            if (!ReplaceMirror(contacts)) return 1;
            return PrintMirror();
        } catch (const CConMgrError& e) {
            std::fprintf(stderr, "outside-agent: link error: %s\n", ToUtf8(e.m_szErrDesc).c_str());
            return 1;
        }
    }

private:
    // Locations 1 to the slot count, until the memory has given the contacts it says it holds.
    bool ReadMemory(std::vector<CPboItem>& contacts) {
        if (m_eInfoReadME != zdz::ReadOutcome::Entry) {
            std::fputs("outside-agent: the handset did not give its memory information\n", stderr);
            return false;
        }
        const zdz::TargetScope scope(*this, TARGET_ME);
        for (int location = 1; location <= m_nPboSlotsME; ++location) {
            if (static_cast<int>(contacts.size()) >= m_PboInfoME.nUsed) break;
            CPboItem item;
            item.m_nDialIndex = location;
            const int found = ReadPbo(item);
            // A refusal is not an empty slot: stop rather than load part of the memory.
            if (m_eLastRead == zdz::ReadOutcome::Refused || m_eLastRead == zdz::ReadOutcome::Unreadable) {
                std::fprintf(stderr, "outside-agent: the handset gave %s to the read of location %d\n",
                             zdz::Describe(m_eLastRead), location);
                return false;
            }
            if (found) contacts.push_back(item);
        }
        return true;
    }

    // The memory's mirror rows replaced in one transaction: old rows or new, never a mix.
    bool ReplaceMirror(const std::vector<CPboItem>& contacts) {
        rowset::Transaction transaction(m_PhonePbo.GetRowset());
        if (!transaction.IsActive()) {
            std::fprintf(stderr, "outside-agent: cannot update the mirror: %s\n", transaction.LastError().c_str());
            return false;
        }
        const zdz::TargetScope scope(*this, TARGET_ME);
        for (HRESULT hr = m_PhonePbo.MoveFirst(); hr == S_OK; hr = m_PhonePbo.MoveNext())
            if (zdz::EntryStorage(m_PhonePbo.m_EntryId) == STORAGE_ME) m_PhonePbo.Delete();
        for (const CPboItem& item : contacts) WritePboToDB(item, m_PhonePbo, EDB_ME, PCSUITE_PBO_ME);
        if (transaction.Commit() != S_OK) {
            std::fprintf(stderr, "outside-agent: cannot update the mirror: %s\n", transaction.LastError().c_str());
            return false;
        }
        return true;
    }

    int PrintMirror() {
        int count = 0;
        for (HRESULT hr = m_PhonePbo.MoveFirst(); hr == S_OK; hr = m_PhonePbo.MoveNext()) {
            if (zdz::EntryStorage(m_PhonePbo.m_EntryId) != STORAGE_ME) continue;
            CPboItem item;
            ReadPboFromDB(m_PhonePbo, item, EDB_ME, false);
            std::printf("contact %d %s\n", zdz::EntryIndex(m_PhonePbo.m_EntryId), ToUtf8(item.m_strName.str()).c_str());
            ++count;
        }
        std::printf("loaded %d contacts\n", count);
        return 0;
    }
};

}  // namespace

int main(int argc, char** argv) {
    // The one task it does, checked before the port is opened.
    if (argc != 3 || ::strcasecmp(argv[1], "/OP:LOAD") != 0 || ::strcasecmp(argv[2], "/MEM:ME") != 0) {
        std::fputs("usage: outside-agent /OP:LOAD /MEM:ME (the port in ZEDUDUZA_PORT)\n", stderr);
        return 2;
    }
    LoadAgent agent;
    return framework::RunApplication(agent, argc, argv);
}
