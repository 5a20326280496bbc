#include "morrowgate/CommandLine.h"

#include <getopt.h>

#include "morrowgate/ShownText.h"

namespace morrowgate {
namespace {

// Long options report ids above any character, so that getopt's optopt tells them from short
// options.
constexpr int kLongIdBase = 0x100;

const OptionEntry* entryWithShortName(const std::vector<OptionEntry>& entries, int c) {
    for (const OptionEntry& entry : entries) {
        if (entry.shortName != 0 && entry.shortName == c) return &entry;
    }
    return nullptr;
}

const OptionEntry* entryOf(const std::vector<OptionEntry>& entries, int reported) {
    if (reported >= kLongIdBase) {
        const size_t index = static_cast<size_t>(reported - kLongIdBase);
        return index < entries.size() ? &entries[index] : nullptr;
    }
    return entryWithShortName(entries, reported);
}

std::string longName(const OptionEntry& entry) {
    return std::string("--") + entry.name;
}

// getopt says only "unknown" for a long option that matches none or several; tell them apart.
std::string unknownLongOption(const std::vector<OptionEntry>& entries,
                              const std::string& argument) {
    const std::string given = argument.substr(0, argument.find('='));
    const std::string prefix = given.substr(2);
    std::string candidates;
    size_t count = 0;
    for (const OptionEntry& entry : entries) {
        if (std::string(entry.name).compare(0, prefix.size(), prefix) == 0) {
            candidates += (count++ == 0 ? "" : ", ") + longName(entry);
        }
    }
    if (count > 1 && !prefix.empty()) {
        return "option " + shownArgument(given) + " is ambiguous: " + candidates;
    }
    return "unknown option " + shownArgument(given);
}

}  // namespace

bool parseCommandLine(int argc, const char* const* argv, const std::vector<OptionEntry>& entries,
                      CommandLine* commandLine, std::string* error) {
    std::string shortOptions = ":";  // ':' first: a missing value is told from an unknown option
    std::vector<option> longOptions;
    for (size_t i = 0; i < entries.size(); ++i) {
        const OptionEntry& entry = entries[i];
        if (entry.shortName != 0) {
            shortOptions += entry.shortName;
            if (entry.takesValue) shortOptions += ':';
        }
        longOptions.push_back({entry.name, entry.takesValue ? required_argument : no_argument,
                               nullptr, kLongIdBase + static_cast<int>(i)});
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});

    // getopt permutes the array it is given; the caller's stays as it was.
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(const_cast<char*>(argv[i]));
    arguments.push_back(nullptr);

    CommandLine parsed;
    opterr = 0;
    optind = 0;  // a full restart, in glibc and bionic alike
    while (true) {
        const int c = getopt_long(argc, arguments.data(), shortOptions.c_str(), longOptions.data(),
                                  nullptr);
        if (c == -1) break;
        const char* current = arguments[optind - 1];
        if (c == ':' || c == '?') {
            const OptionEntry* entry = entryOf(entries, optopt);
            const bool longForm = std::string(current).compare(0, 2, "--") == 0;
            if (entry == nullptr) {
                *error = longForm ? unknownLongOption(entries, current)
                                  : "unknown option " + shownArgument(std::string("-") +
                                                                      static_cast<char>(optopt));
            } else if (entry->takesValue) {
                *error = (longForm ? longName(*entry) : "-" + std::string(1, entry->shortName)) +
                         " needs a value";
            } else {
                // glibc reports this as '?', bionic as ':'.
                *error = longName(*entry) + " takes no value";
            }
            return false;
        }
        const OptionEntry* entry = entryOf(entries, c);
        if (entry == nullptr) {
            *error = "unknown option " + shownArgument(current);
            return false;
        }
        // A value given apart is the element after the option's.
        const bool valueApart = optarg != nullptr && optind >= 2 && optarg == arguments[optind - 1];
        const std::string element = valueApart ? arguments[optind - 2] : current;
        const std::string given = element.compare(0, 2, "--") == 0
                                          ? element.substr(0, element.find('='))
                                          : "-" + std::string(1, static_cast<char>(c));
        parsed.options.push_back({entry->id, longName(*entry),
                                  entry->takesValue && optarg != nullptr ? optarg : "", given});
    }
    for (int i = optind; i < argc; ++i) parsed.operands.push_back(arguments[i]);
    *commandLine = std::move(parsed);
    return true;
}

std::string unexpectedArgument(const std::string& argument) {
    return "unexpected argument " + shownArgument(argument);
}

std::string shownArgument(const std::string& argument) {
    return quotedText(argument, NonAscii::Keep, kShownArgumentBytes);
}

}  // namespace morrowgate
