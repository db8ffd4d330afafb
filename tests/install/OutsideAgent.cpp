// outside-agent: a minimal data agent built against the installed library. It does a trusted
// LOAD or WRITE of one family through the library's workflows and prints what it did.
//   ZEDUDUZA_PORT=/dev/ttyACM0 outside-agent phonebook /OP:LOAD /MEM:ME
//   ZEDUDUZA_PORT=/dev/ttyACM0 outside-agent organiser /OP:WRITE
// LOAD prints one "entry NAME-OR-TEXT" line per entry read, then "loaded N"; WRITE first puts
// one entry of its own into the PC table, then prints "wrote N".

#include <zeduduza/app/BaseApp.h>
#include <zeduduza/framework/Application.h>
#include <zeduduza/messages/MessagesWorkflows.h>
#include <zeduduza/organiser/OrganiserWorkflows.h>
#include <zeduduza/phonebook/PhonebookWorkflows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The editor type given to the constructor names the family and m_eOperation the direction; Run()
// pairs the two to pick one of the six private methods. Each of these returns 0 after printing its
// count, or the code Failed() gives.
class OutsideAgent : public CBaseApp {
public:
    explicit OutsideAgent(EPhoneEditorType editor) { m_eEditorType = editor; }

    // The base class answers nonzero when start-up worked, the reverse of an exit code, and this
    // override keeps that sense: 1 lets the caller go on, 0 follows the message about the handset.
    int InitInstance() override {
        if (CBaseApp::InitInstance()) return 1;
        std::fputs("outside-agent: the handset did not start PC-sync mode\n", stderr);
        return 0;
    }

    // An operation other than OP_WRITE is taken as a load. Results are 0 for success, 1 for a link
    // or table error, 2 for no family and 3 for other faults.
    int Run() override {
        try {
            switch (m_eEditorType) {
            case EDITOR_PHONEBOOK: return m_eOperation == OP_WRITE ? WriteContact() : LoadContacts();
            case EDITOR_MESSAGE: return m_eOperation == OP_WRITE ? WriteDraft() : LoadMessages();
            case EDITOR_ORGANISER: return m_eOperation == OP_WRITE ? WriteMemo() : LoadItems();
            // main() does not pass this value, since kFamilies lacks it; the case leaves the
            // switch for the result 2.
            case EDITOR_NONE: break;
            }
            return 2;
        } catch (const CConMgrError& e) {
            std::fprintf(stderr, "outside-agent: link error: %s\n", ToUtf8(e.m_szErrDesc).c_str());
            return 1;
        }
    }

private:
    // A table fault shares the result 1 with the link errors caught in Run(), so only the text on
    // stderr tells the two apart.
    static int Failed(const zdz::Error& error) {
        std::fprintf(stderr, "outside-agent: %s\n", error.cause.c_str());
        return error.fault == zdz::Fault::Table ? 1 : 3;
    }
    static void Entry(const CString& text) { std::printf("entry %s\n", ToUtf8(text.str()).c_str()); }
    static int Wrote(int count) {
        std::printf("wrote %d\n", count);
        return 0;
    }

    int LoadContacts() {
        const zdz::PboLoad load = zdz::PhonebookWorkflows(Phonebook(), m_quiet).Load(m_eTarget);
        // The error is looked at before anything is printed, so a failed load leaves no entry
        // lines and no "loaded" line on stdout.
        if (load.error) return Failed(load.error);
        for (const CPboItem& contact : load.scan.contacts) Entry(contact.m_strName);
        std::printf("loaded %zu\n", load.scan.contacts.size());
        return 0;
    }

    int WriteContact() {
        CPboItem contact;
        contact.m_nIndex = 1;
        contact.m_strName = L"Outside Agent";
        contact.m_strNumber1 = L"0301234567";
        // Write() is handed a target but not the contact, so the row has to be in the PC table
        // before the workflow is started.
        WritePboToDB(contact, m_PCPbo, EDB_PC, PCSUITE_PBO_ME);
        const zdz::PboWrite write = zdz::PhonebookWorkflows(Phonebook(), m_quiet).Write(m_eTarget);
        return write.error ? Failed(write.error) : Wrote(write.written);
    }

    int LoadMessages() {
        const zdz::SmsLoad load = zdz::MessagesWorkflows(Messages(), m_quiet).Load(m_eTarget);
        if (load.error) return Failed(load.error);
        // The messages come grouped by memory, so the count runs across the groups: two in one and
        // three in another print "loaded 5".
        std::size_t count = 0;
        for (const zdz::SmsLoaded& memory : load.loaded)
            for (const CSmsItem& message : memory.messages) Entry(message.m_strText), ++count;
        std::printf("loaded %zu\n", count);
        return 0;
    }

    int WriteDraft() {
        CSmsItem draft;
        draft.SetClass(MSGCLASS_DRAFTS);
        draft.SetIndex(1);
        draft.m_strRecipient[0] = L"0301234567";
        draft.m_strText = L"from an outside agent";
        WriteSmsToDB(draft, m_PCSms);
        const zdz::SmsWrite write = zdz::MessagesWorkflows(Messages(), m_quiet).Write();
        return write.error ? Failed(write.error) : Wrote(write.written);
    }

    int LoadItems() {
        // Asks for all kinds and passes no m_eTarget, unlike the phonebook and message loads.
        const zdz::OrgLoad load = zdz::OrganiserWorkflows(Organiser(), m_quiet).Load(zdz::OrganiserWorkflows::AllKinds());
        if (load.error) return Failed(load.error);
        std::size_t count = 0;
        for (const zdz::OrgScan& kind : load.kinds)
            for (const COrgItem& item : kind.items) Entry(item.m_strText), ++count;
        std::printf("loaded %zu\n", count);
        return 0;
    }

    int WriteMemo() {
        COrgItem memo;
        // The key is made from both the number 1 and the kind, so the kind must be given here as
        // well as the text.
        memo.m_ID = COrgItem::MakeKey(1, ORG_MEMO);
        memo.m_strText = L"from an outside agent";
        WriteOrgToDB(memo, m_PCOrg);
        const zdz::OrgWrite write = zdz::OrganiserWorkflows(Organiser(), m_quiet).Write();
        return write.error ? Failed(write.error) : Wrote(write.written);
    }

    zdz::Observer m_quiet;
};

struct Named {
    const char* name;
    EPhoneEditorType editor;
};
// Names are compared exactly, case included: "Phonebook" finds no row and leads to the usage text.
constexpr Named kFamilies[] = {{"phonebook", EDITOR_PHONEBOOK}, {"messages", EDITOR_MESSAGE}, {"organiser", EDITOR_ORGANISER}};

}  // namespace

int main(int argc, char** argv) {
    // FAMILY, then the switches the library reads (/OP:LOAD or /OP:WRITE, /MEM:...).
    const Named* family = nullptr;
    // A family name alone is not enough: "outside-agent phonebook" has argc 2, so family stays
    // null and the program ends with 2 before an agent is made.
    for (const Named& f : kFamilies)
        if (argc >= 3 && std::strcmp(argv[1], f.name) == 0) family = &f;
    if (!family) {
        std::fputs("usage: outside-agent phonebook|messages|organiser /OP:LOAD|/OP:WRITE [/MEM:ME|SM] (the port in ZEDUDUZA_PORT)\n",
                   stderr);
        return 2;
    }
    OutsideAgent agent(family->editor);
    // Moves the arguments along by one, so the family name stands where a program name would. With
    // "outside-agent phonebook /OP:LOAD", argc 3 becomes 2 and the switch is argv[1].
    return framework::RunApplication(agent, argc - 1, argv + 1);
}
