#include "CommandLine.h"

#include "AgentVersion.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

namespace agent {

namespace {

// The words of the switches, exactly as the suite's window writes them (any case).
template <class T>
struct Word {
    const char* text;
    T value;
};

constexpr Word<EOperationType> kOperations[] = {{"LOAD", OP_LOAD},     {"DELETE", OP_DELETE}, {"DELETEALL", OP_DELETEALL},
                                                {"WRITE", OP_WRITE},   {"MODIFY", OP_MODIFY}, {"SEND", OP_SEND},
                                                {"MOVE", OP_MOVE}};
constexpr Word<ETargetType> kMemories[] = {{"ME", TARGET_ME}, {"SM", TARGET_SM}, {"ALL", TARGET_ALL}, {"PC", TARGET_PC}};
constexpr Word<ESmsBoxType> kBoxes[] = {{"INBOX", SMSBOX_INBOX}, {"DRAFTS", SMSBOX_DRAFTS}, {"OUTBOX", SMSBOX_OUTBOX}};

constexpr Word<TableKind> kTables[] = {{"mirror", TableKind::Mirror}, {"mirror2", TableKind::Mirror2}, {"pc", TableKind::Pc}};

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

template <class T, std::size_t N>
std::optional<T> Lookup(const Word<T> (&words)[N], const std::string& text) {
    for (const auto& w : words)
        if (text == w.text) return w.value;
    return std::nullopt;
}

template <class T, std::size_t N>
const char* Text(const Word<T> (&words)[N], T value) {
    for (const auto& w : words)
        if (w.value == value) return w.text;
    return "?";
}

// "ME, SM or ALL"
std::string Choices(const std::vector<ETargetType>& memories) {
    std::string out;
    for (std::size_t i = 0; i < memories.size(); ++i) {
        if (i) out += i + 1 == memories.size() ? " or " : ", ";
        out += MemoryWord(memories[i]);
    }
    return out;
}

std::string OperationList(const Family& family) {
    std::string out;
    for (std::size_t i = 0; i < family.operations.size(); ++i) {
        if (i) out += i + 1 == family.operations.size() ? " and " : ", ";
        out += OperationWord(family.operations[i].operation);
    }
    return out;
}

struct UsageError {
    std::string text;
};

[[noreturn]] void Fail(std::string text) { throw UsageError{std::move(text)}; }

// What one family's subcommand and its task subcommands collect.
struct FamilyLine {
    const Family* family = nullptr;
    CLI::App* command = nullptr;
    std::map<CLI::App*, EOperationType> operations;
    CLI::App* list = nullptr;
    CLI::App* import = nullptr;
    CLI::App* exportTask = nullptr;
    std::string output;
    std::string format;
    std::vector<CLI::Option*> formatOptions, widthOptions;
    bool json = false;
    int width = 0;
    std::vector<std::string> switches;
    std::string memory;
    std::vector<CLI::Option*> memoryOptions, indexOptions, allOptions, skipOptions, boxOptions, kindOptions, itemOptions;
    std::string boxWord;
    std::vector<std::string> to;
    std::string text;
    std::vector<CLI::Option*> toOptions, textOptions;
    int index = -1;
    bool all = false, skipDuplicates = false, fullScan = false;
    std::string table = "mirror";
    std::string input = "-";
    std::string kind;
    std::string item;  // MODIFY: the file holding the item
    std::string only;  // WRITE: "1,7,9", the PC table's entries to write
    std::vector<CLI::Option*> onlyOptions;
    std::vector<CLI::Option*> fullScanOptions;
};

// "1,7,9": indexes from 1 to 65535.
std::set<int> IndexList(const std::string& text) {
    std::set<int> indexes;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string word = text.substr(at, comma - at);
        if (word.empty() || word.size() > 5 || word.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(word) < 1 || std::stoi(word) > 0xFFFF)
            Fail("--only takes indexes from 1 to 65535 separated by commas, not '" + text + "'");
        indexes.insert(std::stoi(word));
        at = comma + 1;
    }
    return indexes;
}

bool Given(const std::vector<CLI::Option*>& options) {
    return std::any_of(options.begin(), options.end(), [](const CLI::Option* o) { return o->count() > 0; });
}

void AddDeleteOptions(CLI::App& command, FamilyLine& line) {
    line.indexOptions.push_back(
        command.add_option("--index", line.index, "the record index of the entry (the m_nIndex of list)")
            ->check(CLI::Range(0, 0xFFFF)));
    line.allOptions.push_back(command.add_flag("--all", line.all, "with the PC table: every entry"));
}

// A message's destinations and text, for SEND.
void AddMessageOptions(CLI::App& command, FamilyLine& line) {
    line.toOptions.push_back(command.add_option("--to", line.to, "a destination number (up to ten --to)"));
    line.textOptions.push_back(command.add_option("--text", line.text, "the message's text"));
}

// "schedule, countdown, todo or memo"
std::string KindChoices(const Family& family) {
    std::string out;
    for (std::size_t i = 0; i < family.kinds.size(); ++i) {
        if (i) out += i + 1 == family.kinds.size() ? " or " : ", ";
        out += family.kinds[i];
    }
    return out;
}

void AddKindOption(CLI::App& command, const Family& family, FamilyLine& line) {
    if (family.kinds.empty()) return;
    line.kindOptions.push_back(command.add_option("--kind", line.kind, "the kind of item: " + KindChoices(family)));
}

void AddItemOption(CLI::App& command, FamilyLine& line) {
    line.itemOptions.push_back(command.add_option("--input", line.item, "MODIFY: the file of the item's JSON line (- or none: standard input)"));
}

// "jsonl, vcf": the formats of a family, those it can import or all.
std::string FormatChoices(const Family& family, bool importable) {
    std::string out = "jsonl";
    for (const auto& f : family.formats)
        if (!importable || f.read) out += std::string(", ") + f.name;
    return out;
}

// The --format word, or the file name's extension when it names a format; jsonl otherwise.
std::string PickFormat(const FamilyLine& line, const std::string& file, bool importing) {
    const Family& family = *line.family;
    const auto usable = [&](const std::string& word) {
        if (word == "jsonl") return true;
        const FileFormat* f = family.FindFormat(word);
        return f && (!importing || f->read);
    };
    if (Given(line.formatOptions)) {
        const std::string word = Lower(line.format);
        if (!usable(word)) Fail("unknown format '" + line.format + "'; " + std::string(importing ? "import" : "export") +
                                " takes " + FormatChoices(family, importing));
        return word;
    }
    const auto dot = file.rfind('.');
    const auto slash = file.rfind('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        const std::string ext = Lower(file.substr(dot + 1));
        if (ext != "jsonl" && family.FindFormat(ext)) {
            if (!usable(ext)) Fail(std::string(family.name) + " import takes " + FormatChoices(family, true) + ", not " + ext);
            return ext;
        }
    }
    return "jsonl";
}

void AddFamily(CLI::App& app, const Family& family, FamilyLine& line) {
    line.family = &family;
    CLI::App* command = app.add_subcommand(family.name, family.help);
    line.command = command;
    command->fallthrough();
    command->allow_extras(false);
    command->require_subcommand(0, 1);
    command->add_option("switches", line.switches, "the suite's form: /OP:WORD /MEM:WORD [/WND:HEX] [/TSMS:WORD]");
    command->footer(std::string("\nThe switch form does the same work: /OP:LOAD /MEM:ALL is load --mem all. ") +
                    "Without an operation, start-up alone switches the handset into PC-sync mode.");
    if (family.Find(OP_DELETE) || family.Find(OP_MODIFY)) AddDeleteOptions(*command, line);
    AddKindOption(*command, family, line);
    if (family.Find(OP_MODIFY)) AddItemOption(*command, line);
    const bool skips = std::any_of(family.operations.begin(), family.operations.end(),
                                   [](const FamilyOperation& s) { return s.skipDuplicates; });
    // Restore writes the entries it imported, and no other the PC table holds.
    if (family.Find(OP_WRITE)) line.onlyOptions.push_back(command->add_option("--only", line.only)->group(""));
    if (skips) line.skipOptions.push_back(command->add_flag("--skip-duplicates", line.skipDuplicates, "WRITE: skip contacts the mirror already holds"));
    if (std::any_of(family.operations.begin(), family.operations.end(), [](const FamilyOperation& s) { return s.fullScan; }))
        line.fullScanOptions.push_back(command->add_flag("--full-scan", line.fullScan, "LOAD: read every location, not only up to the handset's count"));
    const auto any = [&family](bool FamilyOperation::*flag) {
        return std::any_of(family.operations.begin(), family.operations.end(), [flag](const FamilyOperation& s) { return s.*flag; });
    };
    if (any(&FamilyOperation::takesMessage)) {
        AddMessageOptions(*command, line);
        if (!family.Find(OP_DELETE)) AddDeleteOptions(*command, line);
    }

    for (const FamilyOperation& entry : family.operations) {
        CLI::App* task = command->add_subcommand(Lower(OperationWord(entry.operation)), entry.help);
        task->fallthrough();
        task->allow_extras(false);
        line.operations[task] = entry.operation;
        if (!entry.memories.empty())
            line.memoryOptions.push_back(task->add_option("--mem", line.memory, Choices(entry.memories)));
        if (entry.operation == OP_DELETE || entry.operation == OP_MODIFY) AddDeleteOptions(*task, line);
        if (entry.takesBox) line.boxOptions.push_back(task->add_option("--box", line.boxWord, "INBOX, DRAFTS or OUTBOX"));
        if (entry.takesMessage) {
            AddMessageOptions(*task, line);
            line.indexOptions.push_back(task->add_option("--index", line.index, "send this entry of the PC table (its m_nIndex)")
                                            ->check(CLI::Range(0, 0xFFFF)));
        }
        if (entry.kind != KindUse::None) AddKindOption(*task, family, line);
        if (entry.operation == OP_MODIFY) {
            AddItemOption(*task, line);
            line.itemOptions.push_back(task->add_option("file", line.item, "the file of the item's JSON line (- or none: standard input)"));
        }
        if (entry.operation == OP_WRITE) line.onlyOptions.push_back(task->add_option("--only", line.only)->group(""));
        if (entry.skipDuplicates)
            line.skipOptions.push_back(task->add_flag("--skip-duplicates", line.skipDuplicates, "skip contacts the mirror already holds"));
        if (entry.fullScan)
            line.fullScanOptions.push_back(task->add_flag("--full-scan", line.fullScan, "read every location, not only up to the handset's count"));
    }
    if (family.codec) {
        const std::string formats = FormatChoices(family, false), readable = FormatChoices(family, true);
        line.list = command->add_subcommand("list", "print a table: aligned on a terminal, JSON lines otherwise (no handset needed)");
        line.list->fallthrough();
        line.list->allow_extras(false);
        line.list->add_option("--table", line.table, "mirror (default), mirror2 or pc");
        line.list->add_flag("--json", line.json, "JSON lines even on a terminal");
        // Forces the table at a width, for tests that have no terminal.
        line.widthOptions.push_back(line.list->add_option("--width", line.width)->check(CLI::Range(20, 1000))->group(""));
        line.import = command->add_subcommand("import", "add a file's records to the PC table (no handset needed)");
        line.import->fallthrough();
        line.import->allow_extras(false);
        line.import->add_option("file", line.input, "the file (" + readable + ", by its extension); - or none: JSON lines from standard input");
        line.formatOptions.push_back(line.import->add_option("--format", line.format, readable));
        line.exportTask = command->add_subcommand("export", "write a table to a file (no handset needed)");
        line.exportTask->fallthrough();
        line.exportTask->allow_extras(false);
        line.exportTask->add_option("file", line.output, "the file; - or none: standard output");
        line.exportTask->add_option("--table", line.table, "mirror (default), mirror2 or pc");
        line.formatOptions.push_back(line.exportTask->add_option("--format", line.format, formats + " (default: by the file's extension, or jsonl)"));
    }
}

// A switch of the suite's form: "/OP:LOAD", "/mem:all", "/WND:1a2".
void ReadSwitch(const std::string& text, Request& r, const Family& family) {
    if (text.empty() || text[0] != '/') {
        if (family.operations.empty()) Fail("the " + std::string(family.name) + " agent has no operations yet");
        Fail("unexpected argument '" + text + "'");
    }
    const auto colon = text.find(':');
    const std::string name = Upper(text.substr(0, colon));
    if (name != "/WND" && name != "/OP" && name != "/MEM" && name != "/TSMS") Fail("unknown switch '" + text + "'");
    if (colon == std::string::npos) Fail("switch '" + text + "' needs a word: " + name + ":WORD");
    const std::string word = Upper(text.substr(colon + 1));
    const auto twice = [&](bool given) {
        if (given) Fail("'" + name + ":' is given twice");
    };
    if (name == "/OP") {
        twice(r.operation.has_value());
        r.operation = Lookup(kOperations, word);
        if (!r.operation) Fail("unknown operation '" + word + "'");
    } else if (name == "/MEM") {
        twice(r.memory.has_value());
        r.memory = Lookup(kMemories, word);
        if (!r.memory) Fail("unknown memory '" + word + "'");
    } else if (name == "/TSMS") {
        twice(r.box.has_value());
        // The suite's window may pass a word that names no box: a LOAD then reads every box.
        r.box = Lookup(kBoxes, word).value_or(SMSBOX_OTHER);
    } else {
        twice(r.window.has_value());
        const bool hex = !word.empty() && word.size() <= 16 &&
                         std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
        if (!hex) Fail("'/WND:' needs a window handle in hexadecimal, not '" + word + "'");
        r.window = std::stoull(word, nullptr, 16);
    }
}

// The checks both forms share, made before anything is opened.
void CheckOperation(const Request& r, const Family& family) {
    const std::string op = OperationWord(*r.operation);
    const FamilyOperation* entry = family.Find(*r.operation);
    if (!entry) {
        if (family.operations.empty()) Fail("the " + std::string(family.name) + " agent has no operations yet");
        Fail("the " + std::string(family.name) + " agent does not do " + op + "; it does " + OperationList(family));
    }
    if (entry->memories.empty() && r.memory) Fail(op + " takes no memory (/MEM:)");
    if (!entry->memories.empty() && (r.memory || !entry->memoryOptional)) {
        if (!r.memory) Fail(op + " needs a memory: " + Choices(entry->memories));
        if (std::find(entry->memories.begin(), entry->memories.end(), *r.memory) == entry->memories.end()) {
            if (*r.memory == TARGET_PC) Fail("the PC table (/MEM:PC) goes only with DELETE");
            Fail(op + " works on " + Choices(entry->memories) + ", not " + MemoryWord(*r.memory));
        }
    }
    const Options& o = r.options;
    if (*r.operation == OP_DELETE) {
        if (o.index && o.all) Fail("--index and --all do not go together");
        if (o.all && r.memory != TARGET_PC) Fail("--all goes only with the PC table (--mem PC); DELETEALL empties a memory");
        if (!o.index && !o.all) Fail(r.memory == TARGET_PC ? "DELETE needs --index N or --all" : "DELETE needs --index N");
    } else if (entry->takesMessage) {
        if (o.all) Fail("--all goes only with DELETE");
        if (o.index && (!o.to.empty() || o.text)) Fail(op + " takes --index N or --to and --text, not both");
        if (!o.index && (o.to.empty() || !o.text)) Fail(op + " needs --to NUMBER and --text TEXT, or --index N");
        if (o.to.size() > 10) Fail("a message has at most ten destinations (--to)");
    } else if (*r.operation == OP_MODIFY) {
        if (o.all) Fail("--all goes only with DELETE");
        if (!o.index) Fail("MODIFY needs --index N, the slot to write");
    } else if (o.index || o.all) {
        Fail(std::string(o.index ? "--index" : "--all") + " goes only with " + (family.Find(OP_MODIFY) ? "DELETE and MODIFY" : "DELETE"));
    }
    if (!entry->takesMessage && (!o.to.empty() || o.text)) Fail("--to and --text go only with SEND");
    if (r.box && !entry->takesBox) Fail(op + " takes no message box");
    if (r.box == SMSBOX_OTHER && *r.operation != OP_LOAD) Fail(op + " needs a box: /TSMS:DRAFTS or /TSMS:OUTBOX");
    if (o.skipDuplicates && !entry->skipDuplicates) Fail("--skip-duplicates goes only with WRITE");
    if (o.fullScan && !entry->fullScan) Fail("--full-scan goes only with LOAD");
    if (o.only && *r.operation != OP_WRITE) Fail("--only goes only with WRITE");
    if (!o.kind.empty()) {
        if (entry->kind == KindUse::None) Fail("--kind does not go with " + op);
        if (std::none_of(family.kinds.begin(), family.kinds.end(), [&o](const char* k) { return o.kind == k; }))
            Fail("unknown kind '" + o.kind + "'; the kinds are " + KindChoices(family));
    } else if (entry->kind == KindUse::Required && !(r.memory == TARGET_PC && o.all)) {
        Fail(op + " needs --kind " + KindChoices(family));
    }
    if (o.input != "-" && *r.operation != OP_MODIFY) Fail("an item file goes only with MODIFY");
}

Request Build(const FamilyLine& line, CLI::App* task) {
    const Family& family = *line.family;
    Request r;
    r.family = &family;
    if (Given(line.indexOptions)) r.options.index = line.index;
    r.options.all = line.all;
    r.options.skipDuplicates = line.skipDuplicates;
    r.options.fullScan = line.fullScan;
    r.options.to = line.to;
    if (Given(line.textOptions)) r.options.text = line.text;
    if (Given(line.kindOptions)) {
        r.options.kind = Lower(line.kind);
        if (r.options.kind.empty()) Fail("--kind needs a word: " + KindChoices(family));
    }
    if (Given(line.itemOptions) && !line.item.empty()) r.options.input = line.item;
    if (Given(line.onlyOptions)) r.options.only = IndexList(line.only);
    const bool optionsGiven = r.options.index || r.options.all || r.options.skipDuplicates || r.options.fullScan || !r.options.to.empty() ||
                              r.options.text || !r.options.kind.empty() || Given(line.itemOptions) || r.options.only;

    if (task && (task == line.list || task == line.import || task == line.exportTask)) {
        if (!line.switches.empty()) Fail("unexpected argument '" + line.switches.front() + "'");
        if (optionsGiven) Fail("list, import and export take no --index, --all, --kind, --input or --skip-duplicates");
        if (task == line.list || task == line.exportTask) {
            r.task = task == line.list ? Task::List : Task::Export;
            const auto kind = Lookup(kTables, Lower(line.table));
            if (!kind) Fail("unknown table '" + line.table + "'; the tables are mirror, mirror2 and pc");
            r.table = *kind;
            r.json = line.json;
            if (Given(line.widthOptions)) r.width = line.width;
            if (task == line.exportTask) {
                r.output = line.output.empty() ? "-" : line.output;
                r.format = PickFormat(line, r.output, false);
            }
        } else {
            r.task = Task::Import;
            r.input = line.input.empty() ? "-" : line.input;
            r.format = PickFormat(line, r.input, true);
        }
        return r;
    }
    if (task) {
        if (!line.switches.empty()) {
            const std::string& first = line.switches.front();
            if (first[0] == '/') Fail("give the task as a word (" + task->get_name() + ") or as switches (" + first + "), not both");
            Fail("unexpected argument '" + first + "'");
        }
        r.operation = line.operations.at(task);
        if (Given(line.memoryOptions)) {
            r.memory = Lookup(kMemories, Upper(line.memory));
            if (!r.memory) Fail("unknown memory '" + line.memory + "'");
        }
        if (Given(line.boxOptions)) {
            r.box = Lookup(kBoxes, Upper(line.boxWord));
            if (!r.box) Fail("unknown message box '" + line.boxWord + "'");
        }
    } else {
        for (const std::string& s : line.switches) ReadSwitch(s, r, family);
        if (!r.operation && (r.memory || r.box || optionsGiven))
            Fail("give the operation: /OP:WORD (or a task word; see --help)");
    }
    r.task = r.operation ? Task::Operation : Task::Startup;
    if (r.operation) CheckOperation(r, family);
    return r;
}

std::string UsageText(const std::string& problem) { return "zeduduza-agent: " + problem + "; try --help\n"; }

// CLI11 starts its sentences with a capital: "The following argument was not expected: -x".
std::string ParserProblem(const CLI::ParseError& e) {
    std::string text = e.what();
    if (text.size() > 1 && std::islower(static_cast<unsigned char>(text[1])))
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// A word where a task belongs that is no task of this family: "phonebook modify".
void CheckTaskWords(const FamilyLine& line) {
    for (const std::string& word : line.switches) {
        if (word.empty() || word[0] == '/') continue;
        const auto op = Lookup(kOperations, Upper(word));
        const Family& family = *line.family;
        if (family.operations.empty()) Fail("the " + std::string(family.name) + " agent has no operations yet");
        if (op) Fail("the " + std::string(family.name) + " agent does not do " + OperationWord(*op) + "; it does " + OperationList(family));
    }
}

const char* const kFooter = R"(
The suite's window passes the same operations as switches, handed to the library as they are:
  zeduduza-agent phonebook /OP:LOAD /MEM:ALL   is   zeduduza-agent phonebook load --mem all
  /OP: LOAD, DELETE, DELETEALL, WRITE, MODIFY, SEND or MOVE; /MEM: ME, SM, ALL or PC;
  /WND:HEX (the window that receives progress), /TSMS: INBOX, DRAFTS or OUTBOX.
Without an operation the agent only switches the handset into PC-sync mode.

Exit status: 0 done; 1 no handset, a link error, the handset refused PC-sync mode, or no
table to work on; 2 a command line it does not understand; 3 the handset refused part of the
work, the memory is full, or the entry to delete was not found; 4 import lines (or cards,
components) that were refused or not kept whole.

backup DIR and restore DIR take every family: zeduduza-agent --port DEVICE backup DIR.)";

}  // namespace

