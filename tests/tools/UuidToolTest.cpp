// morrowgate-uuid as its users run it: the UUIDs it prints, checked against vectors computed
// outside the code, its batch output, its refusals and warnings, and its writes that fail.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"

namespace morrowgate::testing {
namespace {

const std::string kTool = MORROWGATE_UUID_TOOL;
const std::string kData = TOOLS_TEST_DATA_DIR;
const std::string kDefaultNamespace = "BF90145D-353A-47E1-A7DF-04616F94D779";
const std::string kHint = "Try 'morrowgate-uuid --help'.\n";

RunResult runTool(const std::vector<std::string>& arguments, const RunOptions& options = {}) {
    return runBuiltProgram(kTool, arguments, options);
}

std::string repeat(const std::string& text, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += text;
    return out;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool buildHasDefaultNamespace() {
    return std::string(MORROWGATE_BUILD_UID_NAMESPACE) == kDefaultNamespace;
}

const std::string kCountingDigest = "000102030405060708090a0b0c0d0e0f10111213";
// SHA-1 of tests/tools/data/signer.der, the DER form of signer.pem: python3 hashlib.sha1 over
// ssl.PEM_cert_to_DER_cert(signer.pem); `openssl x509 -fingerprint -sha1` prints the same.
const std::string kSignerDigest = "9432602e13c4a4434fdf5174d6e194923aefa735";
const std::string kSignerUuid = "3B88CF6D-968A-1750-8D5E-05174ABD0E98";

// ---- The identity vectors (data/identity-vectors.txt, shared with the reference script) ----

struct Vector {
    std::string identity;
    std::vector<std::string> arguments;
    std::string uuid;
};

std::string trimmed(const std::string& text) {
    const size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return "";
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// Blank-separated words; "..." keeps its blanks.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    bool inWord = false;
    bool inQuotes = false;
    for (char c : text) {
        if (c == '"') {
            inQuotes = !inQuotes;
            inWord = true;
        } else if (c == ' ' && !inQuotes) {
            if (inWord) out.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) out.push_back(word);
    return out;
}

// The lines of a file of tests/tools/data, but blank lines and '#' comments.
std::vector<std::string> dataLines(const std::string& name) {
    std::vector<std::string> lines;
    std::istringstream in(readFile(kData + "/" + name));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    }
    return lines;
}

const std::vector<Vector>& vectors() {
    static const std::vector<Vector> kVectors = [] {
        std::vector<Vector> loaded;
        for (const std::string& line : dataLines("identity-vectors.txt")) {
            const size_t first = line.find('|');
            const size_t second = line.find('|', first + 1);
            Vector vector{trimmed(line.substr(first + 1, second - first - 1)),
                          words(line.substr(second + 1)), trimmed(line.substr(0, first))};
            for (std::string& argument : vector.arguments) {
                const size_t at = argument.find("@DATA@");
                if (at != std::string::npos) argument.replace(at, 6, kData);
            }
            loaded.push_back(vector);
        }
        return loaded;
    }();
    return kVectors;
}

// --namespace, or an abbreviation of it ("--nam").
bool givesNamespace(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument.compare(0, 5, "--nam") == 0) return true;
    }
    return false;
}

// Warnings about package names that are not in Android's form are all a vector may print there.
void expectOnlyWarnings(const std::string& err) {
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line)) {
        EXPECT_EQ(0u, line.find("morrowgate-uuid: warning: package ")) << line;
    }
}

TEST(UuidTool, KnownIdentitiesPrintTheExternallyComputedUuid) {
    ASSERT_GE(vectors().size(), 10u) << "identity-vectors.txt did not load";
    for (const Vector& vector : vectors()) {
        SCOPED_TRACE(vector.identity);
        std::vector<std::string> arguments = vector.arguments;
        if (!givesNamespace(arguments)) {
            arguments.push_back("--namespace");
            arguments.push_back(kDefaultNamespace);
        }
        const RunResult run = runTool(arguments);
        EXPECT_EQ(0, run.exitStatus) << run.err;
        EXPECT_EQ(vector.uuid + "\n", run.out);
        expectOnlyWarnings(run.err);
    }
}

TEST(UuidTool, WithoutNamespaceUsesTheBuildsNamespace) {
    if (!buildHasDefaultNamespace()) {
        GTEST_SKIP() << "built with namespace " << MORROWGATE_BUILD_UID_NAMESPACE;
    }
    for (const Vector& vector : vectors()) {
        if (givesNamespace(vector.arguments)) continue;
        SCOPED_TRACE(vector.identity);
        const RunResult run = runTool(vector.arguments);
        EXPECT_EQ(0, run.exitStatus) << run.err;
        EXPECT_EQ(vector.uuid + "\n", run.out);
    }
}

TEST(UuidTool, JsonShowsIdentityNameAndWireBytes) {
    const RunResult system = runTool({"--uid", "1000", "--json", "--namespace", kDefaultNamespace});
    EXPECT_EQ(0, system.exitStatus) << system.err;
    EXPECT_EQ(
            "{\"uuid\":\"3EF7FC74-512C-E856-981E-357240591762\","
            "\"wire_bytes\":\"74fcf73e2c5156e8981e357240591762\","
            "\"namespace\":\"BF90145D-353A-47E1-A7DF-04616F94D779\","
            "\"kind\":\"system\",\"uid\":1000,\"name\":\"1000\"}\n",
            system.out);

    const RunResult app = runTool({"--json", "--namespace", kDefaultNamespace, "--package",
                                   "com.example.mail", "--package", "com.example.mail.sync",
                                   "--cert-digest", "A94A8FE5CCB19BA61C4C0873D391E987982FBBD3"});
    EXPECT_EQ(0, app.exitStatus) << app.err;
    EXPECT_EQ(
            "{\"uuid\":\"3D6A18BA-708C-6553-9F1C-E3397420DA82\","
            "\"wire_bytes\":\"ba186a3d8c7053659f1ce3397420da82\","
            "\"namespace\":\"BF90145D-353A-47E1-A7DF-04616F94D779\","
            "\"kind\":\"application\","
            "\"packages\":[\"com.example.mail\",\"com.example.mail.sync\"],"
            "\"certificate_digest\":\"a94a8fe5ccb19ba61c4c0873d391e987982fbbd3\","
            "\"name\":\"com.example.mailcom.example.mail."
            "synca94a8fe5ccb19ba61c4c0873d391e987982fbbd3\"}\n",
            app.out);
}

TEST(UuidTool, JsonEscapesQuotesAndBackslashesInPackageNames) {
    const RunResult run = runTool({"--json", "--namespace", kDefaultNamespace, "--package",
                                   "a\"b\\c", "--cert-digest", kCountingDigest});
    EXPECT_EQ(0, run.exitStatus) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("\"uuid\":\"627D6F14-B737-6157-91B8-C3FB820AA1BB\""))
            << run.out;
    EXPECT_NE(std::string::npos, run.out.find("\"packages\":[\"a\\\"b\\\\c\"]")) << run.out;
}

TEST(UuidTool, HelpPrintsUsageAndTheExitStatuses) {
    const RunResult run = runTool({"--uid", "0", "--help"});
    EXPECT_EQ(0, run.exitStatus);
    EXPECT_EQ(0u, run.out.find("Usage: morrowgate-uuid")) << run.out;
    EXPECT_NE(std::string::npos,
              run.out.find("Exit status:\n"
                           "  0  the UUIDs were printed (or the help, the version or the uids)\n"
                           "  1  the output could not be written (a full disk, a closed pipe)\n"
                           "  2  bad arguments, an unusable certificate, or a bad table line\n"))
            << run.out;
    EXPECT_EQ("", run.err);
}

TEST(UuidTool, VersionNamesProgramLibraryAndNamespace) {
    const std::string expected = std::string("morrowgate-uuid ") + MORROWGATE_VERSION +
                                 "\nlibMorrowgate_listener " + MORROWGATE_VERSION + "\nnamespace " +
                                 MORROWGATE_BUILD_UID_NAMESPACE + "\n";
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--version"}, {"--version", "--uid", "20000"}, {"--vers"}}) {
        const RunResult run = runTool(arguments);
        EXPECT_EQ(0, run.exitStatus) << run.err;
        EXPECT_EQ(expected, run.out);
        EXPECT_EQ("", run.err);
    }
}

