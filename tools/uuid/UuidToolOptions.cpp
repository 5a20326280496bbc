#include "UuidToolOptions.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <utility>

#include "DigestText.h"
#include "SystemUidNames.h"
#include "Wording.h"
#include "morrowgate/CommandLine.h"
#include "morrowgate/Number.h"
#include "morrowgate/TableText.h"
#include "morrowgate/UuidUtils.h"

namespace morrowgate::tools {
namespace {

// These ids link an entry of the option list to the code that asks for it; their numeric values
// carry no meaning of their own.
enum Option {
    kUid,
    kPackage,
    kCertDigest,
    kCert,
    kTable,
    kNamespace,
    kJson,
    kFormat,
    kCType,
    kCName,
    kListUids,
    kHelp,
    kVersion,
};

// Each entry holds the long name, the one-letter form or 0 for none, whether a value follows, and
// the id. A new option needs an entry here, an id above, and a paragraph in the usage text.
const std::vector<OptionEntry> kOptions = {
        {"uid", 0, true, kUid},
        {"package", 0, true, kPackage},
        {"cert-digest", 0, true, kCertDigest},
        {"cert", 0, true, kCert},
        {"table", 0, true, kTable},
        {"namespace", 0, true, kNamespace},
        {"json", 0, false, kJson},
        {"format", 0, true, kFormat},
        {"c-type", 0, true, kCType},
        {"c-name", 0, true, kCName},
        {"list-uids", 0, false, kListUids},
        {"help", 'h', false, kHelp},
        {"version", 0, false, kVersion},
};

std::string number(size_t value) {
    return std::to_string(value);
}

std::string systemRange() {
    return "0 to " + number(identity::kLastSystemUid);
}

// The refused range starts right after the application range, hence the minus one: with 20000 as
// the first refused uid, the text ends in 19999.
std::string applicationRange() {
    return number(kFirstApplicationUid) + "-" + number(kFirstRefusedUid - 1);
}

std::string packageLengthRange() {
    return number(identity::kMinPackageStringLength) + " to " +
           number(identity::kMaxPackageStringLength);
}

// A number given to --uid as a message shows it: a long run of digits is cut.
std::string shownNumber(const std::string& digits) {
    constexpr size_t kShownDigits = 20;
    if (digits.size() <= kShownDigits) return digits;
    return digits.substr(0, kShownDigits) + "... (" + counted(digits.size(), "digit") + ")";
}

bool parseUid(const std::string& text, uint32_t* uid, std::string* error) {
    uint32_t value = 0;
    uint64_t digits = 0;
    const NumberRead read = readNumber(text, NumberBase::Decimal, UINT32_MAX, &digits);
    if (read != NumberRead::NotANumber) {
        // A number past 32 bits is refused as a uid of 20000 and above.
        value = read == NumberRead::Read ? static_cast<uint32_t>(digits) : UINT32_MAX;
    } else {
        std::string reason;
        if (!systemUidOfName(text, &value, &reason)) {
            *error = "--uid: " + shownArgument(text) + " " + reason;
            return false;
        }
    }
    switch (uidKind(value)) {
        case UidKind::System:
            *uid = value;
            return true;
        case UidKind::Application:
            *error = "--uid: " + shownNumber(text) + " is an application uid (" +
                     applicationRange() +
                     ") and needs --package: its UUID comes from the app, so give --package NAME "
                     "with --cert-digest DIGEST or --cert FILE";
            return false;
        case UidKind::Refused:
            break;
    }
    *error = "--uid: " + shownNumber(text) + " is refused by the listener: uids of " +
             number(kFirstRefusedUid) +
             " and above (secondary users, work profiles, isolated processes) are answered "
             "TEEC_ERROR_BAD_PARAMETERS, with no UUID";
    return false;
}

bool parseFormat(const CommandLine& line, OutputFormat* format, std::string* error) {
    const std::string* named = nullptr;
    bool json = false;
    for (const ParsedOption& option : line.options) {
        if (option.id == kFormat) named = &option.value;
        json = json || option.id == kJson;
    }
    *format = json ? OutputFormat::Json : OutputFormat::Text;
    if (named == nullptr) return true;
    if (*named == "text" || *named == "json" || *named == "c") {
        const OutputFormat chosen = *named == "text"   ? OutputFormat::Text
                                    : *named == "json" ? OutputFormat::Json
                                                       : OutputFormat::C;
        if (json && chosen != OutputFormat::Json) {
            *error = "--json and --format " + *named + " disagree: give one of them";
            return false;
        }
        *format = chosen;
        return true;
    }
    *error = "--format: " + shownArgument(*named) + " is not a format: give text, json or c";
    return false;
}

// The keywords of C99, C11 and C23, none of which may name the array.
constexpr const char* kCKeywords[] = {
        "alignas",      "alignof",  "auto",          "bool",      "break",
        "case",         "char",     "const",         "constexpr", "continue",
        "default",      "do",       "double",        "else",      "enum",
        "extern",       "false",    "float",         "for",       "goto",
        "if",           "inline",   "int",           "long",      "nullptr",
        "register",     "restrict", "return",        "short",     "signed",
        "sizeof",       "static",   "static_assert", "struct",    "switch",
        "thread_local", "true",     "typedef",       "typeof",    "typeof_unqual",
        "union",        "unsigned", "void",          "volatile",  "while",
};

// The types whose layout is the listener's record, as a trusted application and a client have
// them from their GlobalPlatform headers.
constexpr const char* kCTypes[] = {"TEE_UUID", "TEEC_UUID"};

// A name the array may have in C: an identifier, no keyword, and not one of those C reserves at
// file scope, where the array is (a leading underscore).
bool parseCName(const std::string& text, const std::string& type, std::string* name,
                std::string* error) {
    bool ok = !text.empty() && !(text[0] >= '0' && text[0] <= '9');
    for (char c : text) {
        ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_');
    }
    const std::string shown = "--c-name: " + shownArgument(text);
    if (!ok) {
        *error = shown +
                 " is not a C identifier (letters, digits and underscores, not beginning with a "
                 "digit)";
        return false;
    }
    for (const char* keyword : kCKeywords) {
        if (text == keyword) {
            *error = shown + " is a keyword of C; give the array another name";
            return false;
        }
    }
    if (text[0] == '_') {
        *error = shown +
                 " begins with an underscore, and C reserves such names at file scope, where "
                 "the array is, for the compiler and its library; give another name";
        return false;
    }
    if (text == type) {
        *error = shown + " is the name of the array's type; give the array another name";
        return false;
    }
    *name = text;
    return true;
}

bool parseCType(const std::string& text, std::string* type, std::string* error) {
    for (const char* known : kCTypes) {
        if (text == known) {
            *type = text;
            return true;
        }
    }
    *error = "--c-type: " + shownArgument(text) +
             " is not a type that holds the listener's UUID record: give TEE_UUID, a trusted "
             "application's (the default), or TEEC_UUID, a client's";
    return false;
}

// A UUID as Python's uuid module takes it too: bare, in braces, or as a URN.
bool parseNamespace(const std::string& text, TEEC_UUID* nameSpace, std::string* error) {
    static const std::string kUrn = "urn:uuid:";
    std::string bare = text;
    if (bare.size() >= 2 && bare.front() == '{' && bare.back() == '}') {
        bare = bare.substr(1, bare.size() - 2);
    } else if (bare.size() >= kUrn.size() &&
               std::equal(kUrn.begin(), kUrn.end(), bare.begin(), [](char a, char b) {
                   return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
               })) {
        bare = bare.substr(kUrn.size());
    }
    TEEC_UUID parsed;
    if (parseUuid(bare.c_str(), &parsed) != TEEC_SUCCESS) {
        *error = "--namespace: " + shownArgument(text) +
                 " is not a UUID (32 hexadecimal digits, grouped by dashes, alone, in braces or "
                 "after urn:uuid:)";
        return false;
    }
    *nameSpace = parsed;
    return true;
}

// Null means the option was not given, which callers keep apart from an option given with an empty
// value. The pointer leads into |line|, so it holds only while |line| lives unchanged. The first
// match is returned.
const std::string* valueOf(const CommandLine& line, int id) {
    for (const ParsedOption& option : line.options) {
        if (option.id == id) return &option.value;
    }
    return nullptr;
}

// Works for options without a value too, since it looks at whether an entry exists and not at what
// it holds.
bool given(const CommandLine& line, int id) {
    return valueOf(line, id) != nullptr;
}

bool checkApplication(const std::vector<std::string>& packages, std::string* error) {
    for (const std::string& package : packages) {
        const std::string fault = packageNameFault(package);
        if (!fault.empty()) {
            *error = "--package " + fault;
            return false;
        }
    }
    const size_t length = packageStringLength(packages);
    if (!isAcceptedPackageStringLength(length)) {
        *error = "the package names total " + number(length) +
                 " bytes; the listener answers only " + packageLengthRange() +
                 " bytes (joined with no separator)";
        return false;
    }
    return true;
}

}  // namespace

bool parseUuidToolOptions(int argc, const char* const* argv, UuidToolOptions* options,
                          std::string* error) {
    CommandLine line;
    if (!parseCommandLine(argc, argv, kOptions, &line, error)) return false;
    for (const ParsedOption& option : line.options) {
        // uuidgen's --name would be taken for an abbreviation of --namespace.
        if (option.given == "--name") {
            *error = "--name is uuidgen's option; morrowgate-uuid builds the name it hashes from "
                     "the identity: give --uid N for a system uid, or --package NAME with "
                     "--cert-digest DIGEST for an app (--namespace UUID names the namespace)";
            return false;
        }
    }
    UuidToolOptions parsed;
    // --help, --version and --list-uids answer whatever else is given, as long as it parses.
    if (given(line, kHelp) || given(line, kVersion)) {
        parsed.action = given(line, kHelp) ? UuidToolOptions::Action::Help
                                           : UuidToolOptions::Action::Version;
        *options = parsed;
        return true;
    }
    if (given(line, kListUids)) {
        if (!parseFormat(line, &parsed.format, error)) return false;
        if (parsed.format == OutputFormat::C) {
            *error = "--list-uids prints text or JSON, not C";
            return false;
        }
        parsed.action = UuidToolOptions::Action::ListUids;
        *options = parsed;
        return true;
    }
    if (!line.operands.empty()) {
        *error = unexpectedArgument(line.operands.front());
        return false;
    }
    std::vector<std::string> packages;
    for (size_t i = 0; i < line.options.size(); ++i) {
        const ParsedOption& option = line.options[i];
        if (option.id == kPackage) {
            packages.push_back(option.value);
            continue;
        }
        for (size_t k = 0; k < i; ++k) {
            if (line.options[k].id == option.id && option.id != kJson) {
                *error = option.name + " given twice";
                return false;
            }
        }
    }
    if (!parseFormat(line, &parsed.format, error)) return false;

    const std::string* uid = valueOf(line, kUid);
    const std::string* digest = valueOf(line, kCertDigest);
    const std::string* cert = valueOf(line, kCert);
    const std::string* table = valueOf(line, kTable);
    const std::string* nameSpace = valueOf(line, kNamespace);
    const std::string* cType = valueOf(line, kCType);
    const std::string* cName = valueOf(line, kCName);

    if (table != nullptr &&
        (uid != nullptr || !packages.empty() || digest != nullptr || cert != nullptr)) {
        *error = "--table gives the identities itself and cannot be combined with --uid, "
                 "--package, --cert-digest or --cert";
        return false;
    }
    if (uid != nullptr && (!packages.empty() || digest != nullptr || cert != nullptr)) {
        *error = "--uid is a system identity and cannot be combined with --package, "
                 "--cert-digest or --cert";
        return false;
    }
    if (digest != nullptr && cert != nullptr) {
        *error = "--cert-digest and --cert both given: give the digest or the certificate";
        return false;
    }
    if (table == nullptr && uid == nullptr && packages.empty() && digest == nullptr &&
        cert == nullptr) {
        *error = "no identity given: give --uid N, or --package NAME with --cert-digest DIGEST "
                 "or --cert FILE, or --table FILE";
        return false;
    }
    if (table == nullptr && uid == nullptr && packages.empty()) {
        *error = std::string(digest != nullptr ? "--cert-digest" : "--cert") +
                 " needs the application's package names: give --package NAME";
        return false;
    }
    if (table == nullptr && uid == nullptr && digest == nullptr && cert == nullptr) {
        *error = "--package needs the signing certificate: give --cert-digest DIGEST or "
                 "--cert FILE";
        return false;
    }

    if ((cType != nullptr || cName != nullptr) &&
        (table == nullptr || parsed.format != OutputFormat::C)) {
        *error = std::string(cType != nullptr ? "--c-type" : "--c-name") +
                 " is for the C header that --table FILE --format c prints";
        return false;
    }
    if (cType != nullptr && !parseCType(*cType, &parsed.cType, error)) return false;
    if (cName != nullptr && !parseCName(*cName, parsed.cType, &parsed.cName, error)) return false;
    if (nameSpace != nullptr && !parseNamespace(*nameSpace, &parsed.nameSpace, error)) {
        return false;
    }
    if (table != nullptr) {
        if (table->empty()) {
            *error = "--table needs a file name ('-' for standard input)";
            return false;
        }
        parsed.action = UuidToolOptions::Action::Table;
        parsed.tablePath = *table;
        *options = parsed;
        return true;
    }
    if (uid != nullptr) {
        parsed.identity.system = true;
        parsed.identity.haveUid = true;
        if (!parseUid(*uid, &parsed.identity.uid, error)) return false;
        *options = parsed;
        return true;
    }
    if (!checkApplication(packages, error)) return false;
    parsed.identity.packages = packages;
    if (digest != nullptr && *digest == "-") {
        parsed.digestFromInput = true;
    } else if (digest != nullptr) {
        if (!parseCertificateDigest(*digest, &parsed.identity.digest, error)) return false;
        parsed.haveDigest = true;
    } else if (cert->empty()) {
        *error = "--cert needs a file name ('-' for standard input)";
        return false;
    } else {
        parsed.certificatePath = *cert;
    }
    *options = parsed;
    return true;
}

std::string uuidToolUsage() {
    std::string usage = R"(Usage: morrowgate-uuid [--namespace UUID] [FORMAT] --uid N
       morrowgate-uuid [--namespace UUID] [FORMAT] --package NAME...
                       (--cert-digest DIGEST | --cert FILE)
       morrowgate-uuid [--namespace UUID] [FORMAT] --table FILE
                       [--c-type TYPE] [--c-name NAME]
       morrowgate-uuid --list-uids [--json] | --help | --version

Prints the UUID that libMorrowgate_listener answers the secure world for an
identity.

  --uid N               a system uid, {system}, or its name (system, shell,
                        media, ...: --list-uids); the name hashed is its
                        decimal digits
  --package NAME        a package of the application, in the order the
                        client-app-info service lists them; repeat it for a
                        shared uid. The names are joined with no separator
                        and must total {lengths} bytes of UTF-8; an empty
                        one adds nothing, and a control character is refused
  --cert-digest DIGEST  the SHA-1 digest of the signing certificate: {digits}
                        hex digits, alone or in colon-separated pairs, or the
                        whole line that keytool -printcert (or -list -v),
                        openssl x509 -noout -fingerprint -sha1 or apksigner
                        verify --print-certs (or lineage --print-certs)
                        prints for it, after one of these labels:
{labels}                        Blanks around it and a line end are ignored; '-'
                        reads the line from standard input. Another hash's
                        line, the public key's, and any other label are
                        refused, naming what was given
  --cert FILE           the signing certificate, X.509 in PEM or DER ('-' for
                        standard input); its digest is SHA-1 over the DER
                        bytes
  --table FILE          many identities ('-' for standard input), one a
                        line, in the format the demo's --table reads:
                          <uid> <digest hex or -> <package>[,<package>...]
                        ('#' starts a comment; the uid may be a name; an app
                        signed with several certificates, after a key
                        rotation or by several signers, has a line for each,
                        with the same uid and packages). Prints "<uid>
                        <UUID>" for each line, in file order: a system uid's
                        UUID is that of its decimal digits, an application
                        uid's that of its packages and digest. Lines the
                        listener would refuse are reported as FILE:LINE, and
                        then nothing is printed at all
  --namespace UUID      derive under this namespace instead of the build's;
                        bare, in braces ({...}) or after urn:uuid:

FORMAT is one of:
  --format text         the UUID's text (the default)
  --format json, --json
                        JSON, one object a line: uuid, wire_bytes (the 16
                        bytes as sent), namespace, kind, the identity and the
                        name hashed; with --list-uids, uid and name
  --format c            the TEEC_UUID / TEE_UUID initialiser; with --table, a
                        C99 header: an include guard, an array of the UUIDs,
                        each commented with its uid, packages and digest,
                        its count, NAME_names (who each entry is) and
                        NAME_lookup(uuid), the index of a UUID's entry or -1
  --c-type TYPE         the array's element type: TEE_UUID (the default, for
                        a trusted application) or TEEC_UUID (for a client)
  --c-name NAME         the array's name (default morrowgate_allowed_callers):
                        a C identifier, no keyword, not beginning with an
                        underscore; the guard is NAME_H and the count
                        NAME_COUNT, in upper case

