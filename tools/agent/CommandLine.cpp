/*
 * Turns the words of the command line into a Request, or into an exit code with the text to print.
 * ParseCommandLine chooses a grammar and ParseWith builds it with CLI11; the parser stores what it
 * reads in one FamilyLine per family, and Build makes the Request from that. CheckOperation then
 * applies the rules that the task words and the /OP: switches share. A problem found after the
 * parser is thrown by Fail as a UsageError and caught in ParseWith, which gives exit code 2. The
 * parser holds references to the fields of FamilyLine, so those objects must stay where they are
 * until parsing is over. SwitchLine goes the other way, from a Request back to the switch form.
 */
#include "CommandLine.h"
#include "serve/Access.h"

#include "AgentVersion.h"

#include "framework/CString.h"
#include "messages/SmsItem.h"
#include "messages/SmsWire.h"
#include "record/Dialling.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

namespace agent {

namespace {

// The words of the switches are the library's (kOperationWords, kMemoryWords, kBoxWords, taken
// whole and in any case); the options' own words are of the same form.
template <class T>
using Word = SwitchWord<T>;

// Build lowers the word before it looks here, so an entry must be in lower case to be found. The
// message for an unknown table spells these three words out by hand and has to change with them.
constexpr Word<TableKind> kTables[] = {{"mirror", TableKind::Mirror}, {"mirror2", TableKind::Mirror2}, {"pc", TableKind::Pc}};
// A family need not have all of these: SortWords says which ones its rows can be sorted by, and
// Build refuses the others even though they are found here.
constexpr Word<SortKey> kSorts[] = {{"name", SortKey::Name}, {"index", SortKey::Index}, {"time", SortKey::Time}};

// Unexpected offers these beside a family's own options as suggestions for a mistyped one. An
// option added to the top of the grammar in ParseWith has to be added here too, or a slip in it
// gets no suggestion.
constexpr const char* kTopOptions[] = {"--port", "--data", "--baud", "--timeout-ms", "--help", "--version"};

// The cast to unsigned char is needed because toupper is undefined for negative values, which the
// bytes of a non-ASCII UTF-8 character are where char is signed.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Takes the same cast as Upper, for the same reason: a word typed by a person may hold bytes above
// 127.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Compares exactly, so the caller brings the text to the case of the table first: Upper for the
// library's words, Lower for kTables and kSorts. The first match wins, and a word that is not
// there gives an empty optional rather than an error, so that each caller can word its own.
template <class T, std::size_t N>
std::optional<T> Lookup(const Word<T> (&words)[N], const std::string& text) {
    for (const auto& w : words)
        if (text == w.text) return w.value;
    return std::nullopt;
}

// The reverse of Lookup: the first word that has the value. A value without a word gives "?",
// never a null pointer, because callers build std::string from the result directly.
template <class T, std::size_t N>
const char* Text(const Word<T> (&words)[N], T value) {
    for (const auto& w : words)
        if (w.value == value) return w.text;
    return "?";
}

// "a, b or c" (with "and": "a, b and c")
std::string Listed(const std::vector<std::string>& words, const char* last = " or ") {
    // The separator goes before each word but the first, and the last word gets the closing one:
    // for three words, i = 1 adds ", " and i = 2 adds " or ". A single word stands alone, and an
    // empty list gives an empty text.
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i) out += i + 1 == words.size() ? last : ", ";
        out += words[i];
    }
    return out;
}

// "ME, SM or ALL"
std::string Choices(const std::vector<ETargetType>& memories) {
    // Keeps the order of the family's own list, so the order in which an operation declares its
    // memories is the one people read in the help and in the errors.
    std::vector<std::string> words;
    for (const ETargetType m : memories) words.push_back(MemoryWord(m));
    return Listed(words);
}

std::string OperationList(const Family& family) {
    std::vector<std::string> words;
    for (const auto& entry : family.operations) words.push_back(OperationWord(entry.operation));
    return Listed(words, " and ");
}

// How far apart two words are, letter case aside: the letters to add, drop, change or swap
// with a neighbour to make one the other.
std::size_t Distance(const std::string& a, const std::string& b) {
    // Both are lowered first, so a task typed in capitals is at distance 0 from its word and is
    // still suggested.
    const std::string x = Lower(a), y = Lower(b);
    // d[i][j] is the distance between the first i letters of x and the first j letters of y. The
    // table has one row and one column more than the letters, for the empty beginnings.
    std::vector<std::vector<std::size_t>> d(x.size() + 1, std::vector<std::size_t>(y.size() + 1));
    // Against an empty word the distance is the length of the other: i letters to drop, or j
    // letters to add in the next loop. The main loop reads these borders, so they must be filled
    // first.
    for (std::size_t i = 0; i <= x.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= y.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= x.size(); ++i)
        for (std::size_t j = 1; j <= y.size(); ++j) {
            // The cheapest of three steps: drop a letter of x, add a letter of y, or put one in
            // place of the other, which costs nothing when the two are the same.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (x[i - 1] != y[j - 1])});
            // Two neighbours the wrong way round count as one slip. For "laod" against "load", at
            // i = 3 and j = 3 the pairs are crossed, so d[3][3] = d[1][1] + 1 = 1, and the whole
            // word ends at 1. As two changes it would cost 2, more than DidYouMean allows a word
            // of four letters. The tests i > 1 and j > 1 keep the indexes from going below zero.
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[x.size()][y.size()];
}

// "; did you mean load?" when one of the words is a slip of the keyboard away; "" otherwise.
std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates) {
    // One slip is allowed in a word of up to four letters, two in a longer one. Two changes would
    // replace half of a four-letter word, and the suggestion would be a guess.
    const std::size_t allowed = word.size() <= 4 ? 1 : 2;
    const std::string* best = nullptr;
    // Starting one above the limit lets the single comparison below do two jobs: it drops
    // candidates that are too far off, and on a tie it keeps the earlier one. "lod" has limit 1,
    // so "load" at distance 1 is less than 2 and is taken.
    std::size_t bestDistance = allowed + 1;
    for (const auto& c : candidates) {
        const std::size_t d = Distance(word, c);
        if (d < bestDistance) {
            best = &c;
            bestDistance = d;
        }
    }
    // The text begins with "; " so that it can be put straight after an error. Callers that have a
    // list to show instead test it for being empty.
    return best ? "; did you mean " + *best + "?" : "";
}

// Holds the bare problem; UsageText adds the program's name and the hint about --help. It does not
// derive from CLI11's errors, so the handlers for those in ParseWith let it pass to its own.
struct UsageError {
    std::string text;
};

// Because it never returns, code after a check may rely on that check: Build reads *kind right
// after "if (!kind) Fail(...)".
[[noreturn]] void Fail(std::string text) { throw UsageError{std::move(text)}; }

// A number option's value: digits only, from low to high.
int Number(const std::string& option, const std::string& text, int low, int high) {
    // At most nine digits, so the value is 999999999 at the highest and std::stoi cannot overflow
    // and throw its own exception. A sign is not a digit, so "-1" and "+1" are refused with the
    // same message as a word.
    const bool digits = !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
    // The order of the tests matters: std::stoi is reached only once the text is known to be
    // digits.
    if (!digits || std::stoi(text) < low || std::stoi(text) > high)
        Fail(option + " takes a number from " + std::to_string(low) + " to " + std::to_string(high) + ", not '" + text + "'");
    return std::stoi(text);
}

// What one family's subcommand and its task subcommands collect.
struct FamilyLine {
    const Family* family = nullptr;
    // Null when this family's grammar was not built, as for the other families in a run that names
    // one alone. ParseWith tests it before it asks whether the command was parsed.
    CLI::App* command = nullptr;
    // Leads from the subcommand the parser found back to the operation it stands for. Sync, list,
    // import and export are not in it; Build deals with those before it looks here.
    std::map<CLI::App*, EOperationType> operations;
    std::vector<std::string> tasks;  // the task words: "load", ..., "list", "import", "export"
    // This and the three pointers after it stay null when the family has no such task. Build
    // therefore tests its task pointer for null before comparing: without that, the switch form,
    // which has no task, would equal a task the family lacks.
    CLI::App* list = nullptr;
    CLI::App* import = nullptr;
    CLI::App* exportTask = nullptr;
    CLI::App* sync = nullptr;
    // Kept as typed, so that an error can quote them. Build does the lowering and the checking.
    std::string prefer, newTo, with;
    std::vector<std::string> take;
    bool dryRun = false;
    // One option may be registered on the family's command and on several of its tasks, with every
    // registration writing to the same variable. The lists keep all the registrations, because
    // each counts only its own uses; Given asks them together.
    std::vector<CLI::Option*> preferOptions, newToOptions, withOptions, takeOptions;
    std::string output;
    std::string format;
    std::vector<CLI::Option*> formatOptions, widthOptions, sortOptions;
    bool json = false;
    std::string width, sort;
    // All the words the family's command takes by position: the /OP: switches, but also a mistyped
    // task or a stray word. CheckTaskWords, ReadSwitch and Build sort them out.
    std::vector<std::string> switches;
    std::string memory;
    std::vector<CLI::Option*> memoryOptions, indexOptions, allOptions, skipOptions, boxOptions, kindOptions, itemOptions;
    std::string boxWord;
    std::vector<std::string> to;
    std::string text;
    std::vector<CLI::Option*> toOptions, textOptions;
    // Text rather than a number, so that Number reads it and a wrong value is told in this
    // program's words instead of the parser's.
    std::string index;
    bool all = false, skipDuplicates = false, fullScan = false, asNew = false;
    std::vector<CLI::Option*> asNewOptions;
    // The table that list and export take when --table is not given; both write their option to
    // this one field.
    std::string table = "mirror";
    // "-" stands for standard input, the default of import. Build turns an empty name into the
    // same.
    std::string input = "-";
    std::string kind;
    std::string item;  // MODIFY: the file holding the item
    std::string only;  // WRITE: "1,7,9", the PC table's entries to write
    std::vector<CLI::Option*> onlyOptions;
    std::vector<CLI::Option*> fullScanOptions;
    std::vector<std::string> optionNames;  // every option of the family and its tasks, for a mistyped one
};