// ---- Every input as one table: arguments and standard input; exit status, stdout, stderr ----

class UuidToolCommandLine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/morrowgate-uuid-test.XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        sDir = pattern;
        const std::string pem = readFile(kData + "/signer.pem");
        const std::string der = readFile(kData + "/signer.der");
        writeFile("empty", "");
        writeFile("text.txt", "this is not a certificate\n");
        writeFile("broken.pem",
                  "-----BEGIN CERTIFICATE-----\nnot base64 at all!\n"
                  "-----END CERTIFICATE-----\n");
        writeFile("key-only.pem", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
        writeFile("chain.pem", pem + pem);
        writeFile("trailing.der", der + std::string(1, '\0'));
        writeFile("notes.apk", std::string("PK\x03\x04", 4) + "AndroidManifest.xml...");
        writeFile("block.p7b", readFile(kData + "/signer.p7b"));
        writeFile("block.pem", "-----BEGIN PKCS7-----\nMAA=\n-----END PKCS7-----\n");
        writeFile("truncated.der", der.substr(0, der.size() - 1));
        ASSERT_EQ(0, mkdir((sDir + "/directory").c_str(), 0700));
    }

    static void TearDownTestSuite() {
        for (const char* name :
             {"empty", "text.txt", "broken.pem", "key-only.pem", "chain.pem", "trailing.der",
              "truncated.der", "notes.apk", "block.p7b", "block.pem"}) {
            unlink((sDir + "/" + name).c_str());
        }
        rmdir((sDir + "/directory").c_str());
        rmdir(sDir.c_str());
    }

    static void writeFile(const std::string& name, const std::string& content) {
        std::ofstream(sDir + "/" + name, std::ios::binary) << content;
    }

    static std::string sDir;
};

std::string UuidToolCommandLine::sDir;

struct Case {
    std::vector<std::string> arguments;  // "@/name" stands for a file in the test's directory
    std::string input;                   // standard input
    int exitStatus;
    std::string out;  // all of stdout
    std::string err;  // a part of stderr; empty: stderr is empty
};

std::string uuidLine(const std::string& uuid) {
    return uuid + "\n";
}

const std::string kPem = readFile(kData + "/signer.pem");
const std::string kDer = readFile(kData + "/signer.der");
const std::string kWarning = "morrowgate-uuid: warning: package ";