  --list-uids           print the fixed system uids and their names, as the
                        platform's android_filesystem_config.h that this
                        program was built with defines them
  -h, --help            print this help
  --version             print the versions of this program and the library,
                        and the namespace it was built with

Application uids ({apps}) have no UUID of their own: give the app's
packages and certificate. uids of {refused} and above (secondary users, work
profiles, isolated processes) are refused by the listener. A package name
that is not in Android's form is warned about, and its UUID printed all the
same. uuidgen's --name has no place here: the identity makes the name hashed.

Exit status:
  0  the UUIDs were printed (or the help, the version or the uids)
  1  the output could not be written (a full disk, a closed pipe)
  2  bad arguments, an unusable certificate, or a bad table line
)";
    std::string labels;
    for (size_t begin = 0, end; begin < digestLabelsText().size(); begin = end + 1) {
        end = digestLabelsText().find('\n', begin);
        labels += "                          \"" + digestLabelsText().substr(begin, end - begin) +
                  "\"\n";
    }
    const std::pair<const char*, std::string> numbers[] = {
            {"{system}", systemRange()},
            {"{lengths}", packageLengthRange()},
            {"{digits}", number(2 * kCertificateDigestSize)},
            {"{apps}", applicationRange()},
            {"{refused}", number(kFirstRefusedUid)},
            {"{labels}", labels},
    };
    for (const auto& [token, value] : numbers) {
        for (size_t at = usage.find(token); at != std::string::npos; at = usage.find(token, at)) {
            usage.replace(at, strlen(token), value);
        }
    }
    return usage;
}

}  // namespace morrowgate::tools