// "1,7,9": indexes from 1 to 65535.
std::set<int> IndexList(const std::string& text) {
    // A set, so an index given twice counts once and the order typed does not matter.
    std::set<int> indexes;
    std::size_t at = 0;
    // The test is <= and not <, so that an empty text and a comma at the end each give one more,
    // empty word, which is refused. For "1,": the first pass reads "1" and sets at to 2, which
    // equals the size; the second finds the empty word. For "1,7", at becomes 4, past the size of
    // 3, and the loop ends.
    while (at <= text.size()) {
        // Without a further comma, find gives npos, and the end of the text takes its place;
        // otherwise comma + 1 below would wrap round to 0 and the loop would start again.
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string word = text.substr(at, comma - at);
        // Five digits are at most 99999, so std::stoi cannot overflow; the range is tested last,
        // and refuses 0 and 70000.
        if (word.empty() || word.size() > 5 || word.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(word) < 1 || std::stoi(word) > 0xFFFF)
            Fail("--only takes indexes from 1 to 65535 separated by commas, not '" + text + "'");
        indexes.insert(std::stoi(word));
        at = comma + 1;
    }
    return indexes;
}

// Tells an option that was given with an empty value from one that was not given at all, which the
// variable alone cannot show. True as soon as one of the registrations was used.
bool Given(const std::vector<CLI::Option*>& options) {
    return std::any_of(options.begin(), options.end(), [](const CLI::Option* o) { return o->count() > 0; });
}

// What an option's value is called in the help.
const char* ValueName(const std::string& option) {
    if (option == "--index") return "N";
    if (option == "--to") return "NUMBER";
    if (option == "--text") return "TEXT";
    if (option == "--input") return "FILE";
    if (option == "--with") return "DIR";
    return "WORD";
}

// Registers an option and remembers its name for the suggestions.
template <class... Args>
CLI::Option* Add(CLI::App& command, FamilyLine& line, const std::string& name, Args&&... args) {
    // The same name comes here once for each command it is registered on; it is kept once, since
    // Unexpected needs it only to recognise a name and to suggest it.
    if (std::find(line.optionNames.begin(), line.optionNames.end(), name) == line.optionNames.end()) line.optionNames.push_back(name);
    return command.add_option(name, std::forward<Args>(args)...)->type_name(ValueName(name));
}

// The parser writes to value while it parses, so value has to be a field that lives as long as the
// grammar, here one of FamilyLine's.
CLI::Option* Flag(CLI::App& command, FamilyLine& line, const std::string& name, bool& value, const std::string& help) {
    if (std::find(line.optionNames.begin(), line.optionNames.end(), name) == line.optionNames.end()) line.optionNames.push_back(name);
    return command.add_flag(name, value, help);
}

// Called for the family's own command as well as for the delete and modify tasks. The index has no
// switch of its own, so "/OP:DELETE /MEM:ME --index 3" needs the option where no task word is
// given.
void AddDeleteOptions(CLI::App& command, FamilyLine& line) {
    line.indexOptions.push_back(Add(command, line, "--index", line.index, "the record index of the entry (the m_nIndex of list)"));
    line.allOptions.push_back(Flag(command, line, "--all", line.all, "with the PC table: every entry"));
}

// A message's destinations and text, for SEND.
void AddMessageOptions(CLI::App& command, FamilyLine& line) {
    // The numbers gather in a vector, so --to may be repeated. The limit of ten is not set in the
    // grammar; CheckOperation keeps it.
    line.toOptions.push_back(Add(command, line, "--to", line.to, "a destination number (up to ten --to)"));
    line.textOptions.push_back(Add(command, line, "--text", line.text, "the message's text"));
}

// "schedule, countdown, todo or memo"
std::string KindChoices(const Family& family) { return Listed({family.kinds.begin(), family.kinds.end()}); }

void AddKindOption(CLI::App& command, const Family& family, FamilyLine& line) {
    if (family.kinds.empty()) return;
    // The grammar accepts any word here. CheckOperation, or Build for a sync, compares it with the
    // family's kinds, so that the error can list them and suggest the nearest.
    line.kindOptions.push_back(Add(command, line, "--kind", line.kind, "the kind of item: " + KindChoices(family)));
}

void AddItemOption(CLI::App& command, FamilyLine& line) {
    // The modify task also takes the file by position; both forms write to the same field.
    line.itemOptions.push_back(Add(command, line, "--input", line.item, "MODIFY: the file of the item's JSON line (- or none: standard input)"));
}

// "jsonl, vcf": the formats of a family, those it can import or all.
std::string FormatChoices(const Family& family, bool importable) { return family.FormatWords(importable); }

// The --sort words a family's rows have: "name, index or time".
std::vector<std::string> SortWords(const Family& family) {
    std::vector<std::string> words;
    if (family.order.nameColumn >= 0) words.push_back("name");
    // Every family has this word, so the list is never empty. ListExamples relies on that when it
    // takes the first one.
    words.push_back("index");
    if (family.order.time) words.push_back("time");
    return words;
}

// The --format word, or the file name's extension when it names a format; jsonl otherwise. An
// export is refused a name whose extension says a format it does not write: the file would not
// be what its name tells the programs that open it.
std::string PickFormat(const FamilyLine& line, const std::string& file, bool importing) {
    const Family& family = *line.family;
    // jsonl is usable for every family without being among its formats. Any other word must be a
    // format of the family, and for an import one that can be read as well.
    const auto usable = [&](const std::string& word) {
        if (word == "jsonl") return true;
        const FileFormat* f = family.FindFormat(word);
        return f && (!importing || f->read);
    };
    // A format that is given decides, whatever the file is called. This is the way to write a
    // format under a name with a foreign extension.
    if (Given(line.formatOptions)) {
        const std::string word = Lower(line.format);
        if (!usable(word)) Fail("unknown format '" + line.format + "'; " + std::string(importing ? "import" : "export") +
                                " takes " + FormatChoices(family, importing));
        return word;
    }
    // The last dot of the whole path may belong to a directory, so it counts only after the start
    // of the file's name. For "out.d/x" the dot is at 3 and the name starts at 6: no extension,
    // hence jsonl.
    const auto dot = file.rfind('.');
    const auto name = file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1;
    // "x.vcf" has an extension; ".contacts" and "x." have none.
    if (dot != std::string::npos && dot > name && dot + 1 < file.size()) {
        const std::string ext = Lower(file.substr(dot + 1));
        // The extension names a format of this family. It can still be unusable when that format
        // is written but not read, and an import then stops here rather than reading such a file
        // as JSON lines.
        if (ext != "jsonl" && family.FindFormat(ext)) {
            if (!usable(ext)) Fail(std::string(family.name) + " import takes " + FormatChoices(family, true) + ", not " + ext);
            return ext;
        }
        // An extension no format claims is refused for an export only. An import of "saved.txt"
        // goes on to the last line and is read as JSON lines.
        if (!importing && ext != "jsonl")
            Fail(std::string(family.name) + " export writes " + FormatChoices(family, false) + "; not '." + file.substr(dot + 1) +
                 "' (--format FORMAT writes one of them under any name)");
    }
    // Reached by "-" too, so standard input and standard output use JSON lines unless --format
    // says otherwise.
    return "jsonl";
}

// ---- the examples every help ends with ----

constexpr const char* kPort = "zeduduza-agent --port /dev/ttyACM0 ";

// Goes through the lines twice: first for the widest, then to pad the others so that all the
// explanations start in one column. Beside a line of four letters, one of two gets 4 - 2 + 2 = 4
// spaces before its "#".
std::string Examples(const std::vector<std::pair<std::string, std::string>>& lines) {
    std::size_t width = 0;
    for (const auto& [line, what] : lines) width = std::max(width, line.size());
    std::string out = "\nExamples:\n";
    for (const auto& [line, what] : lines) out += "  " + line + std::string(width - line.size() + 2, ' ') + "# " + what + "\n";
    return out;
}