// UUIDs of <package> + kCountingDigest under the default namespace, from python3's hashlib. A
// case that gives no --namespace is run with the default one first.
const Case kCases[] = {
        // The shape of the command line.
        {{"--uid", "1000", "--"}, "", 0, uuidLine("3EF7FC74-512C-E856-981E-357240591762"), ""},
        {{"--ui=1000"}, "", 0, uuidLine("3EF7FC74-512C-E856-981E-357240591762"), ""},
        {{"--", "--uid", "1000"}, "", 2, "", "unexpected argument \"--uid\"\n" + kHint},
        {{"--uid", "0", "--", "--json"}, "", 2, "", "unexpected argument \"--json\""},
        {{"--uid", "0", "extra"}, "", 2, "", "unexpected argument \"extra\""},
        {{"--uid", "0", "--verbose"},
         "",
         2,
         "",
         "morrowgate-uuid: unknown option \"--verbose\"\n" + kHint},
        {{"--uid", "0", "--verbose=1"}, "", 2, "", "unknown option \"--verbose\"\n"},
        {{"--uid", "0", "-x"}, "", 2, "", "unknown option \"-x\"\n"},
        {{"--c", "x"},
         "",
         2,
         "",
         "option \"--c\" is ambiguous: --cert-digest, --cert, --c-type, --c-name\n"},
        {{"--uid"}, "", 2, "", "morrowgate-uuid: --uid needs a value\n" + kHint},
        {{"--package", "a", "--cert-digest"}, "", 2, "", "--cert-digest needs a value\n"},
        {{"--uid", "0", "--json=yes"}, "", 2, "", "--json takes no value\n"},
        {{"--help=me"}, "", 2, "", "--help takes no value\n"},
        {{"--bogus", "--help"}, "", 2, "", "unknown option \"--bogus\""},
        {{"--uid", "1", "--uid", "2"}, "", 2, "", "--uid given twice"},
        {{"--uid", "0", "--namespace", kDefaultNamespace, "--namespace", kDefaultNamespace},
         "",
         2,
         "",
         "--namespace given twice"},
        {{"--uid", "0", "--json", "--json", "--namespace", kDefaultNamespace},
         "",
         0,
         "{\"uuid\":\"6D62B738-0262-9556-92FB-F9265B16E6A6\",\"wire_bytes\":"
         "\"38b7626d6202569592fbf9265b16e6a6\",\"namespace\":\"" +
                 kDefaultNamespace + "\",\"kind\":\"system\",\"uid\":0,\"name\":\"0\"}\n",
         ""},

        // What is an identity.
        {{}, "", 2, "", "no identity given: give --uid N, or --package NAME"},
        {{"--json"}, "", 2, "", "no identity given"},
        {{"--uid", "20000"}, "", 2, "", "--uid: 20000 is refused by the listener"},
        {{"--uid", "4294967295"}, "", 2, "", "--uid: 4294967295 is refused by the listener"},
        {{"--uid", "99999999999999999999"}, "", 2, "", "is refused by the listener"},
        {{"--uid", "10000"}, "", 2, "", "--uid: 10000 is an application uid (10000-19999)"},
        {{"--uid", "19999"}, "", 2, "", "needs --package"},
        {{"--uid", "-1"},
         "",
         2,
         "",
         "--uid: \"-1\" is neither a number nor the name of a fixed system uid (--list-uids "
         "lists them)"},
        {{"--uid", "abc"}, "", 2, "", "--uid: \"abc\" is neither a number nor the name"},
        {{"--uid", ""}, "", 2, "", "--uid: \"\" is neither a number nor the name"},
        {{"--uid", " 5"}, "", 2, "", "is neither a number nor the name"},
        {{"--uid", "0x10"}, "", 2, "", "is neither a number nor the name"},
        {{"--uid", "123456789012345678901"}, "", 2, "", "is refused by the listener"},
        // Every value a refusal shows is cut.
        {{"--uid", repeat("0", 1000) + "20000"},
         "",
         2,
         "",
         "--uid: 00000000000000000000... (1005 digits) is refused by the listener"},
        {{"--uid", repeat("x", 1000)},
         "",
         2,
         "",
         "--uid: \"" + repeat("x", 64) + "\"... (1000 bytes) is"},
        {{"--uid", "0", "--format", repeat("x", 1000)},
         "",
         2,
         "",
         "--format: \"" + repeat("x", 64) + "\"... (1000 bytes) is not a format"},
        {{"--uid", "0", "--package", "a"}, "", 2, "", "cannot be combined with --package"},
        {{"--uid", "0", "--cert-digest", kCountingDigest}, "", 2, "", "cannot be combined"},
        {{"--package", "a"}, "", 2, "", "--package needs the signing certificate"},
        {{"--cert-digest", kCountingDigest}, "", 2, "", "--cert-digest needs the application's"},
        {{"--cert", "@/text.txt"}, "", 2, "", "--cert needs the application's package names"},
        {{"--package", "a", "--cert-digest", kCountingDigest, "--cert", kData + "/signer.pem"},
         "",
         2,
         "",
         "--cert-digest and --cert both given"},

        // Package names: the listener's bounds refuse, Android's form only warns.
        {{"--package", "", "--cert-digest", kCountingDigest},
         "",
         2,
         "",
         "the package names total 0 bytes"},
        {{"--package", "", "--package", "", "--cert-digest", kCountingDigest},
         "",
         2,
         "",
         "total 0 bytes"},
        {{"--package", repeat("a", 256), "--cert-digest", kCountingDigest},
         "",
         2,
         "",
         "the package names total 256 bytes; the listener answers only 1 to 255"},
        {{"--package", repeat("a", 128), "--package", repeat("b", 128), "--cert-digest",
          kCountingDigest},
         "",
         2,
         "",
         "total 256 bytes"},
        {{"--package", "ok", "--package", "bad\xff", "--cert-digest", kCountingDigest},
         "",
         2,
         "",
         "--package \"bad\\xFF\" is not UTF-8"},
        {{"--package", "\xc0\xaf", "--cert-digest", kCountingDigest}, "", 2, "", "is not UTF-8"},
        {{"--package", "\xed\xa0\x80", "--cert-digest", kCountingDigest},
         "",
         2,
         "",
         "is not UTF-8"},
        {{"--package", "com.example.app", "--cert-digest", kCountingDigest},
         "",
         0,
         uuidLine("FF6AA777-6BF1-A559-838C-A82CB7617E4B"),
         ""},
        {{"--package", "package:com.example.app", "--cert-digest", kCountingDigest},
         "",
         0,
         uuidLine("304CBA31-9DE0-755C-95AA-4303EC6ED0F9"),
         kWarning + "\"package:com.example.app\" starts with \"package:\", which `pm list "
                    "packages` prints before each name: give \"com.example.app\" alone\n"},
        {{"--package", "example", "--cert-digest", kCountingDigest},
         "",
         0,
         uuidLine("E420C090-C668-9A5B-8C05-14A61B4527AD"),
         kWarning + "\"example\" has one segment; Android package names have two or more"},
        {{"--package", "com.1example", "--cert-digest", kCountingDigest},
         "",
         0,
         uuidLine("B3987D79-14DD-2F54-8CB6-954AD55E5005"),
         kWarning + "\"com.1example\" has the segment \"1example\", which begins with \"1\" "
                    "instead of a letter\n"},
        {{"--package", "_com.example", "--cert-digest", kCountingDigest},
         "",
         0,
         uuidLine("81EC7F1B-5407-7655-8174-9BBA771235BC"),
         "which begins with \"_\""},
        {{"--package", "com.my-app", "--cert-digest", kCountingDigest},
         "",
         0,
         uuidLine("C6FE75F0-B996-7D50-8487-0A514BBEC13A"),
         kWarning + "\"com.my-app\" has the segment \"my-app\", which holds \"-\": only letters, "
                    "digits and underscores may follow its first letter\n"},
        {{"--package", "com..app", "--cert-digest", kCountingDigest},
         "",
         0,
         uuidLine("7934907B-225E-425E-981A-4140027D17AE"),
         "\"com..app\" has an empty segment"},
        {{"--package", "com.example.app.", "--cert-digest", kCountingDigest},
         "",
         0,
         uuidLine("049DA382-5058-B651-94AA-CD0D8AB4554C"),
         "has an empty segment"},
        {{"--package", "com.ex\xc3\xa4mple.app", "--cert-digest", kCountingDigest},
         "",
         0,
         uuidLine("2C275C43-FB3B-7153-8F70-0F50F8AD7CFD"),
         "which holds \"\xc3\xa4\": only letters"},
        // Characters that would hide are shown as their bytes: a zero-width space, a change of
        // writing direction.
        {{"--package",
          "com.\xe2\x80\x8b"
          "example",
          "--cert-digest", kCountingDigest},
         "",
         0,
         uuidLine("B2095CE6-0003-855C-88A0-A25BCDBBCC0A"),
         kWarning + "\"com.\\xE2\\x80\\x8Bexample\" has the segment \"\\xE2\\x80\\x8Bexample\", "
                    "which begins with \"\\xE2\\x80\\x8B\" instead of a letter\n"},
        {{"--package",
          "com.example\xe2\x80\xae"
          "txt",
          "--cert-digest", kCountingDigest},
         "",
         0,
         uuidLine("F3626047-8909-5A56-8911-5885FFE1D190"),
         "which holds \"\\xE2\\x80\\xAE\": only letters"},
        {{"--package", "com.example.app", "--package", "mail", "--cert-digest", kCountingDigest},
         "",
         0,
         uuidLine("3BCA35B3-5D42-1850-913B-7857EAD39DC4"),
         kWarning + "\"mail\" has one segment"},

        // Certificates, from files and from standard input.
        {{"--package", "com.example.signed", "--cert", "-"}, kPem, 0, uuidLine(kSignerUuid), ""},
        {{"--package", "com.example.signed", "--cert", "-"}, kDer, 0, uuidLine(kSignerUuid), ""},
        {{"--package", "a", "--cert", "-"}, "", 2, "", "--cert: standard input is empty"},
        {{"--package", "a", "--cert", "-"},
         "hello\n",
         2,
         "",
         "--cert: standard input is not an X.509 certificate (PEM or DER)"},
        {{"--package", "a", "--cert", "-"},
         kPem + kPem,
         2,
         "",
         "--cert: standard input holds more than one certificate"},
        {{"--package", "a", "--cert", ""}, "", 2, "", "--cert needs a file name"},
        {{"--package", "a", "--cert", "@/missing.pem"},
         "",
         2,
         "",
         "--cert: cannot read @/missing.pem: No such file or directory"},
        {{"--package", "a", "--cert", "@/directory"},
         "",
         2,
         "",
         "--cert: cannot read @/directory: Is a directory"},
        {{"--package", "a", "--cert", "@/empty"}, "", 2, "", "--cert: @/empty is empty"},
        {{"--package", "a", "--cert", "@/text.txt"},
         "",
         2,
         "",
         "--cert: @/text.txt is not an X.509 certificate (PEM or DER)"},
        {{"--package", "a", "--cert", "@/truncated.der"}, "", 2, "", "is not an X.509 certificate"},
        {{"--package", "a", "--cert", "@/trailing.der"},
         "",
         2,
         "",
         "--cert: @/trailing.der has 1 byte after the DER certificate"},
        {{"--package", "a", "--cert", "@/broken.pem"},
         "",
         2,
         "",
         "--cert: @/broken.pem holds no readable X.509 certificate"},
        {{"--package", "a", "--cert", "@/key-only.pem"},
         "",
         2,
         "",
         "holds no readable X.509 certificate"},
        {{"--package", "a", "--cert", "@/chain.pem"},
         "",
         2,
         "",
         "--cert: @/chain.pem holds more than one certificate"},
        // What people give instead of the certificate, each named with the line to give.
        {{"--package", "a", "--cert", "@/notes.apk"},
         "",
         2,
         "",
         "--cert: @/notes.apk is an APK (a zip archive), not a certificate: give --cert-digest the "
         "line \"Signer #1 certificate SHA-1 digest: ...\" of apksigner verify --print-certs "
         "@/notes.apk\n"},
        {{"--package", "a", "--cert", "@/block.p7b"},
         "",
         2,
         "",
         "--cert: @/block.p7b is a PKCS#7 signature block (as an APK's META-INF/*.RSA), not a "
         "certificate: give --cert-digest the \"SHA1:\" line of keytool -printcert -file "
         "@/block.p7b, or the line \"Signer #1 certificate SHA-1 digest: ...\" of apksigner "
         "verify --print-certs on the APK\n"},
        {{"--package", "a", "--cert", "@/block.pem"},
         "",
         2,
         "",
         "--cert: @/block.pem is a PKCS#7 signature block"},

        // The C form.
        {{"--uid", "1000", "--format", "c"},
         "",
         0,
         "{ 0x3ef7fc74, 0x512c, 0xe856, { 0x98, 0x1e, 0x35, 0x72, 0x40, 0x59, 0x17, 0x62 } }\n",
         ""},
        {{"--format=c", "--package", "com.example.mail", "--package", "com.example.mail.sync",
          "--cert-digest", "a94a8fe5ccb19ba61c4c0873d391e987982fbbd3"},
         "",
         0,
         "{ 0x3d6a18ba, 0x708c, 0x6553, { 0x9f, 0x1c, 0xe3, 0x39, 0x74, 0x20, 0xda, 0x82 } }\n",
         ""},
        {{"--uid", "0", "--format", "xml"},
         "",
         2,
         "",
         "--format: \"xml\" is not a format: give text, json or c\n"},
        {{"--uid", "0", "--json", "--format", "c"},
         "",
         2,
         "",
         "--json and --format c disagree: give one of them\n"},
        {{"--uid", "0", "--format", "c", "--c-type", "TEEC_UUID"},
         "",
         2,
         "",
         "--c-type is for the C header that --table FILE --format c prints\n"},
        {{"--table", "-", "--c-name", "callers"},
         "",
         2,
         "",
         "--c-name is for the C header that --table FILE --format c prints\n"},
        {{"--table", "-", "--format", "c", "--c-name", "9lives"},
         "",
         2,
         "",
         "--c-name: \"9lives\" is not a C identifier (letters, digits and underscores, not "
         "beginning with a digit)\n"},
        {{"--table", "-", "--format", "c", "--c-type", "struct uuid"},
         "",
         2,
         "",
         "--c-type: \"struct uuid\" is not a type that holds the listener's UUID record: give "
         "TEE_UUID, a trusted application's (the default), or TEEC_UUID, a client's\n"},
        {{"--table", "-", "--format", "c", "--c-type", "uint8_t"},
         "",
         2,
         "",
         "--c-type: \"uint8_t\" is not a type that holds"},
        {{"--table", "-", "--format", "c", "--c-name", "int"},
         "",
         2,
         "",
         "--c-name: \"int\" is a keyword of C; give the array another name\n"},
        {{"--table", "-", "--format", "c", "--c-name", "static_assert"},
         "",
         2,
         "",
         "is a keyword of C"},
        {{"--table", "-", "--format", "c", "--c-name", "_Callers"},
         "",
         2,
         "",
         "--c-name: \"_Callers\" begins with an underscore, and C reserves such names at file "
         "scope, where the array is, for the compiler and its library; give another name\n"},
        {{"--table", "-", "--format", "c", "--c-name", "_callers"},
         "",
         2,
         "",
         "begins with an underscore"},
        {{"--table", "-", "--format", "c", "--c-type", "TEEC_UUID", "--c-name", "TEEC_UUID"},
         "",
         2,
         "",
         "--c-name: \"TEEC_UUID\" is the name of the array's type; give the array another name\n"},
        {{"--table", "-", "--format", "c"},
         "# no callers yet\n",
         2,
         "",
         "--table: <stdin> holds no identities, and a C array cannot be empty\n"},

        // Standard input for the digest, once.
        {{"--package", "a", "--cert-digest", "-", "--cert", "-"},
         "",
         2,
         "",
         "--cert-digest and --cert both given"},

        // Namespaces.
        {{"--uid", "0", "--namespace", "not-a-uuid"},
         "",
         2,
         "",
         "--namespace: \"not-a-uuid\" is not a UUID"},
        {{"--uid", "0", "--namespace", kDefaultNamespace + "0"}, "", 2, "", "is not a UUID"},
        {{"--uid", "0", "--namespace", "urn:uuid:{" + kDefaultNamespace + "}"},
         "",
         2,
         "",
         "--namespace: \"urn:uuid:{" + kDefaultNamespace +
                 "}\" is not a UUID (32 hexadecimal digits, grouped by dashes, alone, in braces or "
                 "after urn:uuid:)\n"},
        {{"--uid", "0", "--namespace", "{" + kDefaultNamespace}, "", 2, "", "is not a UUID"},

        // uuidgen's --name is no abbreviation of --namespace here; other abbreviations are.
        {{"--name", "1000"},
         "",
         2,
         "",
         "morrowgate-uuid: --name is uuidgen's option; morrowgate-uuid builds the name it "
         "hashes from the identity: give --uid N for a system uid, or --package NAME with "
         "--cert-digest DIGEST for an app (--namespace UUID names the namespace)\n" +
                 kHint},
        {{"--uid", "0", "--name=" + kDefaultNamespace}, "", 2, "", "--name is uuidgen's option"},
        {{"--nam", kDefaultNamespace, "--uid", "1000"},
         "",
         0,
         uuidLine("3EF7FC74-512C-E856-981E-357240591762"),
         ""},
        {{"--package", "--name", "--cert-digest", kCountingDigest},
         "",
         0,
         uuidLine("66F7E4F1-DB41-4C50-82E5-F2288C9857F2"),
         kWarning + "\"--name\" has one segment"},
        {{"--list-uids", "--format", "c"}, "", 2, "", "--list-uids prints text or JSON, not C\n"},

        // Tables: what cannot be read, and what does not combine.
        {{"--table", "@/missing.txt"},
         "",
         2,
         "",
         "--table: cannot read @/missing.txt: No such file or directory"},
        {{"--table", "@/directory"}, "", 2, "", "--table: cannot read @/directory: Is a directory"},
        {{"--table", ""}, "", 2, "", "--table needs a file name ('-' for standard input)"},
        {{"--table", "-", "--uid", "0"},
         "",
         2,
         "",
         "--table gives the identities itself and cannot be combined with --uid"},
        {{"--table", "-", "--package", "a", "--cert-digest", kCountingDigest},
         "",
         2,
         "",
         "cannot be combined"},
        {{"--table", "-"},
         "# nothing but a comment\n\n",
         0,
         "",
         "morrowgate-uuid: warning: <stdin> holds no identities\n"},
};

