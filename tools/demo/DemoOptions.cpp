#include "DemoOptions.h"

#include <stdint.h>

#include "morrowgate/CommandLine.h"
#include "morrowgate/Number.h"

namespace morrowgate::demo {

const char kDemoUsage[] = R"(Usage: morrowgate_demo [-v] [--uid N[,N...]]... [--table FILE]
       morrowgate_demo --help | --version

Runs libMorrowgate_listener on the host stand-ins: registers the sample
client-app-info service, starts a UIDLookupListener on the host secure channel,
plays the secure world sending requests, and prints what each request was
answered. Every answer is checked against the UUID the library derives for the
name the listener must hash.

  -v, --verbose   also show the library's log lines, as logcat shows them
  --uid N[,N...]  look up these uids (0 to 4294967295), in order; repeatable,
                  no blanks in a list. Without it: uids 0 and 1000, every uid
                  of the table, an application uid the table lacks, uid 20000,
                  and a command the listener does not serve
  --table FILE    the service's table ('-' for standard input), one app a line:
                    <uid> <digest hex or -> <package>[,<package>...]
                  ('#' starts a comment); without it a built-in table of three
                  apps
  -h, --help      print this help
  --version       print the versions of the demo and the library, and the
                  namespace

Exit status:
  0  every request was answered as expected
  1  one was not, the system could not be set up, or the output could not be
     written
  2  bad arguments or an unreadable table
)";

namespace {

// These ids tie the rows of kOptions to the switch in parseDemoOptions; a new option needs an id,
// a row, a case and a line in the usage text.
enum Option { kVerbose, kUid, kTable, kHelp, kVersion };

// clang-format off
const std::vector<OptionEntry> kOptions = {
        {"verbose", 'v', false, kVerbose},
        {"uid", 0, true, kUid},
        {"table", 0, true, kTable},
        {"help", 'h', false, kHelp},
        {"version", 0, false, kVersion},
};
// clang-format on

// Any 32-bit uid: the demo sends what it is given, and the listener refuses what it must.
bool parseUid(const std::string& text, uint32_t* uid) {
    uint64_t value = 0;
    if (readNumber(text, NumberBase::Decimal, UINT32_MAX, &value) != NumberRead::Read) {
        return false;
    }
    *uid = static_cast<uint32_t>(value);
    return true;
}

// Tests only the characters, not the list's form: "," and "5,,6" pass. It serves to choose a hint,
// while parseUidList does the real check.
bool isUidList(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789,") == std::string::npos;
}

std::string withoutBlanks(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != ' ' && c != '\t') out += c;
    }
    return out;
}

// A list the shell split at a blank after a comma ("--uid 5, 6") arrives as "5," and an
// operand "6"; one that was quoted with the blank ("--uid '5, 6'") holds it.
bool parseUidList(const std::string& list, const std::vector<std::string>& operands,
                  std::vector<uint32_t>* uids, std::string* error) {
    if (list.find_first_of(" \t") != std::string::npos) {
        *error = "--uid: \"" + list + "\" holds a blank; write the list without blanks: --uid " +
                 withoutBlanks(list);
        return false;
    }
    // Comes before the items are parsed, since "5," would otherwise fail on its empty last item
    // with a message that does not mention the blank.
    if (!list.empty() && list.back() == ',' && !operands.empty() && isUidList(operands.front())) {
        *error = "--uid: \"" + list + "\" ends with a comma and \"" + operands.front() +
                 "\" stands apart: the blank after the comma ends the list; write --uid " + list +
                 operands.front();
        return false;
    }
    size_t begin = 0;
    while (true) {
        const size_t comma = list.find(',', begin);
        // For "5,6" the first round takes one character from 0 and the second starts at 2. With no
        // comma left the count is huge and substr clips it to the end, giving "6". An empty list,
        // or a stray comma as in "5,,6", yields an empty item that parseUid refuses.
        const std::string item = list.substr(begin, comma - begin);
        uint32_t uid;
        if (!parseUid(item, &uid)) {
            *error = "--uid: \"" + item + "\" is not a uid (a decimal number, 0 to 4294967295)";
            return false;
        }
        // Items before a bad one are already stored when the parse fails; the caller then drops
        // its whole working copy.
        uids->push_back(uid);
        if (comma == std::string::npos) return true;
        begin = comma + 1;
    }
}

}  // namespace

bool parseDemoOptions(int argc, const char* const* argv, DemoOptions* options, std::string* error) {
    CommandLine line;
    if (!parseCommandLine(argc, argv, kOptions, &line, error)) return false;
    DemoOptions parsed;
    // --help and --version answer whatever else is given, as long as it parses.
    for (const ParsedOption& option : line.options) {
        parsed.help = parsed.help || option.id == kHelp;
        parsed.version = parsed.version || option.id == kVersion;
    }
    // Returns before any value or operand is checked, so "--help --uid x" succeeds and shows the
    // help.
    if (parsed.help || parsed.version) {
        *options = parsed;
        return true;
    }
    std::string lastUidList;
    for (const ParsedOption& option : line.options) {
        switch (option.id) {
            case kHelp:
            case kVersion:
                break;
            case kVerbose:
                parsed.verbose = true;
                break;
            case kUid:
                // Each --uid appends to the same vector, so order and duplicates are kept across
                // repeated options.
                if (!parseUidList(option.value, line.operands, &parsed.uids, error)) return false;
                lastUidList = option.value;
                break;
            case kTable:
                // An empty path stands for "not given", which is why an empty value is refused
                // below: after "--table=" a second --table would go unnoticed.
                if (!parsed.tablePath.empty()) {
                    *error = "--table given twice";
                    return false;
                }
                if (option.value.empty()) {
                    *error = "--table needs a file name ('-' for standard input)";
                    return false;
                }
                parsed.tablePath = option.value;
                break;
        }
    }
    // Checked after the options so that parseUidList can first explain an operand that was split
    // from its list.
    if (!line.operands.empty()) {
        const std::string& stray = line.operands.front();
        *error = unexpectedArgument(stray);
        // For "--uid 5 ,6" the stray ",6" is joined to the last list and the message suggests
        // "5,6". A lone "," gets no hint, because joining it would give "5,", which is no valid
        // list.
        if (!lastUidList.empty() && stray.size() > 1 && stray[0] == ',' && isUidList(stray)) {
            *error += ": the blank before the comma ends the --uid list; write --uid " +
                      lastUidList + stray;
        }
        return false;
    }
    *options = parsed;
    return true;
}

}  // namespace morrowgate::demo