// Two command lines of a handset task: as a person types it, then another use of it (the
// PC table, a message of the PC table, one kind) or the same in the switch form.
std::string OperationExamples(const Family& family, const FamilyOperation& entry) {
    // Two command lines are built side by side: options for the form with a task word, switches
    // for the /OP: form. Each condition below adds to both, so that they go on meaning the same.
    const std::string word = Lower(OperationWord(entry.operation));
    const std::string friendly = kPort + std::string(family.name) + " " + word;
    std::string options, switches = kPort + std::string(family.name) + " /OP:" + OperationWord(entry.operation);
    const auto has = [&entry](ETargetType m) { return std::find(entry.memories.begin(), entry.memories.end(), m) != entry.memories.end(); };
    // An example shows a memory only where the operation insists on one, and prefers ALL when the
    // operation takes it.
    if (!entry.memories.empty() && !entry.memoryOptional) {
        const ETargetType m = has(TARGET_ALL) ? TARGET_ALL : entry.memories.front();
        options += " --mem " + Lower(MemoryWord(m));
        switches += std::string(" /MEM:") + MemoryWord(m);
    }
    // A load without a box reads every box, so its example leaves the box out. The other
    // operations that take a box are shown with one, as CheckOperation refuses a delete on the
    // handset without it.
    if (entry.takesBox && entry.operation != OP_LOAD) {
        options += " --box drafts";
        switches += " /TSMS:DRAFTS";
    }
    const std::string firstKind = family.kinds.empty() ? "" : family.kinds.front();
    // The kind has no switch, so both forms carry the same option. The same goes for the index and
    // the item file below.
    if (entry.kind == KindUse::Required) {
        options += " --kind " + firstKind;
        switches += " --kind " + firstKind;
    }
    if (entry.operation == OP_DELETE || entry.operation == OP_MODIFY) {
        options += " --index 3";
        switches += " --index 3";
    }
    if (entry.operation == OP_MODIFY) {
        options += " item.jsonl";
        switches += " --input item.jsonl";
    }
    std::vector<std::pair<std::string, std::string>> lines;
    // A message needs neither a memory nor a kind in its examples, so it returns with two of its
    // own: the two ways to say what to send, which CheckOperation does not let go together.
    if (entry.takesMessage) {
        lines.push_back({friendly + " --to +4930123456 --text 'See you at eight'", "one text to one number"});
        lines.push_back({friendly + " --index 2", "message 2 of the PC table"});
        return Examples(lines);
    }
    lines.push_back({friendly + options, entry.help});
    // The first condition that holds chooses the second example. The switch form is the last
    // resort, for an operation that has nothing more particular to show.
    if (entry.operation == OP_DELETE && has(TARGET_PC))
        lines.push_back({"zeduduza-agent " + std::string(family.name) + " delete --mem pc --all", "empty the PC table (no handset needed)"});
    else if (entry.kind == KindUse::Optional && !family.kinds.empty())
        lines.push_back({friendly + options + " --kind " + family.kinds.back(), "the " + std::string(family.kinds.back()) + " items alone"});
    else if (entry.takesBox && entry.operation == OP_LOAD)
        lines.push_back({friendly + " --mem me --box inbox", "the received messages of the handset memory alone"});
    else
        lines.push_back({switches, "the same, as the suite's window writes it"});
    return Examples(lines);
}

std::string ListExamples(const Family& family) {
    const std::string head = "zeduduza-agent " + std::string(family.name) + " list";
    // The first sort word is the name where the family's rows have one, and the index otherwise,
    // so the example shows a word that this family accepts.
    return Examples({{head, "the phone mirror of the handset last seen"},
                     {head + " --table pc --sort " + SortWords(family).front(), "the PC table, by " + SortWords(family).front()}});
}

std::string ImportExamples(const Family& family) {
    const std::string head = "zeduduza-agent " + std::string(family.name) + " import";
    std::vector<std::pair<std::string, std::string>> lines{{head + " saved.jsonl", "JSON lines as list prints them, into the PC table"}};
    const FileFormat* readable = nullptr;
    // The first format that can be read, in the family's order; formats that are only written are
    // passed over. With none, the example shows standard input instead.
    for (const auto& f : family.formats)
        if (f.read && !readable) readable = &f;
    if (readable)
        lines.push_back({head + " friends." + readable->name,
                         std::string("a file's ") + readable->record + "s, into the PC table" +
                             (family.uids ? std::string(": one whose UID names an entry updates it") : std::string())});
    else
        lines.push_back({head + " -", "JSON lines from standard input"});
    return Examples(lines);
}

std::string ExportExamples(const Family& family) {
    const std::string head = "zeduduza-agent " + std::string(family.name) + " export";
    std::vector<std::pair<std::string, std::string>> lines;
    // The first format the family declares serves as the example, whether or not it can be read
    // back.
    if (!family.formats.empty())
        lines.push_back({head + " saved." + family.formats.front().name, "the phone mirror as a file of that format"});
    else
        lines.push_back({head + " saved.jsonl", "the phone mirror as JSON lines"});
    lines.push_back({head + " --table pc -", "the PC table as JSON lines on standard output"});
    return Examples(lines);
}

std::string FamilyExamples(const Family& family) {
    // A family without operations has no first one to show; it still has its table to list and the
    // plain start-up.
    if (family.operations.empty())
        return Examples({{"zeduduza-agent " + std::string(family.name) + " list", "the phone mirror of the handset last seen"},
                         {kPort + std::string(family.name), "start-up alone: PC-sync mode"}});
    const FamilyOperation& first = family.operations.front();
    std::string mem;
    // The same rule as in OperationExamples: a memory is shown only where it must be given, and
    // ALL is preferred.
    if (!first.memories.empty() && !first.memoryOptional) {
        const bool all = std::find(first.memories.begin(), first.memories.end(), TARGET_ALL) != first.memories.end();
        mem = all ? "ALL" : MemoryWord(first.memories.front());
    }
    const std::string word = Lower(OperationWord(first.operation));
    return Examples({{kPort + std::string(family.name) + " " + word + (mem.empty() ? "" : " --mem " + Lower(mem)), first.help},
                     {kPort + std::string(family.name) + " /OP:" + OperationWord(first.operation) + (mem.empty() ? "" : " /MEM:" + mem),
                      "the same, as the suite's window writes it"}});
}

// Stands in the help of the program and of each family. Parsing itself gives only 0, for help and
// version, and 2; the other codes come from running the task.
const char* const kExitStatus = R"(
Exit status: 0 done; 1 no handset, a link error, the handset refused PC-sync mode, no handset
seen yet (a mirror's list or export), a data directory or table that cannot be read or written;
2 a command line it does not understand; 3 the handset refused part of the work, the memory is
full, or the entry to delete is not there; 4 lines, cards or components refused or not kept
whole (import, modify), entries the handset did not keep whole (write, send), or conflicts a sync
left as they are; 130 stopped by Ctrl-C (SIGINT), 143 by SIGTERM: the task ends at its next safe
point and says what it kept (a second signal ends it at once).)";

