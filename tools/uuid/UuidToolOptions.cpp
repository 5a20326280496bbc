#include "UuidToolOptions.h"

#include <stdlib.h>

#include "CommandLine.h"
#include "Utf8.h"
#include "UuidUtils.h"

namespace morrowgate::tools {

const char kUuidToolUsage[] =
        "Usage: morrowgate-uuid --uid N [--namespace UUID] [--json]\n"
        "       morrowgate-uuid --package NAME [--package NAME...]\n"
        "                       (--cert-digest HEX | --cert FILE) [--namespace UUID] [--json]\n"
        "\n"
        "Prints the UUID that libMorrowgate_listener answers the secure world for an identity.\n"
        "\n"
        "  --uid N            a system uid, 0 to 9999; the name hashed is its decimal digits\n"
        "  --package NAME     a package of the application, in the order the client-app-info\n"
        "                     service lists them; repeat for a shared uid. The names are joined\n"
        "                     with no separator and must total 1 to 255 bytes of UTF-8\n"
        "  --cert-digest HEX  SHA-1 digest of the signing certificate: 40 hex digits, or 20\n"
        "                     colon-separated pairs as openssl prints a fingerprint\n"
        "  --cert FILE        the signing certificate itself, X.509 in PEM or DER; its digest\n"
        "                     is SHA-1 over the DER bytes\n"
        "  --namespace UUID   derive under this namespace instead of the build's\n"
        "  --json             print one JSON object: uuid, wire_bytes (the 16 bytes as sent),\n"
        "                     namespace, kind, the identity and the name hashed\n"
        "  -h, --help         print this help\n"
        "\n"
        "Exit status: 0 with the UUID printed, 2 for bad arguments or an unusable certificate.\n"
        "Application uids (10000-19999) have no UUID of their own: give the app's packages and\n"
        "certificate. uids of 20000 and above are refused by the listener.\n";

namespace {

// Options that take a value, with the one they are stored under.
enum class Option { Uid, Package, CertDigest, Cert, Namespace };

struct RawArguments {
    std::vector<std::pair<Option, std::string>> values;
    bool help = false;
    bool json = false;
};

bool optionNamed(const std::string& name, Option* option) {
    static const struct {
        const char* name;
        Option option;
    } kOptions[] = {
            {"--uid", Option::Uid},
            {"--package", Option::Package},
            {"--cert-digest", Option::CertDigest},
            {"--cert", Option::Cert},
            {"--namespace", Option::Namespace},
    };
    for (const auto& entry : kOptions) {
        if (name == entry.name) {
            *option = entry.option;
            return true;
        }
    }
    return false;
}

bool splitArguments(int argc, const char* const* argv, RawArguments* raw, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            raw->help = true;
            return true;
        }
        if (argument == "--json") {
            raw->json = true;
            continue;
        }
        const std::string name = tools::optionName(argument);
        if (name != argument && (name == "--json" || name == "--help")) {
            *error = name + " takes no value";
            return false;
        }
        Option option;
        if (argument.compare(0, 2, "--") != 0 || !optionNamed(name, &option)) {
            *error = tools::unknownArgument(argument);
            return false;
        }
        std::string value;
        if (!tools::optionValue(argc, argv, &i, &value, error)) return false;
        if (option != Option::Package) {
            for (const auto& earlier : raw->values) {
                if (earlier.first == option) {
                    *error = name + " given twice";
                    return false;
                }
            }
        }
        raw->values.emplace_back(option, value);
    }
    return true;
}

const std::string* valueOf(const RawArguments& raw, Option option) {
    for (const auto& entry : raw.values) {
        if (entry.first == option) return &entry.second;
    }
    return nullptr;
}

bool parseUid(const std::string& text, uint32_t* uid, std::string* error) {
    bool digits = !text.empty() && text.size() <= 20;
    for (char c : text) digits = digits && c >= '0' && c <= '9';
    if (!digits) {
        *error = "--uid: \"" + text + "\" is not a uid (a decimal number, 0 to 9999)";
        return false;
    }
    const unsigned long long value = strtoull(text.c_str(), nullptr, 10);
    if (value >= kFirstRefusedUid) {
        *error = "--uid: " + text +
                 " is refused by the listener: uids of 20000 and above are answered "
                 "TEEC_ERROR_BAD_PARAMETERS, with no UUID";
        return false;
    }
    if (value >= kFirstApplicationUid) {
        *error = "--uid: " + text +
                 " is an application uid (10000-19999) and needs --package: its UUID comes "
                 "from the app, so give --package NAME with --cert-digest HEX or --cert FILE";
        return false;
    }
    *uid = static_cast<uint32_t>(value);
    return true;
}