const char* OperationWord(EOperationType op) { return Text(kOperations, op); }
const char* MemoryWord(ETargetType target) { return Text(kMemories, target); }

std::string Request::SwitchLine() const {
    std::string line;
    const auto add = [&line](const std::string& part) {
        if (!line.empty()) line += ' ';
        line += part;
    };
    if (window) {
        char text[24];
        std::snprintf(text, sizeof text, "/WND:%llX", static_cast<unsigned long long>(*window));
        add(text);
    }
    // "/MEM:" at the very start is not honoured by the library: the operation comes first.
    if (operation) add(std::string("/OP:") + OperationWord(*operation));
    if (memory) add(std::string("/MEM:") + MemoryWord(*memory));
    if (box) add(std::string("/TSMS:") + (*box == SMSBOX_OTHER ? "ALL" : Text(kBoxes, *box)));
    return line;
}

Parsed ParseCommandLine(int argc, const char* const* argv) {
    Parsed parsed;
    CLI::App app{"Switches a Tarlo handset into PC-sync mode and runs one operation on it; lists and imports the tables.",
                 "zeduduza-agent"};
    app.set_version_flag("--version", std::string("zeduduza-agent ") + kAgentVersion);
    std::string port, data;
    app.add_option("--port", port, "the handset's serial device (sets ZEDUDUZA_PORT)");
    app.add_option("--data", data, "the data directory (sets ZEDUDUZA_DATA)");
    std::vector<FamilyLine> lines(Families().size());
    for (std::size_t i = 0; i < lines.size(); ++i) AddFamily(app, *Families()[i], lines[i]);
    std::string backupDir, restoreDir;
    CLI::App* backup = app.add_subcommand("backup", "load every family from the handset and write them to DIR: contacts.vcf, organiser.ics, messages.jsonl, manifest.json");
    backup->add_option("dir", backupDir, "the directory (created when missing)")->required();
    backup->allow_extras(false);
    backup->fallthrough();
    CLI::App* restore = app.add_subcommand("restore", "import a backup DIR into the PC tables and write to the handset what it does not hold");
    restore->add_option("dir", restoreDir, "the directory a backup wrote")->required();
    restore->allow_extras(false);
    restore->fallthrough();
    app.footer(kFooter);
    app.allow_extras();  // after the families, which must not inherit it: extras end up here

    try {
        app.parse(argc, argv);
        const FamilyLine* line = nullptr;
        for (const auto& l : lines)
            if (l.command->parsed()) line = &l;
        const auto extras = app.remaining();
        if (!line && (backup->parsed() || restore->parsed())) {
            if (!extras.empty()) Fail("unexpected argument '" + extras.front() + "'");
            parsed.request.task = backup->parsed() ? Task::Backup : Task::Restore;
            parsed.request.input = backup->parsed() ? backupDir : restoreDir;
            parsed.request.port = port;
            parsed.request.data = data;
            return parsed;
        }
        if (!line) {
            if (!extras.empty()) Fail("unknown agent '" + extras.front() + "' (phonebook, messages or organiser)");
            Fail("name the agent: phonebook, messages or organiser");
        }
        CheckTaskWords(*line);
        if (!extras.empty()) Fail("unexpected argument '" + extras.front() + "'");
        const auto tasks = line->command->get_subcommands();
        parsed.request = Build(*line, tasks.empty() ? nullptr : tasks.front());
        parsed.request.port = port;
        parsed.request.data = data;
    } catch (const CLI::CallForHelp&) {
        parsed.exitCode = 0;
        parsed.text = app.help();  // the help of the subcommand asked about
    } catch (const CLI::CallForVersion& e) {
        parsed.exitCode = 0;
        parsed.text = std::string(e.what()) + "\n";
    } catch (const CLI::ParseError& e) {
        parsed.exitCode = 2;
        parsed.text = UsageText(ParserProblem(e));
    } catch (const UsageError& e) {
        parsed.exitCode = 2;
        parsed.text = UsageText(e.text);
    }
    return parsed;
}

}  // namespace agent
