#include "DemoOptions.h"

#include "CommandLine.h"

#include <stdlib.h>

namespace morrowgate::demo {

const char kDemoUsage[] =
        "Usage: morrowgate_demo [-v] [--uid N[,N...]]... [--table FILE]\n"
        "\n"
        "Runs libMorrowgate_listener on the host stand-ins: registers the sample client-app-info\n"
        "service, starts a UIDLookupListener on the host secure channel, plays the secure world\n"
        "sending requests, and prints what each request was answered. Every answer is checked\n"
        "against the UUID the library derives for the name the listener must hash.\n"
        "\n"
        "  -v, --verbose   also show the library's log lines, as logcat shows them\n"
        "  --uid N[,N...]  look up these uids (0 to 4294967295), in order; repeatable. Without\n"
        "                  it: uids 0 and 1000, every uid of the table, an application uid the\n"
        "                  table lacks, uid 20000, and a command the listener does not serve\n"
        "  --table FILE    the service's table, one app per line:\n"
        "                    <uid> <digest hex or -> <package>[,<package>...]\n"
        "                  ('#' starts a comment); without it a built-in table of three apps\n"
        "  -h, --help      print this help\n"
        "\n"
        "Exit status: 0 when every request was answered as expected, 1 when one was not or the\n"
        "system could not be set up, 2 for bad arguments or an unreadable table.\n";

namespace {

bool parseUid(const std::string& text, uint32_t* uid) {
    if (text.empty() || text.size() > 10) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    const unsigned long long value = strtoull(text.c_str(), nullptr, 10);
    if (value > UINT32_MAX) return false;
    *uid = static_cast<uint32_t>(value);
    return true;
}

bool parseUidList(const std::string& list, std::vector<uint32_t>* uids, std::string* error) {
    size_t begin = 0;
    while (true) {
        const size_t comma = list.find(',', begin);
        const std::string item = list.substr(begin, comma - begin);
        uint32_t uid;
        if (!parseUid(item, &uid)) {
            *error = "--uid: \"" + item + "\" is not a uid (a decimal number, 0 to 4294967295)";
            return false;
        }
        uids->push_back(uid);
        if (comma == std::string::npos) return true;
        begin = comma + 1;
    }
}

}  // namespace

bool parseDemoOptions(int argc, const char* const* argv, DemoOptions* options, std::string* error) {
    DemoOptions parsed;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            parsed.help = true;
            *options = parsed;
            return true;
        }
        if (argument == "-v" || argument == "--verbose") {
            parsed.verbose = true;
            continue;
        }
        const std::string name = tools::optionName(argument);
        if (name != "--uid" && name != "--table") {
            *error = tools::unknownArgument(argument);
            return false;
        }
        std::string value;
        if (!tools::optionValue(argc, argv, &i, &value, error)) return false;
        if (name == "--uid") {
            if (!parseUidList(value, &parsed.uids, error)) return false;
        } else if (!parsed.tablePath.empty()) {
            *error = "--table given twice";
            return false;
        } else if (value.empty()) {
            *error = "--table needs a file name";
            return false;
        } else {
            parsed.tablePath = value;
        }
    }
    *options = parsed;
    return true;
}

}  // namespace morrowgate::demo