std::string substituteDirectory(const std::string& text, const std::string& directory) {
    std::string out = text;
    for (size_t at = out.find("@/"); at != std::string::npos; at = out.find("@/", at)) {
        out.replace(at, 1, directory);
        at += directory.size();
    }
    return out;
}

TEST_F(UuidToolCommandLine, EachInputGivesItsExitStatusOutputAndMessage) {
    for (const Case& c : kCases) {
        std::vector<std::string> arguments;
        std::string shown;
        for (const std::string& argument : c.arguments) {
            arguments.push_back(substituteDirectory(argument, sDir));
            shown += " [" + arguments.back() + "]";
        }
        SCOPED_TRACE("arguments:" + shown);
        if (!givesNamespace(arguments)) {
            arguments.insert(arguments.begin(), {"--namespace", kDefaultNamespace});
        }
        RunOptions options;
        options.input = c.input;
        const RunResult run = runTool(arguments, options);
        EXPECT_EQ(c.exitStatus, run.exitStatus);
        EXPECT_EQ(c.out, run.out);
        if (c.err.empty()) {
            EXPECT_EQ("", run.err);
        } else {
            EXPECT_NE(std::string::npos, run.err.find(substituteDirectory(c.err, sDir))) << run.err;
            EXPECT_EQ(0u, run.err.find("morrowgate-uuid: ")) << run.err;
        }
        if (c.exitStatus == 2) {
            EXPECT_EQ(kHint,
                      run.err.substr(run.err.size() - std::min(run.err.size(), kHint.size())));
        }
    }
}

// ---- Both programs, the tool and its reference script, through one table of inputs ----

// A program that prints the listener's UUIDs, and how to run it.
struct Program {
    const char* name;
    std::string hint;  // the last line of its refusals
    RunResult (*run)(const std::vector<std::string>& arguments, const RunOptions& options);
};

RunResult runScript(const std::vector<std::string>& arguments, const RunOptions& options) {
    // -S: the script needs the standard library alone, and the site hooks of whatever else is
    // installed would only slow each of the many runs.
    std::vector<std::string> command = {"-S", MORROWGATE_UUID_SCRIPT};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runProgram(PYTHON3_EXECUTABLE, command, options);
}

void PrintTo(const Program& program, std::ostream* out) {
    *out << program.name;
}

const Program kPrograms[] = {
        {"morrowgate-uuid", kHint, runTool},
        {"morrowgate-uuid.py", "Try 'morrowgate-uuid.py --help'.\n", runScript},
};