// Builds one family's branch of the grammar and ties it to line, whose address the parser keeps.
// What the family declares decides which tasks and options exist, so an option it does not declare
// is unknown to the parser and ends in Unexpected.
void AddFamily(CLI::App& app, const Family& family, FamilyLine& line) {
    line.family = &family;
    CLI::App* command = app.add_subcommand(family.name, family.help);
    line.command = command;
    // Options that this command does not know are passed up to the program's own, so --port and
    // --data may also stand after the family's name.
    command->fallthrough();
    command->allow_extras(false);
    // At most one task, and none at all for the switch form and for start-up alone. ParseWith
    // counts on this when it takes the first parsed subcommand as the task.
    command->require_subcommand(0, 1);
    command->add_option("switches", line.switches, "the suite's form: /OP:WORD /MEM:WORD [/WND:HEX] [/TSMS:WORD]");
    command->footer("The switch form does the same work: /OP:LOAD /MEM:ALL is load --mem all. "
                    "Without an operation, start-up alone switches the handset into PC-sync mode.\n" +
                    std::string(kExitStatus) + "\n" + FamilyExamples(family));
    // The options of the operations are registered on the family's command as well, because the
    // switch form has no task word to hang them on. With fallthrough they are also accepted after
    // a task they do not fit, which is why CheckOperation tests each one against the operation.
    if (family.Find(OP_DELETE) || family.Find(OP_MODIFY)) AddDeleteOptions(*command, line);
    AddKindOption(*command, family, line);
    if (family.Find(OP_MODIFY)) AddItemOption(*command, line);
    const bool skips = std::any_of(family.operations.begin(), family.operations.end(),
                                   [](const FamilyOperation& s) { return s.skipDuplicates; });
    // Restore writes the entries it imported, and no other the PC table holds; a stopped write
    // names the rest this way.
    if (family.Find(OP_WRITE))
        line.onlyOptions.push_back(command->add_option("--only", line.only, "WRITE: only these PC entries (their indexes: 1,4,7)")->type_name("N,N,..."));
    if (skips) line.skipOptions.push_back(Flag(*command, line, "--skip-duplicates", line.skipDuplicates, "WRITE: skip contacts the mirror already holds"));
    if (family.uids)
        line.asNewOptions.push_back(Flag(*command, line, "--as-new", line.asNew, "import: add every record as a new entry, none as an update by its UID"));
    if (std::any_of(family.operations.begin(), family.operations.end(), [](const FamilyOperation& s) { return s.fullScan; }))
        line.fullScanOptions.push_back(Flag(*command, line, "--full-scan", line.fullScan, "LOAD: read every location, not only up to the handset's count"));
    // Takes a pointer to one of the flags of FamilyOperation and tells whether any operation of
    // the family has it set.
    const auto any = [&family](bool FamilyOperation::*flag) {
        return std::any_of(family.operations.begin(), family.operations.end(), [flag](const FamilyOperation& s) { return s.*flag; });
    };
    if (any(&FamilyOperation::takesMessage)) {
        AddMessageOptions(*command, line);
        // With a DELETE these options are already registered above, and CLI11 throws when one
        // command is given the same option name twice.
        if (!family.Find(OP_DELETE)) AddDeleteOptions(*command, line);
    }

    for (const FamilyOperation& entry : family.operations) {
        // The task is the library's word in small letters. The parser compares it exactly, so
        // "LOAD" typed as a task is not found here but lands among the switches, where
        // CheckTaskWords suggests "load".
        CLI::App* task = command->add_subcommand(Lower(OperationWord(entry.operation)), entry.help);
        line.tasks.push_back(task->get_name());
        // Passes what the task does not know to the family's command and from there to the
        // program's, so the order of options and task word is free.
        task->fallthrough();
        task->allow_extras(false);
        task->footer(OperationExamples(family, entry));
        // Build finds the operation by this pointer, so the word need not be read a second time.
        line.operations[task] = entry.operation;
        // The grammar does not hold the word to these choices; they are its help text. Build looks
        // the word up, and CheckOperation checks that it fits the operation.
        if (!entry.memories.empty())
            line.memoryOptions.push_back(Add(*task, line, "--mem", line.memory, Choices(entry.memories)));
        if (entry.operation == OP_DELETE || entry.operation == OP_MODIFY) AddDeleteOptions(*task, line);
        if (entry.takesBox)
            line.boxOptions.push_back(Add(*task, line, "--box", line.boxWord,
                                          entry.operation == OP_LOAD ? "inbox, drafts or outbox (none: every box)" : "drafts or outbox"));
        if (entry.takesMessage) {
            AddMessageOptions(*task, line);
            line.indexOptions.push_back(Add(*task, line, "--index", line.index, "send this entry of the PC table (its m_nIndex)"));
        }
        if (entry.kind != KindUse::None) AddKindOption(*task, family, line);
        // The file can be given by name or by position. Both are in itemOptions, so Build sees
        // either one as given.
        if (entry.operation == OP_MODIFY) {
            AddItemOption(*task, line);
            line.itemOptions.push_back(task->add_option("file", line.item, "the file of the item's JSON line (- or none: standard input)"));
        }
        if (entry.operation == OP_WRITE)
            line.onlyOptions.push_back(task->add_option("--only", line.only, "only these PC entries (their indexes: 1,4,7)")->type_name("N,N,..."));
        if (entry.skipDuplicates)
            line.skipOptions.push_back(Flag(*task, line, "--skip-duplicates", line.skipDuplicates, "skip contacts the mirror already holds"));
        if (entry.fullScan)
            line.fullScanOptions.push_back(Flag(*task, line, "--full-scan", line.fullScan, "read every location, not only up to the handset's count"));
    }
    if (family.sync) {
        // A family of kinds syncs each kind (or --kind K) with the PC table; the phonebook one memory.
        const bool kinds = !family.kinds.empty();
        // The kind of sync decides its text and options: an archive of messages first, then a
        // family of kinds, else one memory against the PC table. The same order of tests is used
        // for the footers below, while Build asks for the kinds first, so a family should be one
        // or the other.
        line.sync = command->add_subcommand(
            "sync", family.archive ? "archive every message of the memory's boxes the PC table does not hold yet; the PC's new drafts go to the handset"
                    : kinds        ? "keep each kind (or --kind K) and the PC table equal both ways, the last sync as the base"
                                   : "keep a memory and the PC table equal both ways, the last sync as the base");
        line.tasks.push_back("sync");
        line.sync->fallthrough();
        line.sync->allow_extras(false);
        const std::string head = kPort + std::string(family.name) + " sync";
        const std::string conflicts =
            "A conflict (both sides changed, or one deleted what the other changed) changes nothing for the entry; "
            "it is shown, again on every sync, and the sync ends with exit 4.\n";
        // The examples come last, as every task's do.
        if (family.archive) {
            line.sync->footer("Nothing is deleted from the PC side when the handset deletes a message, and a message deleted on "
                              "the PC side is not archived again. A draft made on the PC since the last sync is written to the "
                              "handset memory's drafts and paired, never archived back.\n" +
                              Examples({{head + " --mem all", "archive both memories' boxes in the PC table"},
                                        {head + " --mem me --with ~/sms",
                                         "the handset memory as one .eml file per message in ~/sms, the folder's new drafts written to it"}}));
            line.memoryOptions.push_back(Add(*line.sync, line, "--mem", line.memory, "ME, SM or ALL"));
        } else if (kinds) {
            line.sync->footer(conflicts + "What the handset cannot hold (a category outside its four, a repeat it cannot express) "
                                          "stays on the PC; what it did not keep of an item it took is told, exit 4.\n" +
                              Examples({{head + " --dry-run", "the plan of every kind: what would change on either side"},
                                        {head + " --kind todo --with ~/Calendar --prefer pc",
                                         "the to-do list and a calendar program's folder of .ics files, every conflict settled by the folder"}}));
            AddKindOption(*line.sync, family, line);
        } else {
            line.sync->footer(conflicts + Examples({{head + " --mem me --dry-run", "the plan: what would change on either side"},
                                                    {head + " --mem sm --prefer pc", "the SIM, every conflict settled by the PC table"}}));
            line.memoryOptions.push_back(Add(*line.sync, line, "--mem", line.memory, "ME or SM"));
        }
        // The folder of files each family keeps as its PC side in place of the PC table.
        line.withOptions.push_back(Add(*line.sync, line, "--with", line.with,
                                       family.archive ? "a folder of one .eml file per message as the PC side, in place of the PC table"
                                       : kinds        ? "a folder of one .ics file per item as the PC side, in place of the PC table"
                                                      : "a folder of one .vcf file per contact as the PC side, in place of the PC table"));
        // An archive sync settles no conflicts, so it has neither a plan to print nor a side to
        // prefer.
        if (!family.archive) {
            Flag(*line.sync, line, "--dry-run", line.dryRun, "print the plan and change nothing");
            line.preferOptions.push_back(Add(*line.sync, line, "--prefer", line.prefer, "handset or pc: the side that wins a conflict"));
            // A vector, so that --take can be repeated, one entry each time. Build splits each at
            // its "=" and checks the side.
            line.takeOptions.push_back(Add(*line.sync, line, "--take", line.take,
                                           "ENTRY=handset or ENTRY=pc: the side that wins the conflict of that entry, named as its conflict lines name it "
                                           "(again for more; before --prefer)"));
        }
        // A PC entry that belongs to no memory can arise only where the sync works on a memory; a
        // family of kinds and an archive have no use for the option.
        if (!kinds && !family.archive)
            line.newToOptions.push_back(Add(*line.sync, line, "--new-to", line.newTo, "me or sm: where a PC entry of no memory goes (default: me)"));
    }
    // These three tasks read and write table rows through the codec, so a family without one does
    // not get them.
    if (family.codec) {
        const std::string formats = FormatChoices(family, false), readable = FormatChoices(family, true);
        line.list = command->add_subcommand("list", "print a table: aligned on a terminal, JSON lines otherwise (no handset needed for the PC table)");
        line.list->fallthrough();
        line.list->allow_extras(false);
        line.list->footer(ListExamples(family));
        Add(*line.list, line, "--table", line.table, "mirror (default), mirror2 or pc");
        Flag(*line.list, line, "--json", line.json, "JSON lines even on a terminal");
        line.sortOptions.push_back(Add(*line.list, line, "--sort", line.sort,
                                       Listed(SortWords(family)) + " (default: by memory, then place, then index)"));
        // Forces the table at a width, for tests that have no terminal.
        line.widthOptions.push_back(line.list->add_option("--width", line.width)->group(""));
        line.import = command->add_subcommand("import", family.uids ? "add a file's records to the PC table, or update the entries their UIDs name (no handset needed)"
                                                                    : "add a file's records to the PC table (no handset needed)");
        line.import->fallthrough();
        line.import->allow_extras(false);
        line.import->footer(ImportExamples(family));
        line.import->add_option("file", line.input, "the file; - or none: standard input");
        // The help lists the formats that can be read, and the export's below all of them;
        // PickFormat makes the same distinction when it checks the word.
        line.formatOptions.push_back(Add(*line.import, line, "--format", line.format, readable));
        // Registered on the family's command too, so it can be written before the word import.
        // Build refuses it with any other task.
        if (family.uids)
            line.asNewOptions.push_back(Flag(*line.import, line, "--as-new", line.asNew,
                                             "add every record as a new entry (without it, one whose UID names an entry updates that entry)"));
        line.exportTask = command->add_subcommand("export", "write a table to a file (no handset needed for the PC table)");
        line.exportTask->fallthrough();
        line.exportTask->allow_extras(false);
        line.exportTask->footer(ExportExamples(family));
        line.exportTask->add_option("file", line.output, "the file; - or none: standard output");
        Add(*line.exportTask, line, "--table", line.table, "mirror (default), mirror2 or pc");
        line.formatOptions.push_back(Add(*line.exportTask, line, "--format", line.format, formats + " (default: by the file's extension, or jsonl)"));
        // These are not in the loop over the operations, so they are added by hand. CheckTaskWords
        // needs them to suggest a mistyped one and to list what the family does.
        for (const char* t : {"list", "import", "export"}) line.tasks.push_back(t);
    }
}