bool parseNamespace(const std::string& text, TEEC_UUID* nameSpace, std::string* error) {
    TEEC_UUID parsed;
    if (parseUuid(text.c_str(), &parsed) != TEEC_SUCCESS) {
        *error = "--namespace: \"" + text +
                 "\" is not a UUID (32 hexadecimal digits, grouped by dashes)";
        return false;
    }
    *nameSpace = parsed;
    return true;
}

std::string packageLabel(size_t n) {
    return "--package number " + std::to_string(n);
}

}  // namespace

bool parseCertificateDigest(const std::string& text, CertificateDigest* digest,
                            std::string* error) {
    std::string hex = text;
    // "AB:CD:...": exactly 20 pairs, a colon after every pair but the last.
    if (text.size() == 3 * kCertificateDigestSize - 1) {
        bool pairs = true;
        for (size_t i = 2; i < text.size(); i += 3) pairs = pairs && text[i] == ':';
        if (pairs) {
            hex.clear();
            for (size_t i = 0; i < text.size(); i += 3) hex += text.substr(i, 2);
        }
    }
    if (hex.size() != 2 * kCertificateDigestSize) {
        *error = "--cert-digest: \"" + text + "\" is " + std::to_string(text.size()) +
                 " characters; a certificate digest is 40 hexadecimal digits (20 bytes)";
        return false;
    }
    CertificateDigest parsed;
    if (hexToBin(hex.data(), hex.size(), parsed.data(), parsed.size()) != parsed.size()) {
        *error = "--cert-digest: \"" + text + "\" holds a character that is not a hex digit";
        return false;
    }
    *digest = parsed;
    return true;
}

bool parseUuidToolOptions(int argc, const char* const* argv, UuidToolOptions* options,
                          std::string* error) {
    RawArguments raw;
    if (!splitArguments(argc, argv, &raw, error)) return false;
    UuidToolOptions parsed;
    if (raw.help) {
        parsed.help = true;
        *options = parsed;
        return true;
    }
    parsed.json = raw.json;

    const std::string* uid = valueOf(raw, Option::Uid);
    const std::string* digest = valueOf(raw, Option::CertDigest);
    const std::string* cert = valueOf(raw, Option::Cert);
    const std::string* nameSpace = valueOf(raw, Option::Namespace);
    std::vector<std::string> packages;
    for (const auto& entry : raw.values) {
        if (entry.first == Option::Package) packages.push_back(entry.second);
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
    if (uid == nullptr && packages.empty() && digest == nullptr && cert == nullptr) {
        *error = "no identity given: give --uid N, or --package NAME with --cert-digest HEX or "
                 "--cert FILE";
        return false;
    }
    if (uid == nullptr && packages.empty()) {
        *error = std::string(digest != nullptr ? "--cert-digest" : "--cert") +
                 " needs the application's package names: give --package NAME";
        return false;
    }
    if (uid == nullptr && digest == nullptr && cert == nullptr) {
        *error = "--package needs the signing certificate: give --cert-digest HEX or --cert FILE";
        return false;
    }

    if (nameSpace != nullptr) {
        if (!parseNamespace(*nameSpace, &parsed.nameSpace, error)) return false;
        parsed.nameSpaceText = *nameSpace;
    }
    if (uid != nullptr) {
        parsed.system = true;
        if (!parseUid(*uid, &parsed.uid, error)) return false;
        *options = parsed;
        return true;
    }
    for (size_t i = 0; i < packages.size(); ++i) {
        if (!isWellFormedUtf8(packages[i])) {
            *error = packageLabel(i + 1) + " is not valid UTF-8";
            return false;
        }
    }
    const size_t length = packageStringLength(packages);
    if (!isAcceptedPackageStringLength(length)) {
        *error = "the package names total " + std::to_string(length) +
                 " bytes; the listener answers only 1 to 255 bytes (joined with no separator)";
        return false;
    }
    parsed.packages = packages;
    if (digest != nullptr) {
        if (!parseCertificateDigest(*digest, &parsed.digest, error)) return false;
        parsed.haveDigest = true;
    } else {
        parsed.certificatePath = *cert;
    }
    *options = parsed;
    return true;
}

}  // namespace morrowgate::tools