struct BothCase {
    const char* what;
    std::vector<std::string> arguments;
    std::string input;  // standard input
    int exitStatus;
    std::string out;  // all of stdout
    std::string err;  // a part of stderr that both print; empty: not looked at
};

const std::string kBom = "\xEF\xBB\xBF";

std::vector<std::string> signedWith(const std::string& digest) {
    return {"--package", "com.example.signed", "--cert-digest", digest};
}

// Every form of a digest as people paste it, and of the other inputs both programs take. The
// UUIDs come from data/identity-vectors.txt or from python3's hashlib, as computed there.
const BothCase kBothCases[] = {
        // Standard input that holds nothing at all.
        {"nothing on standard input", signedWith("-"), "", 2, "",
         "--cert-digest: standard input is empty"},

        // Package names: an empty one among others adds nothing, as it does in the listener.
        {"an empty package name among others",
         {"--package", "", "--package", "com.example.signed", "--cert-digest", kSignerDigest},
         "",
         0,
         uuidLine(kSignerUuid),
         ""},
        {"empty package names alone",
         {"--package", "", "--package", "", "--cert-digest", kSignerDigest},
         "",
         2,
         "",
         "the package names total 0 bytes"},
        {"a package named like an option",
         {"--package", "-x", "--cert-digest", kCountingDigest},
         "",
         0,
         uuidLine("FAFD629D-1864-2259-9D7C-52421B3858B1"),
         ""},
        {"a package named like an option, after '='",
         {"--package=-x", "--cert-digest", kCountingDigest},
         "",
         0,
         uuidLine("FAFD629D-1864-2259-9D7C-52421B3858B1"),
         ""},

        // Namespaces as Python's uuid module takes them too.
        {"a namespace in braces",
         {"--uid", "1000", "--namespace", "{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"},
         "",
         0,
         uuidLine("7190B5FE-578C-3B5F-8AF2-CF0EB208AD16"),
         ""},
        {"a namespace as a URN",
         {"--uid", "1000", "--namespace", "URN:UUID:6ba7b810-9dad-11d1-80b4-00c04fd430c8"},
         "",
         0,
         uuidLine("7190B5FE-578C-3B5F-8AF2-CF0EB208AD16"),
         ""},

        // System uids by name.
        {"uid system",
         {"--uid", "system"},
         "",
         0,
         uuidLine("3EF7FC74-512C-E856-981E-357240591762"),
         ""},
        {"uid root", {"--uid=root"}, "", 0, uuidLine("6D62B738-0262-9556-92FB-F9265B16E6A6"), ""},
        {"uid shell",
         {"--uid", "shell"},
         "",
         0,
         uuidLine("AFA25106-1417-4150-9E5E-5FC709FA3274"),
         ""},
        {"uid media",
         {"--uid", "media"},
         "",
         0,
         uuidLine("4E7A0367-8FA7-5E5B-909B-A1C76F7FF5C8"),
         ""},
        {"a name in another case",
         {"--uid", "SYSTEM"},
         "",
         2,
         "",
         "--uid: \"SYSTEM\" is not a uid name: names are case-sensitive, and uid 1000 is "
         "\"system\""},
        {"an OEM uid by number",
         {"--uid", "2900"},
         "",
         0,
         uuidLine("C2772B26-CDF8-165E-86E7-4EEB0E17755F"),
         ""},
        {"an OEM uid by name",
         {"--uid", "oem_2900"},
         "",
         2,
         "",
         "is neither a number nor the name of a fixed system uid"},
        {"a long uid, cut where it is shown",
         {"--uid", repeat("0", 1000) + "20000"},
         "",
         2,
         "",
         "--uid: 00000000000000000000... (1005 digits) is refused by the listener"},
        {"the name of no system uid",
         {"--uid", "app"},
         "",
         2,
         "",
         "is neither a number nor the name of a fixed system uid"},

        // Tables as editors and other programs leave them.
        {"a table with a byte-order mark, CR LF, pairs, a uid by name and an empty name",
         {"--table", "-"},
         kBom + "# from Windows\r\nsystem - -\r\n10057 9C:04:74:A5:FC:A1:85:ED:93:2E:57:7E:6A:A6:" +
                 "C6:64:4E:40:49:6A com.example.notes\r\n10061 " +
                 "a94a8fe5ccb19ba61c4c0873d391e987982fbbd3 "
                 "com.example.mail,,com.example.mail.sync\r\n",
         0,
         "1000 3EF7FC74-512C-E856-981E-357240591762\n"
         "10057 CAE67DAE-700D-C75C-9726-C8E566CF90C4\n"
         "10061 3D6A18BA-708C-6553-9F1C-E3397420DA82\n",
         ""},
        {"an app under its old and its new key, a line for each",
         {"--table", "-"},
         "10057 9232639586d221880726f9b2d51f102adbbf78ad com.example.notes  # the old key\n"
         "10057 c927874d90b83d8ded9e94eaabd5f5b94f25d77d com.example.notes  # the new key\n",
         0,
         "10057 0CA3C8C1-4E70-AA55-9C59-39053154BF10\n"
         "10057 79367672-34CD-9652-8509-D7A36EBB3FBE\n",
         ""},
        {"a table as JSON",
         {"--table", "-", "--json"},
         "shell - -\n10000 " + kCountingDigest + " com.example.app\n",
         0,
         "{\"uuid\":\"AFA25106-1417-4150-9E5E-5FC709FA3274\",\"wire_bytes\":"
         "\"0651a2af171450419e5e5fc709fa3274\",\"namespace\":\"" +
                 kDefaultNamespace +
                 "\",\"kind\":\"system\",\"uid\":2000,\"name\":\"2000\"}\n"
                 "{\"uuid\":\"FF6AA777-6BF1-A559-838C-A82CB7617E4B\",\"wire_bytes\":"
                 "\"77a76afff16b59a5838ca82cb7617e4b\",\"namespace\":\"" +
                 kDefaultNamespace +
                 "\",\"kind\":\"application\",\"uid\":10000,\"packages\":[\"com.example.app\"],"
                 "\"certificate_digest\":\"" +
                 kCountingDigest + "\",\"name\":\"com.example.app" + kCountingDigest + "\"}\n",
         ""},
        {"a bad table line",
         {"--table", "-"},
         "1000 - -\n20000 - -\n",
         2,
         "",
         "<stdin>: 1 bad line, so nothing was printed"},

        // The command line's shape.
        {"--json and --format text",
         {"--uid", "0", "--json", "--format", "text"},
         "",
         2,
         "",
         "--json and --format text disagree"},
        {"an unknown option",
         {"--uid", "0", "--verbose"},
         "",
         2,
         "",
         "unknown option \"--verbose\""},
};

class BothPrograms : public ::testing::TestWithParam<Program> {};

std::string programLabel(const ::testing::TestParamInfo<Program>& info) {
    return info.param.run == runTool ? "Tool" : "ReferenceScript";
}

INSTANTIATE_TEST_SUITE_P(ToolAndScript, BothPrograms, ::testing::ValuesIn(kPrograms), programLabel);

TEST_P(BothPrograms, EachInputGivesTheAnswerOfTheTable) {
    const Program& program = GetParam();
    for (const BothCase& c : kBothCases) {
        SCOPED_TRACE(std::string(program.name) + ": " + c.what);
        std::vector<std::string> arguments = c.arguments;
        if (!givesNamespace(arguments)) {
            arguments.insert(arguments.begin(), {"--namespace", kDefaultNamespace});
        }
        RunOptions options;
        options.input = c.input;
        const RunResult run = program.run(arguments, options);
        EXPECT_EQ(c.exitStatus, run.exitStatus) << run.err;
        EXPECT_EQ(c.out, run.out);
        EXPECT_NE(std::string::npos, run.err.find(c.err)) << run.err;
        EXPECT_EQ(std::string::npos, run.err.find("Traceback")) << run.err;
        if (c.exitStatus != 2) continue;
        // A refusal is one line that names the program, and the hint; a table's bad lines
        // are named each, then the program says it printed nothing.
        const bool table =
                std::find(c.arguments.begin(), c.arguments.end(), "--table") != c.arguments.end();
        const std::string last = table ? "" : program.hint;
        const std::string named = std::string(program.name) + ": ";
        EXPECT_NE(std::string::npos, ("\n" + run.err).find("\n" + named)) << run.err;
        EXPECT_EQ(last, run.err.substr(run.err.size() - std::min(run.err.size(), last.size())));
    }
}