// A switch of the suite's form: "/OP:LOAD", "/mem:all", "/WND:1a2".
void ReadSwitch(const std::string& text, Request& r, const Family& family) {
    // A word without the slash is no switch. For a family that has no operations the reason is
    // told instead of the stray word, since no switch would help there.
    if (text.empty() || text[0] != '/') {
        if (family.operations.empty()) Fail("the " + std::string(family.name) + " agent has no operations yet");
        Fail("unexpected argument '" + text + "'");
    }
    const auto colon = text.find(':');
    // Without a colon, find gives npos and the whole word becomes the name. So "/OP" alone passes
    // the test of the names and gets the better message below, that it needs a word.
    const std::string name = Upper(text.substr(0, colon));
    if (name != "/WND" && name != "/OP" && name != "/MEM" && name != "/TSMS")
        Fail("unknown switch '" + text + "'; the switches are /OP:, /MEM:, /TSMS: and /WND:");
    if (colon == std::string::npos) Fail("switch '" + text + "' needs a word: " + name + ":WORD");
    // Raised to capitals because Lookup compares exactly and the library's words are searched in
    // that form; "/mem:all" thus means "/MEM:ALL".
    const std::string word = Upper(text.substr(colon + 1));
    // The request itself remembers what was given, so a second switch of the same name is refused,
    // even with the same word. The test has to come before the assignment, which would hide the
    // first.
    const auto twice = [&](bool given) {
        if (given) Fail("'" + name + ":' is given twice");
    };
    const auto words = [](const auto& table) {
        std::vector<std::string> out;
        for (const auto& w : table) out.push_back(w.text);
        return out;
    };
    if (name == "/OP") {
        twice(r.operation.has_value());
        // An unknown word leaves the operation empty, and the test below then fails before
        // anything uses it. The message suggests a near word or, without one, lists them all.
        r.operation = Lookup(kOperationWords, word);
        if (!r.operation) {
            const std::string near = DidYouMean(word, words(kOperationWords));
            Fail("unknown operation '" + word + "'" + (near.empty() ? "; /OP: takes " + Listed(words(kOperationWords)) : near));
        }
    } else if (name == "/MEM") {
        twice(r.memory.has_value());
        r.memory = Lookup(kMemoryWords, word);
        if (!r.memory) Fail("unknown memory '" + word + "'; /MEM: takes " + Listed(words(kMemoryWords)));
    } else if (name == "/TSMS") {
        twice(r.box.has_value());
        // The suite's window may pass a word that names no box: a LOAD then reads every box.
        r.box = Lookup(kBoxWords, word).value_or(SMSBOX_OTHER);
    } else {
        twice(r.window.has_value());
        // Sixteen hexadecimal digits fill 64 bits, so std::stoull cannot overflow. A leading 0x is
        // refused, because X is not a digit: "1a2" is accepted and gives 418.
        const bool hex = !word.empty() && word.size() <= 16 &&
                         std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
        if (!hex) Fail("'/WND:' needs a window handle in hexadecimal, not '" + word + "'");
        r.window = std::stoull(word, nullptr, 16);
    }
}

// A message given on the command line must travel in the send command's fields as it is.
void CheckMessage(const Options& o) {
    // Checked apart from the rest, because an empty number would otherwise look like a recipient
    // that was not given.
    for (const std::string& number : o.to)
        if (number.empty()) Fail("--to needs a number, not an empty word");
    CSmsItem item;
    // CheckOperation has already refused more than ten numbers; the bound here keeps the index
    // within the recipients whatever the caller did.
    for (std::size_t k = 0; k < o.to.size() && k < 10; ++k) item.m_strRecipient[k] = FromUtf8(o.to[k]);
    // The text is brought into the form it has on the wire before the test, so the check is made
    // on what would really be sent. A missing text counts as empty.
    item.m_strText = zdz::sms::TextForWire(FromUtf8(o.text.value_or("")));
    // Null means that every field can travel. With --index neither numbers nor a text are given,
    // and the item tested here is empty.
    const char* field = zdz::sms::UntravellableField(item);
    if (!field) return;
    // The item as a whole cannot travel; this looks for a number that is the cause, to name it as
    // it was typed. If none is, the text is, and the last message applies.
    for (const std::string& number : o.to)
        if (!zdz::IsDiallingNumber(std::wstring_view(FromUtf8(number))))
            Fail("--to '" + number + "' cannot be sent: a number holds only " + zdz::kDiallingCharacters);
    Fail("--text cannot be sent as it is: a quote before a comma, or at its end, would end the text early");
}

// The checks both forms share, made before anything is opened. friendly: the task was given
// as a word, so the problems are told in the options' words.
void CheckOperation(const Request& r, const Family& family, bool friendly) {
    // r.operation must be set; Build calls this only then. The checks run from the general to the
    // particular, and the first that fails is the one told.
    const std::string op = OperationWord(*r.operation);
    const FamilyOperation* entry = family.Find(*r.operation);
    if (!entry) {
        if (family.operations.empty()) Fail("the " + std::string(family.name) + " agent has no operations yet");
        Fail("the " + std::string(family.name) + " agent does not do " + op + "; it does " + OperationList(family));
    }
    if (entry->memories.empty() && r.memory) Fail(op + " takes no memory (/MEM:)");
    // An optional memory may be missing, but one that is given must still be among those the
    // operation works on.
    if (!entry->memories.empty() && (r.memory || !entry->memoryOptional)) {
        if (!r.memory) Fail(op + " needs a memory: " + (friendly ? "--mem " : "/MEM:") + Choices(entry->memories));
        if (std::find(entry->memories.begin(), entry->memories.end(), *r.memory) == entry->memories.end()) {
            // The PC table is a memory word, yet no handset operation reads or writes it, so it
            // gets a clearer message than the list of choices.
            if (*r.memory == TARGET_PC) Fail("the PC table (/MEM:PC) goes only with DELETE");
            Fail(op + " works on " + Choices(entry->memories) + ", not " + MemoryWord(*r.memory));
        }
    }
    const Options& o = r.options;
    if (*r.operation == OP_DELETE) {
        // The three tests leave one way through: an index without --all, or --all without an index
        // and on the PC table. An empty memory is unequal to TARGET_PC, so --all without a memory
        // is refused as well.
        if (o.index && o.all) Fail("--index and --all do not go together");
        if (o.all && r.memory != TARGET_PC) Fail("--all goes only with the PC table (--mem PC); DELETEALL empties a memory");
        if (!o.index && !o.all) Fail(r.memory == TARGET_PC ? "DELETE needs --index N or --all" : "DELETE needs --index N");
    } else if (entry->takesMessage) {
        if (o.all) Fail("--all goes only with DELETE");
        // After this and the three tests below there is either an index alone, or a text with at
        // least one number. Both missing is tested before one missing, so that the message names
        // everything that is needed.
        if (o.index && (!o.to.empty() || o.text)) Fail(op + " takes --index N or --to and --text, not both");
        if (!o.index && o.to.empty() && !o.text) Fail(op + " needs --to NUMBER and --text TEXT, or --index N");
        if (!o.index && !o.text) Fail(op + " needs --text TEXT beside --to");
        if (!o.index && o.to.empty()) Fail(op + " needs --to NUMBER beside --text");
        if (o.to.size() > 10) Fail("a message has at most ten destinations (--to)");
        CheckMessage(o);
    } else if (*r.operation == OP_MODIFY) {
        if (o.all) Fail("--all goes only with DELETE");
        if (!o.index) Fail("MODIFY needs --index N, the slot to write");
    } else if (o.index || o.all) {
        Fail(std::string(o.index ? "--index" : "--all") + " goes only with " + (family.Find(OP_MODIFY) ? "DELETE and MODIFY" : "DELETE"));
    }
    if (!entry->takesMessage && (!o.to.empty() || o.text)) Fail("--to and --text go only with SEND");
    if (r.box && !entry->takesBox) Fail(op + " takes no message box");
    // The handset deletes from its drafts and sent box only; the PC table needs no box.
    const bool deletes = *r.operation == OP_DELETE || *r.operation == OP_DELETEALL;
    if (entry->takesBox && deletes && r.memory != TARGET_PC) {
        if (r.box == SMSBOX_INBOX)
            Fail(op + " cannot delete received messages: the handset deletes from " +
                 (friendly ? "--box drafts or outbox" : "/TSMS:DRAFTS or /TSMS:OUTBOX"));
        if (!r.box || r.box == SMSBOX_OTHER)
            Fail(op + " needs a box: " + (friendly ? "--box drafts or outbox" : "/TSMS:DRAFTS or /TSMS:OUTBOX"));
    }
    // SMSBOX_OTHER comes from a /TSMS: word that names no box. It means every box to a LOAD and
    // nothing to any other operation; this also catches a DELETE on the PC table, which the block
    // above lets pass.
    if (r.box == SMSBOX_OTHER && *r.operation != OP_LOAD) Fail(op + " needs a box: /TSMS:DRAFTS or /TSMS:OUTBOX");
    // This and the two tests after it are for options registered on the family's command, which
    // the parser accepts beside any operation.
    if (o.skipDuplicates && !entry->skipDuplicates) Fail("--skip-duplicates goes only with WRITE");
    if (o.fullScan && !entry->fullScan) Fail("--full-scan goes only with LOAD");
    if (o.only && *r.operation != OP_WRITE) Fail("--only goes only with WRITE");
    // Build has already lowered the kind, so it is compared exactly with the family's words.
    if (!o.kind.empty()) {
        if (entry->kind == KindUse::None) Fail("--kind does not go with " + op);
        if (std::none_of(family.kinds.begin(), family.kinds.end(), [&o](const char* k) { return o.kind == k; }))
            Fail("unknown kind '" + o.kind + "'; the kinds are " + KindChoices(family) +
                 DidYouMean(o.kind, {family.kinds.begin(), family.kinds.end()}));
    } else if (entry->kind == KindUse::Required && !(r.memory == TARGET_PC && o.all)) {
        // Emptying the whole PC table touches every kind, so "delete --mem pc --all" is the one
        // case where a required kind may be left out.
        Fail(op + " needs --kind " + KindChoices(family));
    }
    // "-" is the value the request has when no file was given, so naming standard input explicitly
    // passes here for any operation.
    if (o.input != "-" && *r.operation != OP_MODIFY) Fail("an item file goes only with MODIFY");
}

