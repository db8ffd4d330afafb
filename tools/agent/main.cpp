// zeduduza-agent: the sample data agent a person runs.

#include "AgentApp.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const kUsage = R"(usage: zeduduza-agent phonebook|messages|organiser [options] [/WND:hex] /OP:word [/MEM:word] [/TSMS:word]
       zeduduza-agent phonebook list [--table mirror|mirror2|pc]
       zeduduza-agent phonebook import [FILE]

Switches the handset into PC-sync mode and runs one operation on it.

  /OP:LOAD /MEM:ME|SM|ALL      read a memory into the phone mirror table
  /OP:WRITE /MEM:ME|SM         write the PC table's contacts to free locations of a memory
  /OP:DELETE /MEM:ME|SM|PC --index N    delete one entry (PC: from the PC table; --all: every entry)
  /OP:DELETEALL /MEM:ME|SM     delete every contact of a memory
  list                          print a table as JSON lines (no handset needed)
  import                        add JSON lines (from FILE or standard input) to the PC table

options:
  --port DEVICE    the handset's serial device (sets ZEDUDUZA_PORT)
  --data DIR       the data directory (sets ZEDUDUZA_DATA)
  --index N        the entry to delete (its record index, the "m_nIndex" of list)
  --all            with /OP:DELETE /MEM:PC: every entry of the PC table
  --table NAME     for list: mirror (default), mirror2 or pc
  --help           this text

Exit status: 0 done; 1 no handset, link error or the handset refused PC-sync mode;
2 a command line it does not understand; 3 the handset refused part of the work or the
memory is full; 4 import lines that were not contacts.
)";

int Usage(const char* problem) {
    std::fprintf(stderr, "zeduduza-agent: %s\n%s", problem, kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage("name the agent: phonebook, messages or organiser");
    const std::string family = argv[1];
    if (family == "--help" || family == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    EPhoneEditorType editor;
    if (family == "phonebook") editor = EDITOR_PHONEBOOK;
    else if (family == "messages") editor = EDITOR_MESSAGE;
    else if (family == "organiser") editor = EDITOR_ORGANISER;
    else return Usage(("unknown agent '" + family + "'").c_str());

    agent::Options options;
    std::vector<const char*> passed{argv[0]};  // the command line the application reads
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--port" || arg == "--data") {
            const char* v = value();
            if (!v) return Usage((arg + " needs a value").c_str());
            ::setenv(arg == "--port" ? "ZEDUDUZA_PORT" : "ZEDUDUZA_DATA", v, 1);
        } else if (arg == "--index") {
            const char* v = value();
            char* end = nullptr;
            const long n = v ? std::strtol(v, &end, 10) : -1;
            if (!v || *end || n < 0 || n > 0xFFFF) return Usage("--index needs a number from 0 to 65535");
            options.index = static_cast<int>(n);
        } else if (arg == "--all") {
            options.all = true;
        } else if (arg == "--table") {
            const char* v = value();
            if (!v || (std::string(v) != "mirror" && std::string(v) != "mirror2" && std::string(v) != "pc"))
                return Usage("--table is mirror, mirror2 or pc");
            options.table = v;
        } else if ((arg == "list" || arg == "import") && editor == EDITOR_PHONEBOOK && options.task.empty()) {
            options.task = arg;
            if (arg == "import" && i + 1 < argc && argv[i + 1][0] != '-') options.input = argv[++i];
        } else if (arg[0] == '/') {
            passed.push_back(argv[i]);
        } else {
            return Usage(("unknown argument '" + arg + "'").c_str());
        }
    }
    if (options.task == "list") return agent::ListPhonebook(options);
    if (options.task == "import") return agent::ImportPhonebook(options);

    agent::AgentApp app(editor, options);
    return framework::RunApplication(app, static_cast<int>(passed.size()), passed.data());
}