TEST(UidNames, BothProgramsListTheSameNames) {
    const RunResult tool = runTool({"--list-uids"});
    const RunResult script = runScript({"--list-uids"}, {});
    EXPECT_EQ(0, tool.exitStatus) << tool.err;
    EXPECT_EQ(0, script.exitStatus) << script.err;
    EXPECT_EQ(tool.out, script.out);
    const RunResult toolJson = runTool({"--list-uids", "--json"});
    const RunResult scriptJson = runScript({"--list-uids", "--format", "json"}, {});
    EXPECT_EQ(0, toolJson.exitStatus) << toolJson.err;
    EXPECT_EQ(toolJson.out, scriptJson.out);
    // The same uids, in the same order, as one JSON object a line.
    std::istringstream text(tool.out);
    std::istringstream json(toolJson.out);
    for (std::string textLine, jsonLine; std::getline(text, textLine);) {
        ASSERT_TRUE(std::getline(json, jsonLine)) << textLine;
        const std::string uid = textLine.substr(0, textLine.find(' '));
        const std::string name = textLine.substr(textLine.rfind(' ') + 1);
        EXPECT_EQ("{\"uid\":" + uid + ",\"name\":\"" + name + "\"}", jsonLine);
    }
    // Fixed ids of every kind, the names the header's comment makes exceptions of among them;
    // no ranges, and nothing outside the system uids.
    for (const char* line :
         {"0     root\n", "1000  system\n", "1013  media\n", "1031  mediadrm\n", "1040  mediaex\n",
          "1046  mediacodec\n", "2000  shell\n", "3003  inet\n", "9999  nobody\n"}) {
        EXPECT_NE(std::string::npos, tool.out.find(line)) << line;
    }
    for (const char* absent :
         {"media_drm", "oem_reserved", "_start", "_end", " app\n", " user\n", "overflowuid"}) {
        EXPECT_EQ(std::string::npos, tool.out.find(absent)) << absent;
    }
}

// ---- --table --format c: a header for a trusted application's source ----

// The UUIDs from python3's hashlib, the C initialisers their records' fields.
TEST(UuidToolCHeader, ATableBecomesAGuardedArrayWithAnInitialiserAndACommentALine) {
    RunOptions options;
    options.input =
            "system - -\n"
            "10061 a94a8fe5ccb19ba61c4c0873d391e987982fbbd3 "
            "com.example.mail,com.example.mail.sync\n"
            // A name may hold what would end the comment, or open another, or a C string.
            "10070 " +
            kCountingDigest + " com.example/*x*/y\"?\?=\\\n";
    const RunResult run = runTool({"--namespace", kDefaultNamespace, "--table", "-", "--format",
                                   "c", "--c-type", "TEEC_UUID", "--c-name", "ta_callers"},
                                  options);
    EXPECT_EQ(0, run.exitStatus) << run.err;
    EXPECT_EQ(
            "/* The UUIDs libMorrowgate_listener answers for the callers listed in \"<stdin>\",\n"
            " * under the namespace BF90145D-353A-47E1-A7DF-04616F94D779; made by "
            "morrowgate-uuid " MORROWGATE_VERSION
            ".\n"
            " * Include it after the header that defines TEEC_UUID. */\n"
            "#ifndef TA_CALLERS_H\n"
            "#define TA_CALLERS_H\n"
            "\n"
            "static const TEEC_UUID ta_callers[] = {\n"
            "    { 0x3ef7fc74, 0x512c, 0xe856, { 0x98, 0x1e, 0x35, 0x72, 0x40, 0x59, 0x17, 0x62 } "
            "}, /* uid 1000 (system), 3EF7FC74-512C-E856-981E-357240591762: system uid */\n"
            "    { 0x3d6a18ba, 0x708c, 0x6553, { 0x9f, 0x1c, 0xe3, 0x39, 0x74, 0x20, 0xda, 0x82 } "
            "}, /* uid 10061, 3D6A18BA-708C-6553-9F1C-E3397420DA82: \"com.example.mail\", "
            "\"com.example.mail.sync\"; certificate SHA-1 a94a8fe5ccb19ba61c4c0873d391e987982fbbd3 "
            "*/\n"
            "    { 0x6bd33fd5, 0x7e19, 0x7e5e, { 0x84, 0xf5, 0x42, 0x2c, 0x22, 0x66, 0x0f, 0xd9 } "
            "}, /* uid 10070, 6BD33FD5-7E19-7E5E-84F5-422C22660FD9: "
            "\"com.example/\\*x*\\/y\\x22?\?=\\x5C\"; "
            "certificate SHA-1 000102030405060708090a0b0c0d0e0f10111213 */\n"
            "};\n"
            "\n"
            "#define TA_CALLERS_COUNT 3\n"
            "\n"
            "/* Who each entry is: a system uid's name, or an app's package names. */\n"
            "static const char *const ta_callers_names[] = {\n"
            "    \"system\",\n"
            "    \"com.example.mail,com.example.mail.sync\",\n"
            "    \"com.example/*x*/y\\\"\\?\\?=\\\\\",\n"
            "};\n"
            "\n"
            "/* The index of |uuid| in ta_callers, or -1 when it is none of them. */\n"
            "static inline int ta_callers_lookup(const TEEC_UUID *uuid)\n"
            "{\n"
            "    int i;\n"
            "    int k;\n"
            "    for (i = 0; i < TA_CALLERS_COUNT; i++) {\n"
            "        const TEEC_UUID *entry = &ta_callers[i];\n"
            "        if (entry->timeLow != uuid->timeLow || entry->timeMid != uuid->timeMid ||\n"
            "            entry->timeHiAndVersion != uuid->timeHiAndVersion)\n"
            "            continue;\n"
            "        for (k = 0; k < 8; k++) {\n"
            "            if (entry->clockSeqAndNode[k] != uuid->clockSeqAndNode[k])\n"
            "                break;\n"
            "        }\n"
            "        if (k == 8)\n"
            "            return i;\n"
            "    }\n"
            "    return -1;\n"
            "}\n"
            "\n"
            "#endif /* TA_CALLERS_H */\n",
            run.out);
}

TEST(UuidToolCHeader, ByDefaultItIsATrustedApplicationsTeeUuidArray) {
    RunOptions options;
    options.input = "1000 - -\n";
    const RunResult run = runTool({"--table", "-", "--format", "c"}, options);
    EXPECT_EQ(0, run.exitStatus) << run.err;
    for (const char* line : {"#ifndef MORROWGATE_ALLOWED_CALLERS_H\n",
                             "static const TEE_UUID morrowgate_allowed_callers[] = {\n",
                             "#define MORROWGATE_ALLOWED_CALLERS_COUNT 1\n"}) {
        EXPECT_NE(std::string::npos, run.out.find(line)) << line;
    }
}

// ---- --table: every line's UUID, or nothing at all ----