// A word the parser could not place: a mistyped option or agent, or a stray argument.
// task: the task word given ("" for none).
[[noreturn]] void Unexpected(const std::string& word, const FamilyLine* line, const std::string& task = "") {
    // A "-" alone is the word for standard input or output and not an option, hence the test of
    // the size.
    if (word.size() > 1 && word[0] == '-') {
        // The value is cut off for the comparison, so "--mme=me" is compared as "--mme"; the
        // message below still shows the whole word.
        const std::string name = word.substr(0, word.find('='));
        std::vector<std::string> names(std::begin(kTopOptions), std::end(kTopOptions));
        if (line) names.insert(names.end(), line->optionNames.begin(), line->optionNames.end());
        // The name exists in this family but not where it was given: "--mem" after list is told as
        // not going with list, rather than as an unknown option.
        if (line && std::find(names.begin(), names.end(), name) != names.end())
            Fail(name + " does not go with " + line->family->name + (task.empty() ? " alone" : " " + task));
        // A family without UIDs never registers --as-new, so it is not among the names above and
        // would be called unknown. This tells the reason instead.
        if (line && !line->family->uids && name == "--as-new")
            Fail(std::string(line->family->name) + " carry no UID: an import adds every one, so it takes no --as-new");
        Fail("unknown option '" + word + "'" + DidYouMean(name, names));
    }
    Fail("unexpected argument '" + word + "'");
}

// Makes the Request from what the parser collected. task is the subcommand that was given, or null
// for the switch form and for start-up alone. Options common to all tasks are read first, then
// each group of tasks returns from its own block; CheckOperation is reached only by the operations
// at the end.
Request Build(const FamilyLine& line, CLI::App* task) {
    const Family& family = *line.family;
    Request r;
    r.family = &family;
    if (Given(line.indexOptions)) r.options.index = Number("--index", line.index, 0, 0xFFFF);
    r.options.all = line.all;
    r.options.skipDuplicates = line.skipDuplicates;
    r.options.fullScan = line.fullScan;
    r.options.to = line.to;
    // The request tells a missing text from an empty one, and CheckOperation asks for a text only
    // when none was given.
    if (Given(line.textOptions)) r.options.text = line.text;
    if (Given(line.kindOptions)) {
        r.options.kind = Lower(line.kind);
        if (r.options.kind.empty()) Fail("--kind needs a word: " + KindChoices(family));
    }
    // An empty file name leaves the request's default in place.
    if (Given(line.itemOptions) && !line.item.empty()) r.options.input = line.item;
    if (Given(line.onlyOptions)) r.options.only = IndexList(line.only);
    // Whether any option that belongs to an operation was given. The tasks that are no operations
    // refuse them together, since fallthrough lets the parser accept them there.
    const bool optionsGiven = r.options.index || r.options.all || r.options.skipDuplicates || r.options.fullScan || !r.options.to.empty() ||
                              r.options.text || !r.options.kind.empty() || Given(line.itemOptions) || r.options.only;
    // Stands before the blocks that return, so that every other task, and the lack of one, is
    // covered by one test.
    if (Given(line.asNewOptions) && (!task || task != line.import)) Fail("--as-new goes only with import");

    if (task && task == line.sync) {
        if (!line.switches.empty()) Unexpected(line.switches.front(), &line, "sync");
        r.task = Task::Sync;
        // Start-up as for a LOAD of the memory (both memories' counts are read), or of the kinds.
        r.operation = OP_LOAD;
        // A family of kinds takes --kind, which optionsGiven includes, so the same options are
        // listed again without it. Without a kind the request's field stays empty, which stands
        // for all of them.
        if (!family.kinds.empty()) {
            const bool others = r.options.index || r.options.all || r.options.skipDuplicates || r.options.fullScan ||
                                !r.options.to.empty() || r.options.text || Given(line.itemOptions) || r.options.only;
            if (others) Fail("sync takes --kind, --with, --dry-run, --prefer and --take");
            if (!r.options.kind.empty() &&
                std::none_of(family.kinds.begin(), family.kinds.end(), [&r](const char* k) { return r.options.kind == k; }))
                Fail("unknown kind '" + r.options.kind + "'; the kinds are " + KindChoices(family) +
                     DidYouMean(r.options.kind, {family.kinds.begin(), family.kinds.end()}));
        } else if (family.archive) {
            if (optionsGiven) Fail("sync takes --mem and --with");
            if (!Given(line.memoryOptions)) Fail("sync needs a memory: --mem ME, SM or ALL");
            // An unknown word gives an empty optional, which is unequal to each of the memories
            // below. It is therefore refused by the same test as PC, which is a known word but has
            // no place here.
            r.memory = Lookup(kMemoryWords, Upper(line.memory));
            if (r.memory != TARGET_ME && r.memory != TARGET_SM && r.memory != TARGET_ALL)
                Fail("sync works on ME, SM or ALL, not '" + line.memory + "'");
        } else {
            if (optionsGiven) Fail("sync takes --mem, --with, --dry-run, --prefer, --take and --new-to");
            if (!Given(line.memoryOptions)) Fail("sync needs a memory: --mem ME or SM");
            r.memory = Lookup(kMemoryWords, Upper(line.memory));
            if (r.memory != TARGET_ME && r.memory != TARGET_SM) Fail("sync works on ME or SM, not '" + line.memory + "'");
        }
        r.options.dryRun = line.dryRun;
        // An empty name is refused rather than passed over: leaving it out would quietly sync with
        // the PC table instead of the folder.
        if (Given(line.withOptions)) {
            if (line.with.empty()) Fail("--with needs a folder");
            r.options.with = line.with;
        }
        if (Given(line.preferOptions)) {
            r.options.prefer = Lower(line.prefer);
            if (r.options.prefer != "handset" && r.options.prefer != "pc")
                Fail("--prefer takes handset or pc, not '" + line.prefer + "'");
        }
        for (const std::string& choice : line.take) {
            // Split at the last "=", because the name of an entry may hold one: "a=b=pc" is the
            // entry "a=b" and the side "pc". Without any "=", both parts are empty and the choice
            // is refused.
            const std::size_t eq = choice.rfind('=');
            const std::string entry = eq == std::string::npos ? "" : choice.substr(0, eq);
            const std::string side = eq == std::string::npos ? "" : Lower(choice.substr(eq + 1));
            if (entry.empty() || (side != "handset" && side != "pc"))
                Fail("--take takes ENTRY=handset or ENTRY=pc, not '" + choice + "'");
            // Naming an entry twice with the same side does no harm; with both sides there is no
            // telling which was meant.
            if (r.options.take.count(entry) && r.options.take.at(entry) != side) Fail("--take names '" + entry + "' both ways");
            r.options.take[entry] = side;
        }
        if (Given(line.newToOptions)) {
            // As with --mem above, an unknown word gives an empty optional and fails the
            // comparison, so the value can be read afterwards.
            const auto to = Lookup(kMemoryWords, Upper(line.newTo));
            if (to != TARGET_ME && to != TARGET_SM) Fail("--new-to takes me or sm, not '" + line.newTo + "'");
            r.options.newTo = *to;
        }
        // Returns without CheckOperation: the LOAD set above only tells how to start up, and the
        // rules of a load given by a person do not apply.
        return r;
    }
    if (task && (task == line.list || task == line.import || task == line.exportTask)) {
        if (!line.switches.empty()) Unexpected(line.switches.front(), &line, task->get_name());
        if (optionsGiven) Fail("list, import and export take no --index, --all, --kind, --input or --skip-duplicates");
        if (task == line.list || task == line.exportTask) {
            r.task = task == line.list ? Task::List : Task::Export;
            const auto kind = Lookup(kTables, Lower(line.table));
            if (!kind) Fail("unknown table '" + line.table + "'; the tables are mirror, mirror2 and pc");
            r.table = *kind;
            r.json = line.json;
            // The width is read here for both list and export, though only list registers the
            // option.
            if (Given(line.widthOptions)) r.width = Number("--width", line.width, 20, 1000);
            if (Given(line.sortOptions)) {
                const auto words = SortWords(family);
                // The word must be a known one and also one this family has: "time" is found in
                // kSorts but refused where the rows have no time.
                const auto sort = Lookup(kSorts, Lower(line.sort));
                if (!sort || std::find(words.begin(), words.end(), Lower(line.sort)) == words.end())
                    Fail(std::string(family.name) + " list sorts by " + Listed(words) + ", not '" + line.sort + "'");
                r.sort = *sort;
            }
            if (task == line.exportTask) {
                // No file means standard output. The name is settled before PickFormat, which
                // finds no extension in "-" and so chooses jsonl when no format is given.
                r.output = line.output.empty() ? "-" : line.output;
                r.format = PickFormat(line, r.output, false);
            }
        } else {
            r.task = Task::Import;
            r.asNew = line.asNew;
            r.input = line.input.empty() ? "-" : line.input;
            r.format = PickFormat(line, r.input, true);
        }
        return r;
    }
    if (task) {
        if (!line.switches.empty()) {
            const std::string& first = line.switches.front();
            // A word and a switch might name different tasks, so they are not mixed. An empty word
            // has '\0' as its first character and goes on to Unexpected.
            if (first[0] == '/') Fail("give the task as a word (" + task->get_name() + ") or as switches (" + first + "), not both");
            Unexpected(first, &line, task->get_name());
        }
        // The tasks that are not operations have returned above, so the pointer is in the map.
        // Find succeeds as well, because the tasks were made from the family's own operations.
        r.operation = line.operations.at(task);
        const FamilyOperation& entry = *family.Find(*r.operation);
        // Only an unknown word is refused here. Whether the memory fits the operation is left to
        // CheckOperation, which tests the switch form too.
        if (Given(line.memoryOptions)) {
            r.memory = Lookup(kMemoryWords, Upper(line.memory));
            if (!r.memory) Fail("unknown memory '" + line.memory + "'; " + OperationWord(*r.operation) + " takes " + Choices(entry.memories));
        }
        if (Given(line.boxOptions)) {
            // Stricter than /TSMS:, where a word that names no box is let through as SMSBOX_OTHER:
            // a person who mistypes a box is told.
            r.box = Lookup(kBoxWords, Upper(line.boxWord));
            const bool deletes = *r.operation != OP_LOAD;
            if (!r.box) Fail("unknown message box '" + line.boxWord + "'; " + (deletes ? "the handset deletes from drafts or outbox" : "the boxes are inbox, drafts or outbox"));
        }
    } else {
        // The switches may come in any order, as each fills its own field. Options such as --index
        // have been taken by the parser and are already in the request.
        for (const std::string& s : line.switches) ReadSwitch(s, r, family);
        // A memory, a box or an option without an operation is more likely a forgotten word than a
        // wish for start-up alone. A window is not in the test: it may go with start-up.
        if (!r.operation && (r.memory || r.box || optionsGiven))
            Fail("give the operation: /OP:WORD (or a task word; see --help)");
    }
    // Without an operation there is nothing for CheckOperation to check, and it would read an
    // empty optional.
    r.task = r.operation ? Task::Operation : Task::Startup;
    if (r.operation) CheckOperation(r, family, task != nullptr);
    // The friendly form's PC table needs no handset; the switch form starts up as the suite's window expects.
    if (task && r.memory == TARGET_PC) r.task = Task::PcDelete;
    return r;
}

