/*
 * Keeps a table of system uid names and resolves a name to its uid. The included list is filtered
 * through uidKind on the first call of systemUidNames, and later calls share that result.
 * systemUidOfName searches it for an exact match first, then once more in lower case, only to word
 * a better refusal.
 */
#include "SystemUidNames.h"

#include "Wording.h"
#include "morrowgate/Identity.h"

namespace morrowgate::tools {
namespace {

// Every AID_ name of the header with its value, system uid or not.
constexpr SystemUidName kAndroidIds[] = {
#include "AndroidIds.inc"
};

// Changes A to Z only, whatever the locale; other bytes, UTF-8 included, pass through unchanged.
std::string lowerAscii(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

}  // namespace

const std::vector<SystemUidName>& systemUidNames() {
    // A function-local static is built once, even with concurrent first calls, so the returned
    // reference stays valid between calls.
    static const std::vector<SystemUidName> kNames = [] {
        std::vector<SystemUidName> names;
        for (const SystemUidName& id : kAndroidIds) {
            if (identity::uidKind(id.uid) == identity::UidKind::System) names.push_back(id);
        }
        return names;
    }();
    return kNames;
}

bool systemUidOfName(const std::string& name, uint32_t* uid, std::string* reason) {
    for (const SystemUidName& id : systemUidNames()) {
        if (name == id.name) {
            *uid = id.uid;
            return true;
        }
    }
    // Only the input is lowered, so "System" finds an entry "system" and is still refused, with
    // that entry's uid and spelling in the reason.
    const std::string lower = lowerAscii(name);
    for (const SystemUidName& id : systemUidNames()) {
        if (lower == id.name) {
            *reason = std::string("is not a uid name: names are case-sensitive, and uid ") +
                      std::to_string(id.uid) + " is " + quoted(id.name);
            return false;
        }
    }
    *reason = "is neither a number nor the name of a fixed system uid (--list-uids lists them)";
    return false;
}

}  // namespace morrowgate::tools