// data/batch-table.txt and its expected outputs, made with python3's hashlib (not with this
// program or the reference script) under the default namespace.
TEST(UuidToolTable, PrintsEveryLineAsTheVectorsMadeOutsideTheCodeSay) {
    const std::string table = kData + "/batch-table.txt";
    const std::string expectedPlain = readFile(kData + "/batch-table.expected");
    const std::string expectedJson = readFile(kData + "/batch-table.expected.jsonl");
    ASSERT_FALSE(expectedPlain.empty());
    ASSERT_FALSE(expectedJson.empty());
    const std::string warnings =
            ":11: warning: uid 5 is a system uid: its UUID is that of \"5\", and the listener "
            "never asks for its packages or digest\n"
            ":12: warning: package \"" +
            repeat("a", 255) +
            "\" has one segment; Android package names have two or more, separated by dots\n";
    struct Form {
        std::vector<std::string> arguments;
        std::string input;
        std::string expected;
        std::string label;
    } forms[] = {
            {{"--table", table}, "", expectedPlain, table},
            {{"--table=" + table, "--json"}, "", expectedJson, table},
            {{"--table", "-"}, readFile(table), expectedPlain, "<stdin>"},
            {{"--json", "--table", "-"}, readFile(table), expectedJson, "<stdin>"},
    };
    for (Form& form : forms) {
        SCOPED_TRACE(form.arguments[0] + " " + form.arguments.back());
        form.arguments.insert(form.arguments.end(), {"--namespace", kDefaultNamespace});
        RunOptions options;
        options.input = form.input;
        const RunResult run = runTool(form.arguments, options);
        EXPECT_EQ(0, run.exitStatus) << run.err;
        EXPECT_EQ(form.expected, run.out);
        std::string expectedErr;
        std::istringstream lines(warnings);
        std::string line;
        while (std::getline(lines, line)) expectedErr += form.label + line + "\n";
        EXPECT_EQ(expectedErr, run.err);
    }
}

TEST_P(BothPrograms, ABadTableLineIsNamedAndNothingIsPrinted) {
    const Program& program = GetParam();
    const std::string first = "10000 " + kCountingDigest + " com.example.app\n";
    const std::string last = "1000 - -\n";
    struct BadLine {
        std::string line;    // put between two good lines, as line 2
        std::string reason;  // what follows "<stdin>:2: "
    } cases[] = {
            {"20000 - -",
             "uid 20000 is refused by the listener: uids of 20000 and above have no UUID"},
            {"2147483647 - -", "uid 2147483647 is refused by the listener"},
            {"2147483648 - -", "uid \"2147483648\" is not a number from 0 to 2147483647"},
            {"SYSTEM - -",
             "uid \"SYSTEM\" is not a uid name: names are case-sensitive, and uid 1000 is "
             "\"system\""},
            {"oem_2900 - -",
             "uid \"oem_2900\" is neither a number nor the name of a fixed system uid"},
            {"10001 0badc0de com.example.short",
             "uid 10001: the certificate digest is 4 bytes, and the listener refuses any but 20"},
            {"10001 - com.example.none", "uid 10001: the certificate digest is 0 bytes"},
            {"10001 " + kCountingDigest + "14 com.example.long",
             "uid 10001: the certificate digest is 21 bytes, and the listener refuses any but "
             "20\n"},
            {"10001 " + repeat("ab", 32) + " com.example.sha256",
             "uid 10001: the certificate digest is 32 bytes, and the listener refuses any but 20; "
             "32 bytes is the size of a SHA-256 digest, and the listener takes the certificate's "
             "SHA-1\n"},
            {"10001 " + repeat("AB:", 15) + "AB com.example.md5",
             "uid 10001: the certificate digest is 16 bytes, and the listener refuses any but 20; "
             "16 bytes is the size of an MD5 digest"},
            {"10001 " + kCountingDigest + " -",
             "uid 10001: the package names total 0 bytes, and the listener answers only 1 to 255"},
            {"10001 " + kCountingDigest + " " + repeat("a", 256),
             "uid 10001: the package names total 256 bytes"},
            {"10001 " + kCountingDigest + " " + repeat("a", 128) + "," + repeat("b", 128),
             "uid 10001: the package names total 256 bytes"},
            // The certificate is checked first, as the listener checks it.
            {"10001 00 -", "uid 10001: the certificate digest is 1 byte,"},
            {"10001 " + kCountingDigest + " ,", "uid 10001: the package names total 0 bytes"},
            {"10001 " + kCountingDigest + " com.ex\xc0\xafmple",
             "package name \"com.ex\\xC0\\xAFmple\" is not UTF-8"},
            {"10001 abc com.example.odd", "digest \"abc\" has an odd number of hex digits"},
            {"10001 0g com.example.g", "digest \"0g\" is not hexadecimal"},
            {"10001 00:11:2 com.example.pairs",
             "digest \"00:11:2\" is not in colon-separated pairs of hex digits"},
            {"10001 " + kCountingDigest,
             "expected '<uid> <digest> <package>[,<package>...]', found 2 field(s)"},
            // A uid's lines are one app's, one for each certificate.
            {"10000 " + kSignerDigest + " com.example.other",
             "uid 10000 was given on line 1 with other package names; the lines of a uid are one "
             "app's, one for each certificate it is signed with\n"},
            {"10000 " + kCountingDigest + " com.example.app",
             "uid 10000 was given on line 1 with the same package names and certificate digest\n"},
            // Package names no Android package holds, in one message with --package.
            {"10001 " + kCountingDigest + " com.example" + std::string(1, '\0') + "x",
             "package name \"com.example\\x00x\" holds the control character \"\\x00\", which no "
             "Android package name holds\n"},
            {"10001 " + kCountingDigest + " a.b,com.\x1b[31mred",
             "package name \"com.\\x1B[31mred\" holds the control character \"\\x1B\""},
            {"10001 " + kCountingDigest + " com.example\xc2\x85",
             "package name \"com.example\\xC2\\x85\" holds the control character \"\\xC2\\x85\""},
            // Fields are read in turn: the first fault is the one named.
            {"10001 0g com.example" + std::string(1, '\0'), "digest \"0g\" is not hexadecimal\n"},
            // Blanks and tabs separate fields, and a CR ends a line only before its LF.
            {"10001\v" + kCountingDigest + " com.example.vt",
             "expected '<uid> <digest> <package>[,<package>...]', found 2 field(s)"},
            {"10001 " + kCountingDigest + "\f\x1c com.example.ff",
             "digest \"000102030405060708090a0b0c0d0e0f10111213\\x0C\\x1C\" is not hexadecimal"},
            {"10001 " + kCountingDigest + " com.example.cr\r,x",
             "package name \"com.example.cr\\r\" holds the control character \"\\r\""},
    };
    for (const BadLine& bad : cases) {
        SCOPED_TRACE(bad.line);
        for (const char* json : {"", "--json"}) {
            std::vector<std::string> arguments = {"--table", "-"};
            if (*json != '\0') arguments.push_back(json);
            RunOptions options;
            options.input = first + bad.line + "\n" + last;
            const RunResult run = program.run(arguments, options);
            EXPECT_EQ(2, run.exitStatus);
            EXPECT_EQ("", run.out);
            EXPECT_EQ(0u, run.err.find("<stdin>:2: " + bad.reason)) << run.err;
            EXPECT_NE(std::string::npos, run.err.find(std::string(program.name) +
                                                      ": <stdin>: 1 bad line, so nothing was "
                                                      "printed\n"))
                    << run.err;
        }
    }
}

TEST_P(BothPrograms, EveryBadTableLineIsReportedInFileOrder) {
    const Program& program = GetParam();
    RunOptions options;
    // The last line is refused by the tool's reading of the table, after the format's: a system
    // uid's lines are not an app's several certificates.
    options.input = "20000 - -\n0 - -\n10000 00 a.b\nnonsense\n0 00 -\n";
    const RunResult run = program.run({"--table", "-"}, options);
    EXPECT_EQ(2, run.exitStatus);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(
            "<stdin>:1: uid 20000 is refused by the listener: uids of 20000 and above have no "
            "UUID\n"
            "<stdin>:3: uid 10000: the certificate digest is 1 byte, and the listener refuses "
            "any but 20\n"
            "<stdin>:4: expected '<uid> <digest> <package>[,<package>...]', found 1 field(s)\n"
            "<stdin>:5: uid 0 was given on line 2 already: a system uid has one UUID\n" +
                    std::string(program.name) + ": <stdin>: 4 bad lines, so nothing was printed\n",
            run.err);
}

// ---- Digest lines: data/digest-lines.txt, one table of cases that both programs are held to ----

struct DigestLineCase {
    std::string what;
    bool onInput;        // given on standard input, to --cert-digest -
    std::string digest;  // the digest taken; empty when the line is refused
    std::string reason;  // what follows the quoted input in the refusal
    std::string input;
};