std::string UsageText(const std::string& problem) { return "zeduduza-agent: " + problem + " (try --help)\n"; }

// CLI11 starts its sentences with a capital: "The following argument was not expected: -x".
std::string ParserProblem(const CLI::ParseError& e) {
    // The first letter is lowered only when the second is a small one: "The following" becomes
    // "the following", while an option's name or a word in capitals stays as it is.
    std::string text = e.what();
    if (text.size() > 1 && std::islower(static_cast<unsigned char>(text[1])))
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// An option given without its value ("--mem" at the end of the line), in the option's words.
std::string MissingValue(const std::string& option, const FamilyLine* line) {
    // line is null when no family was parsed; the options whose values depend on the family test
    // it first, and fall to "a value" without it.
    std::string wanted;
    if (option == "--port") wanted = "the handset's device: --port /dev/ttyACM0";
    else if (option == "--data") wanted = "a directory: --data DIR";
    else if (option == "--baud") wanted = "a line speed: --baud 115200";
    else if (option == "--timeout-ms") wanted = "a number of milliseconds: --timeout-ms 2000";
    else if (option == "--index") wanted = "a number from 0 to 65535";
    else if (option == "--table") wanted = "a table: mirror, mirror2 or pc";
    else if (option == "--to") wanted = "a number";
    else if (option == "--text") wanted = "the message's text";
    else if (option == "--input") wanted = "a file";
    else if (option == "--prefer") wanted = "a side: handset or pc";
    else if (option == "--new-to") wanted = "a memory: me or sm";
    else if (option == "--box") wanted = "a box: inbox, drafts or outbox";
    else if (line && option == "--kind") wanted = "a kind: " + KindChoices(*line->family);
    else if (line && option == "--format") wanted = "a format: " + FormatChoices(*line->family, false);
    else if (line && option == "--sort") wanted = "a word: " + Listed(SortWords(*line->family));
    else if (line && option == "--mem") {
        // The memories depend on the task, so the one that was parsed decides. Sync is not in this
        // map and gets the general list below, as does a line without a task.
        for (const auto& [task, op] : line->operations)
            if (task->parsed()) wanted = "a memory: " + Choices(line->family->Find(op)->memories);
        if (wanted.empty()) wanted = "a memory: ME, SM, ALL or PC";
    } else wanted = "a value";
    return option + " needs " + wanted;
}

// A word where a task belongs that is no task of this family: "phonebook modify", "phonebook lod".
void CheckTaskWords(const FamilyLine& line, bool taskGiven) {
    // Words with a slash are left to ReadSwitch. The rest are sorted into three cases: an
    // operation this family does not do, a mistyped option and a mistyped task.
    for (const std::string& word : line.switches) {
        if (word.empty() || word[0] == '/') continue;
        const auto op = Lookup(kOperationWords, Upper(word));
        const Family& family = *line.family;
        if (family.operations.empty()) Fail("the " + std::string(family.name) + " agent has no operations yet");
        // "modify" for a family without it is a known word, not a slip, so this comes before the
        // suggestions; otherwise a near but different task might be offered.
        if (op && !family.Find(*op))
            Fail("the " + std::string(family.name) + " agent does not do " + OperationWord(*op) + "; it does " + OperationList(family));
        if (taskGiven) continue;  // a stray word after the task: Build says so
        if (word[0] == '-') Unexpected(word, &line);
        // The distance ignores letter case, so "LOAD" typed as a task comes out at 0 from "load",
        // and "lod" at 1.
        const std::string near = DidYouMean(word, line.tasks);
        Fail("unknown task '" + word + "'" + (near.empty() ? "; the " + std::string(family.name) + " agent does " + Listed(line.tasks, " and ") : near));
    }
}

const char* const kFooter = R"(
The suite's window passes the same operations as switches, handed to the library as they are:
  zeduduza-agent phonebook /OP:LOAD /MEM:ALL   is   zeduduza-agent phonebook load --mem all
  /OP: LOAD, DELETE, DELETEALL, WRITE, MODIFY, SEND or MOVE; /MEM: ME, SM, ALL or PC;
  /WND:HEX (the window that receives progress), /TSMS: INBOX, DRAFTS or OUTBOX.
Without an operation the agent only switches the handset into PC-sync mode.
list, import, export and delete --mem pc on the PC table need no handset.
)";

}  // namespace

const char* OperationWord(EOperationType op) { return Text(kOperationWords, op); }
const char* MemoryWord(ETargetType target) { return Text(kMemoryWords, target); }

settings::Link Request::LinkGiven() const {
    settings::Link link;
    // An empty port counts as not given and is left unset in the link, so that it does not hide a
    // setting from elsewhere.
    if (!port.empty()) link.port = port;
    link.baud = baud;
    link.timeoutMs = timeoutMs;
    return link;
}

// Writes the request in the suite's switch form, with a space between the parts and nothing for a
// part that was not given. A load of all memories gives "/OP:LOAD /MEM:ALL", and a request with
// none of the four an empty text.
std::string Request::SwitchLine() const {
    std::string line;
    const auto add = [&line](const std::string& part) {
        if (!line.empty()) line += ' ';
        line += part;
    };
    if (window) {
        // Room for "/WND:" with 5 characters, 16 hexadecimal digits and the closing zero, 22 in
        // all. The cast makes the argument match %llX whatever type the window has.
        char text[24];
        std::snprintf(text, sizeof text, "/WND:%llX", static_cast<unsigned long long>(*window));
        add(text);
    }
    // "/MEM:" at the very start is not honoured by the library: the operation comes first.
    if (operation) add(std::string("/OP:") + OperationWord(*operation));
    if (memory) add(std::string("/MEM:") + MemoryWord(*memory));
    // SMSBOX_OTHER stands for every box here, as CheckOperation lets it through for a LOAD alone,
    // and is written as ALL.
    if (box) add(std::string("/TSMS:") + (*box == SMSBOX_OTHER ? "ALL" : Text(kBoxWords, *box)));
    return line;
}

namespace {

// The family a command line names, when it names one alone and no other word the grammar's top
// holds (another family, backup, restore, serve, help, the version): then that family's grammar
// alone can parse it.
const Family* OnlyFamily(int argc, const char* const* argv) {
    // A quick look at the words, without telling options from their values: a directory that has a
    // family's name counts as naming it. The result is therefore only a first try, which
    // ParseCommandLine checks after parsing.
    const Family* named = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "backup" || word == "restore" || word == "serve" || word == "-h" || word == "--help" || word == "--version")
            return nullptr;
        for (const Family* f : Families()) {
            if (word != f->name) continue;
            // A second family, or the same name twice, makes the guess doubtful and leaves the
            // line to the whole grammar.
            if (named) return nullptr;
            named = f;
        }
    }
    return named;
}