// The table's INPUT as typed: \t, \r, \n, \\, \xHH for a byte and \{N}C for N times C.
std::string unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char kind = text[++i];
        if (kind == 't' || kind == 'r' || kind == 'n' || kind == '\\') {
            out += kind == 't' ? '\t' : kind == 'r' ? '\r' : kind == 'n' ? '\n' : '\\';
        } else if (kind == 'x') {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (kind == '{') {
            const size_t close = text.find('}', i);
            out += std::string(std::stoul(text.substr(i + 1, close - i - 1)), text[close + 1]);
            i = close + 1;
        } else {
            ADD_FAILURE() << "unknown escape in " << text;
        }
    }
    return out;
}

const std::vector<DigestLineCase>& digestLineCases() {
    static const std::vector<DigestLineCase> kCases = [] {
        std::vector<DigestLineCase> loaded;
        for (const std::string& line : dataLines("digest-lines.txt")) {
            std::vector<std::string> fields;
            size_t begin = 0;
            for (int i = 0; i < 3; ++i) {
                const size_t bar = line.find(" | ", begin);
                fields.push_back(line.substr(begin, bar - begin));
                begin = bar == std::string::npos ? line.size() : bar + 3;
            }
            fields.push_back(line.substr(std::min(begin, line.size())));
            const std::string refused = "refused ";
            const bool isRefused = fields[2].compare(0, refused.size(), refused) == 0;
            loaded.push_back({fields[0], fields[1] == "stdin", isRefused ? "" : fields[2],
                              isRefused ? fields[2].substr(refused.size()) : "",
                              unescaped(trimmed(fields[3]))});
        }
        return loaded;
    }();
    return kCases;
}

// Each line taken or refused alike by the tool and the script, a refusal in the same words, one
// line of bounded length however long the input, and the hint.
TEST(DigestLines, BothProgramsTakeOrRefuseEachLineInTheSameWords) {
    ASSERT_GE(digestLineCases().size(), 40u) << "digest-lines.txt did not load";
    for (const DigestLineCase& c : digestLineCases()) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> refusals;
        for (const Program& program : kPrograms) {
            std::vector<std::string> arguments = {"--json",
                                                  "--namespace",
                                                  kDefaultNamespace,
                                                  "--package",
                                                  "com.example.signed",
                                                  "--cert-digest",
                                                  c.onInput ? "-" : c.input};
            ASSERT_TRUE(c.onInput || c.input.find('\0') == std::string::npos)
                    << "a NUL cannot be an argument";
            RunOptions options;
            if (c.onInput) options.input = c.input;
            const RunResult run = program.run(arguments, options);
            if (c.reason.empty()) {
                EXPECT_EQ(0, run.exitStatus) << program.name << ": " << run.err;
                EXPECT_NE(std::string::npos,
                          run.out.find("\"certificate_digest\":\"" + c.digest + "\""))
                        << program.name << ": " << run.out;
                EXPECT_EQ("", run.err) << program.name;
                continue;
            }
            EXPECT_EQ(2, run.exitStatus) << program.name;
            EXPECT_EQ("", run.out) << program.name;
            const std::string named = std::string(program.name) + ": ";
            const std::string line = run.err.substr(0, run.err.find('\n'));
            EXPECT_EQ(0u, line.find(named + "--cert-digest: \"")) << line;
            EXPECT_TRUE(endsWith(line, "\" " + c.reason) || endsWith(line, " bytes) " + c.reason))
                    << program.name << " says:\n  " << line << "\nthe table:\n  " << c.reason;
            EXPECT_LE(line.size(), 2000u) << "a refusal cuts what it shows";
            EXPECT_EQ(line + "\n" + program.hint, run.err) << program.name;
            refusals.push_back(line.substr(std::min(line.size(), named.size())));
        }
        if (refusals.size() == 2) {
            EXPECT_EQ(refusals[0], refusals[1]);
        }
    }
}

// ---- Output that cannot be written ----

TEST_P(BothPrograms, AFullDiskOrAClosedPipeExitsWith1AndSaysSo) {
    const std::string table = kData + "/batch-table.txt";
    const std::vector<std::vector<std::string>> commands = {
            {"--uid", "1000"}, {"--uid", "1000", "--json"}, {"--help"},
            {"--version"},     {"--table", table},          {"--list-uids"},
    };
    const Program& program = GetParam();
    for (const std::vector<std::string>& arguments : commands) {
        SCOPED_TRACE(std::string(program.name) + " " + arguments[0]);
        const std::string message =
                std::string(program.name) + ": cannot write to standard output: ";
        RunOptions full;
        full.outputPath = "/dev/full";
        const RunResult toFull = program.run(arguments, full);
        EXPECT_EQ(1, toFull.exitStatus);
        EXPECT_TRUE(endsWith(toFull.err, message + "No space left on device\n")) << toFull.err;

        RunOptions closed;
        closed.closedOutput = true;
        const RunResult toClosed = program.run(arguments, closed);
        EXPECT_EQ(1, toClosed.exitStatus) << "a program killed by SIGPIPE reports nothing";
        EXPECT_TRUE(endsWith(toClosed.err, message + "Broken pipe\n")) << toClosed.err;
    }
}

// ---- A certificate made now, by openssl, with its digest computed by python ----

TEST(UuidToolFreshCertificate, DigestOfAFreshCertificateMatchesPythonsSha1OfItsDer) {
    if (runProgram("/bin/sh", {"-c", "command -v openssl && command -v python3"}).exitStatus != 0) {
        GTEST_SKIP() << "needs the openssl and python3 commands";
    }
    char pattern[] = "/tmp/morrowgate-uuid-cert.XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string dir = pattern;
    const RunResult made = runProgram(
            "/bin/sh",
            {"-c", "cd '" + dir +
                           "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem "
                           "-subj /CN=fresh -days 1 -out cert.pem && "
                           "openssl x509 -in cert.pem -outform DER -out cert.der"});
    ASSERT_EQ(0, made.exitStatus) << made.err;
    const RunResult digest = runProgram(
            "/bin/sh", {"-c",
                        "python3 -c 'import hashlib,sys; "
                        "print(hashlib.sha1(open(sys.argv[1],\"rb\").read()).hexdigest())' '" +
                                dir + "/cert.der'"});
    ASSERT_EQ(0, digest.exitStatus) << digest.err;
    const std::string expected = digest.out.substr(0, 40);
    const RunResult fingerprint = runProgram(
            "openssl", {"x509", "-in", dir + "/cert.pem", "-noout", "-fingerprint", "-sha1"});
    ASSERT_EQ(0, fingerprint.exitStatus) << fingerprint.err;
    const std::string fingerprintLine = fingerprint.out.substr(0, fingerprint.out.find('\n'));

    const RunResult direct = runTool({"--json", "--package", "p", "--cert-digest", expected});
    EXPECT_NE(std::string::npos, direct.out.find("\"certificate_digest\":\"" + expected + "\""))
            << direct.out;
    RunOptions pemOnInput;
    pemOnInput.input = readFile(dir + "/cert.pem");
    for (const auto& [what, run] : {
                 std::make_pair("PEM file",
                                runTool({"--json", "--package", "p", "--cert", dir + "/cert.pem"})),
                 std::make_pair("DER file",
                                runTool({"--json", "--package", "p", "--cert", dir + "/cert.der"})),
                 std::make_pair("PEM on standard input",
                                runTool({"--json", "--package", "p", "--cert", "-"}, pemOnInput)),
                 std::make_pair("openssl's line", runTool({"--json", "--package", "p",
                                                           "--cert-digest", fingerprintLine})),
         }) {
        SCOPED_TRACE(what);
        EXPECT_EQ(0, run.exitStatus) << run.err;
        EXPECT_EQ(direct.out, run.out);
    }
    for (const char* file : {"key.pem", "cert.pem", "cert.der"}) unlink((dir + "/" + file).c_str());
    rmdir(dir.c_str());
}

}  // namespace
}  // namespace morrowgate::testing