// The command line read with every family's grammar, or with only's alone.
Parsed ParseWith(int argc, const char* const* argv, const Family* only) {
    Parsed parsed;
    CLI::App app{"Switches a Tarlo handset into PC-sync mode and runs one operation on it; lists and imports the tables.",
                 "zeduduza-agent"};
    app.set_version_flag("--version", std::string("zeduduza-agent ") + kAgentVersion);
    // Text even for the numbers, so that takeLink can check them and word the errors.
    std::string port, data, baud, timeoutMs;
    app.add_option("--port", port, "the handset's serial device (instead of ZEDUDUZA_PORT)")->type_name("DEVICE");
    app.add_option("--data", data, "the data directory (sets ZEDUDUZA_DATA)")->type_name("DIR");
    CLI::Option* baudOption =
        app.add_option("--baud", baud, "the line speed: 9600 to 921600 (instead of ZEDUDUZA_BAUD; default 115200)")->type_name("BPS");
    CLI::Option* timeoutOption =
        app.add_option("--timeout-ms", timeoutMs, "the most one reply may take, 1 to 600000 (instead of ZEDUDUZA_TIMEOUT_MS)")->type_name("MS");
    // The link's settings, the same after any task.
    const auto takeLink = [&](Request& r) {
        r.port = port;
        r.data = data;
        // Asks whether the option was given, not whether the text is empty, so that "--baud" with
        // an empty value is refused instead of ignored.
        if (baudOption->count()) {
            // Seven digits fit a long, so std::stol cannot overflow; and it is called only when
            // the digits have been checked.
            const bool digits = !baud.empty() && baud.size() <= 7 && baud.find_first_not_of("0123456789") == std::string::npos;
            if (!digits || !settings::IsLineSpeed(std::stol(baud)))
                Fail("--baud takes a line speed: 9600, 19200, 38400, 57600, 115200, 230400, 460800 or 921600, not '" + baud + "'");
            r.baud = std::stol(baud);
        }
        if (timeoutOption->count()) r.timeoutMs = Number("--timeout-ms", timeoutMs, 1, 600000);
    };
    // Made at its full size at once, because AddFamily hands the addresses of its fields to the
    // parser. A vector that grew afterwards would move them, and the parser would write to freed
    // memory.
    std::vector<FamilyLine> lines(Families().size());
    // Keeps the positions of Families() even when one family alone is built; the other lines stay
    // empty, with a null command.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!only || Families()[i] == only) AddFamily(app, *Families()[i], lines[i]);
    std::string backupDir, restoreDir;
    CLI::App* backup = app.add_subcommand("backup", "load every family from the handset and write them to DIR: contacts.vcf, organiser.ics, messages.jsonl, manifest.json");
    backup->add_option("dir", backupDir, "the directory (created when missing)")->type_name("DIR");
    backup->allow_extras(false);
    backup->fallthrough();
    backup->footer(Examples({{std::string(kPort) + "backup tarlo-backup", "every family into tarlo-backup/"},
                             {std::string(kPort) + "--data /tmp/other backup tarlo-backup", "the same, with the tables of another data directory"}}));
    CLI::App* restore = app.add_subcommand("restore", "import a backup DIR into the PC tables and write to the handset what it does not hold");
    restore->add_option("dir", restoreDir, "the directory a backup wrote")->type_name("DIR");
    restore->allow_extras(false);
    restore->fallthrough();
    restore->footer(Examples({{std::string(kPort) + "restore tarlo-backup", "what the handset does not hold goes back to it"},
                              {std::string(kPort) + "--data /tmp/other restore tarlo-backup", "the same, with the tables of another data directory"}}));
    bool openPage = false;
    std::string listen = "127.0.0.1:8765";
    CLI::App* serve = app.add_subcommand("serve", "serve a local page of the tables, with LOAD and its progress, until Ctrl-C; prints its address with the access token");
    serve->add_option("--listen", listen, "the address to listen on, HOST:PORT (default 127.0.0.1:8765; port 0: any free one)")->type_name("HOST:PORT");
    serve->add_flag("--open", openPage, "show the page in the desktop's browser (xdg-open)");
    std::string serveWith;
    serve->add_option("--with", serveWith, "the folder of files that is the PC side of the page's syncs, as sync's --with")->type_name("DIR");
    serve->allow_extras(false);
    serve->fallthrough();
    serve->footer(Examples({{std::string(kPort) + "serve", "the page at http://127.0.0.1:8765/?token=..."},
                            {std::string(kPort) + "serve --listen 127.0.0.1:0 --open", "on any free port, shown in the browser"}}));
    // The examples come last, as every task's do.
    app.footer(std::string(kFooter) + kExitStatus + "\n\nbackup DIR and restore DIR take every family: zeduduza-agent --port DEVICE backup DIR.\n"
               "serve puts the tables and LOAD on a page in the browser: zeduduza-agent --port DEVICE serve.\n" +
               Examples({{std::string(kPort) + "phonebook load --mem all", "both memories of the phonebook into the mirror"},
                         {"zeduduza-agent phonebook list --table pc --sort name", "the PC's contacts, by name (no handset needed)"}}));
    app.allow_extras();  // after the families, which must not inherit it: extras end up here

    const FamilyLine* line = nullptr;
    // Finds the line of the family that was parsed. It is a function because the handler of a
    // missing value needs it too, and there the parser has thrown before line was set.
    const auto parsedLine = [&]() -> const FamilyLine* {
        for (const auto& l : lines)
            if (l.command && l.command->parsed()) return &l;
        return nullptr;
    };
    try {
        app.parse(argc, argv);
        line = parsedLine();
        const auto extras = app.remaining();
        if (!line && (backup->parsed() || restore->parsed())) {
            const char* task = backup->parsed() ? "backup" : "restore";
            if (!extras.empty()) Unexpected(extras.front(), nullptr);
            parsed.request.task = backup->parsed() ? Task::Backup : Task::Restore;
            // Both tasks hand their directory over in the same field; the task tells whether it is
            // written or read. The grammar does not require it, so a missing one is caught here
            // with an example of the right form.
            parsed.request.input = backup->parsed() ? backupDir : restoreDir;
            if (parsed.request.input.empty()) Fail(std::string(task) + " needs its directory: " + task + " DIR");
            takeLink(parsed.request);
            return parsed;
        }
        if (!line && serve->parsed()) {
            if (!extras.empty()) Unexpected(extras.front(), nullptr);
            parsed.request.task = Task::Serve;
            // Called for its check alone: the request keeps the address as it was typed, and why
            // carries the reason when it cannot be read.
            if (std::string why; !serve::ParseListen(listen, why)) Fail(why);
            parsed.request.listen = listen;
            parsed.request.open = openPage;
            if (serve->count("--with") && serveWith.empty()) Fail("--with needs a folder");
            parsed.request.options.with = serveWith;
            takeLink(parsed.request);
            return parsed;
        }
        if (!line) {
            std::vector<std::string> agents;
            for (const Family* f : Families()) agents.push_back(f->name);
            if (!extras.empty()) {
                const std::string& word = extras.front();
                // A mistyped option is told as such; any other word is taken for the name of a
                // family.
                if (word.size() > 1 && word[0] == '-') Unexpected(word, nullptr);
                std::vector<std::string> commands = agents;
                // A slip in backup, restore or serve is suggested too, but the list shown when
                // nothing is near names the families alone, as the message says.
                commands.insert(commands.end(), {"backup", "restore", "serve"});
                const std::string near = DidYouMean(word, commands);
                Fail("unknown family '" + word + "'" + (near.empty() ? "; the families are " + Listed(agents) : near));
            }
            Fail("name the agent: " + Listed(agents));
        }
        const auto tasks = line->command->get_subcommands();
        // Comes before the test of the extras, because a mistyped task leaves its options unplaced
        // as well. For "phonebook lod --mem me" the cause is told, "did you mean load?", and not
        // that --mem has no place.
        CheckTaskWords(*line, !tasks.empty());
        if (!extras.empty()) Unexpected(extras.front(), line, tasks.empty() ? "" : tasks.front()->get_name());
        parsed.request = Build(*line, tasks.empty() ? nullptr : tasks.front());
        // Has to follow Build, whose result replaces the whole request: the port and the speed
        // would be lost if they were set earlier.
        takeLink(parsed.request);
    } catch (const CLI::CallForHelp&) {
        // Help and version arrive as exceptions that derive from ParseError, so their handlers
        // must stand before the general one, which would turn them into errors with exit code 2.
        parsed.exitCode = 0;
        parsed.text = app.help();  // the help of the subcommand asked about
    } catch (const CLI::CallForVersion& e) {
        parsed.exitCode = 0;
        parsed.text = std::string(e.what()) + "\n";
    } catch (const CLI::ArgumentMismatch& e) {
        parsed.exitCode = 2;
        const std::string what = e.what();
        const auto colon = what.find(':');
        // CLI11 begins this message with the option's name and a colon, as in "--mem: ...". The
        // name is cut out to tell what value it wants; a message in another form is passed on in
        // the parser's words.
        parsed.text = UsageText(colon != std::string::npos && what.rfind("--", 0) == 0 ? MissingValue(what.substr(0, colon), parsedLine())
                                                                                       : ParserProblem(e));
    } catch (const CLI::ParseError& e) {
        parsed.exitCode = 2;
        parsed.text = UsageText(ParserProblem(e));
    } catch (const UsageError& e) {
        parsed.exitCode = 2;
        parsed.text = UsageText(e.text);
    }
    // After success the exit code is left as Parsed sets it; a request that is to be run is known
    // by its being below zero.
    return parsed;
}

}  // namespace

Parsed ParseCommandLine(int argc, const char* const* argv) {
    // Most runs name one family: its grammar alone is built first (every family's costs more
    // than the rest of a short task's start-up). A run that does not parse so is read again
    // with the whole grammar, which decides it and words its errors.
    if (const Family* only = OnlyFamily(argc, argv)) {
        Parsed parsed = ParseWith(argc, argv, only);
        // Accepted only when nothing is to be printed and the request is for the family that was
        // guessed. Help, the version and every error are thus worded with the whole grammar, at
        // the cost of a second parse, which changes nothing outside the result.
        if (parsed.exitCode < 0 && parsed.request.family == only) return parsed;
    }
    return ParseWith(argc, argv, nullptr);
}

}  // namespace agent
