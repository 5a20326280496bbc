// morrowgate-uuid as its users run it: the UUIDs it prints, checked against vectors computed
// outside the code, and its refusals of bad input.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Subprocess.h"

namespace morrowgate::testing {
namespace {

const std::string kTool = MORROWGATE_UUID_TOOL;
const std::string kData = TOOLS_TEST_DATA_DIR;
const std::string kDefaultNamespace = "BF90145D-353A-47E1-A7DF-04616F94D779";

RunResult runTool(const std::vector<std::string>& arguments) {
    return runBuiltProgram(kTool, arguments);
}

std::string repeat(const std::string& text, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += text;
    return out;
}

const std::string kCountingDigest = "000102030405060708090a0b0c0d0e0f10111213";
const std::string kMailDigest = "a94a8fe5ccb19ba61c4c0873d391e987982fbbd3";
// SHA-1 of tests/tools/data/signer.der, the DER form of signer.pem: python3 hashlib.sha1 over
// ssl.PEM_cert_to_DER_cert(signer.pem); `openssl x509 -fingerprint -sha1` prints the same.
const std::string kSignerDigest = "9432602e13c4a4434fdf5174d6e194923aefa735";

struct Vector {
    const char* identity;
    std::vector<std::string> arguments;  // --namespace is added when a case gives none
    const char* uuid;
};

// Expected values made with python3 alone: hashlib.sha1(namespace's 16 in-memory little-endian
// bytes + name).digest()[:16]; byte6 = (b & 0x0F) | 0x50; byte8 = (b & 0x1F) | 0x80; text as
// %08X of the little-endian u32 at bytes 0-3, %04X of the u16s at 4-5 and 6-7, then bytes 8-9
// and 10-15 in upper-case hex. Namespace BF90145D-353A-47E1-A7DF-04616F94D779 unless given.
const Vector kVectors[] = {
        {"uid 0: name \"0\"", {"--uid", "0"}, "6D62B738-0262-9556-92FB-F9265B16E6A6"},
        {"uid 1000", {"--uid", "1000"}, "3EF7FC74-512C-E856-981E-357240591762"},
        {"uid 9999, the last system uid",
         {"--uid", "9999"},
         "C71E1E5B-89D3-9F5B-8B96-1B32961C12E0"},
        {"uid 01000 hashes as 1000", {"--uid", "01000"}, "3EF7FC74-512C-E856-981E-357240591762"},
        {"uid=7 form", {"--uid=7"}, "7E1DDF03-ECFC-0151-9131-5DE6A9ED3A01"},
        {"one package, 55-byte name",
         {"--package", "com.example.app", "--cert-digest", kCountingDigest},
         "FF6AA777-6BF1-A559-838C-A82CB7617E4B"},
        {"digest in upper case hashes as lower case",
         {"--package", "com.example.app", "--cert-digest",
          "000102030405060708090A0B0C0D0E0F10111213"},
         "FF6AA777-6BF1-A559-838C-A82CB7617E4B"},
        {"digest as openssl fingerprint pairs",
         {"--package", "com.example.app", "--cert-digest",
          "00:01:02:03:04:05:06:07:08:09:0A:0B:0C:0D:0E:0F:10:11:12:13"},
         "FF6AA777-6BF1-A559-838C-A82CB7617E4B"},
        {"shared uid: two packages joined with no separator",
         {"--package", "com.example.mail", "--package", "com.example.mail.sync", "--cert-digest",
          kMailDigest},
         "3D6A18BA-708C-6553-9F1C-E3397420DA82"},
        {"package order matters",
         {"--package", "com.example.mail.sync", "--package", "com.example.mail", "--cert-digest",
          kMailDigest},
         "A90F6C2E-ADEE-205C-8A4F-9162C7A54EFC"},
        {"255-byte package string, the longest accepted",
         {"--package", repeat("a", 255), "--cert-digest", repeat("AB", 20)},
         "36B14D08-30EB-B852-8657-B94FBDDCD053"},
        {"255 bytes over two packages",
         {"--package", repeat("a", 200), "--package", repeat("a", 55), "--cert-digest",
          repeat("ab", 20)},
         "36B14D08-30EB-B852-8657-B94FBDDCD053"},
        {"UTF-8 package name hashed as its bytes",
         {"--package", "com.ex\xc3\xa4mple.app", "--cert-digest", kCountingDigest},
         "2C275C43-FB3B-7153-8F70-0F50F8AD7CFD"},
        {"nil namespace",
         {"--uid", "0", "--namespace", "00000000-0000-0000-0000-000000000000"},
         "8944C5B6-A038-505F-860A-FD8D76219CAE"},
        {"another namespace, lower case",
         {"--uid", "1000", "--namespace", "6ba7b810-9dad-11d1-80b4-00c04fd430c8"},
         "7190B5FE-578C-3B5F-8AF2-CF0EB208AD16"},
        {"namespace without dashes",
         {"--namespace", "6BA7B8109DAD11D180B400C04FD430C8", "--uid", "1000"},
         "7190B5FE-578C-3B5F-8AF2-CF0EB208AD16"},
        {"certificate PEM file",
         {"--package", "com.example.signed", "--cert", kData + "/signer.pem"},
         "3B88CF6D-968A-1750-8D5E-05174ABD0E98"},
        {"certificate DER file",
         {"--package", "com.example.signed", "--cert", kData + "/signer.der"},
         "3B88CF6D-968A-1750-8D5E-05174ABD0E98"},
        {"digest of the certificate given directly",
         {"--package", "com.example.signed", "--cert-digest", kSignerDigest},
         "3B88CF6D-968A-1750-8D5E-05174ABD0E98"},
};

bool givesNamespace(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument.compare(0, 11, "--namespace") == 0) return true;
    }
    return false;
}

TEST(UuidTool, KnownIdentitiesPrintTheExternallyComputedUuid) {
    for (const Vector& vector : kVectors) {
        SCOPED_TRACE(vector.identity);
        std::vector<std::string> arguments = vector.arguments;
        if (!givesNamespace(arguments)) {
            arguments.push_back("--namespace");
            arguments.push_back(kDefaultNamespace);
        }
        const RunResult run = runTool(arguments);
        EXPECT_EQ(0, run.exitStatus) << run.err;
        EXPECT_EQ(std::string(vector.uuid) + "\n", run.out);
        EXPECT_EQ("", run.err);
    }
}

TEST(UuidTool, WithoutNamespaceUsesTheBuildsNamespace) {
    if (std::string(MORROWGATE_BUILD_UID_NAMESPACE) != kDefaultNamespace) {
        GTEST_SKIP() << "built with namespace " << MORROWGATE_BUILD_UID_NAMESPACE;
    }
    for (const Vector& vector : kVectors) {
        if (givesNamespace(vector.arguments)) continue;
        SCOPED_TRACE(vector.identity);
        const RunResult run = runTool(vector.arguments);
        EXPECT_EQ(0, run.exitStatus) << run.err;
        EXPECT_EQ(std::string(vector.uuid) + "\n", run.out);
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

TEST(UuidTool, HelpPrintsUsageAndSucceeds) {
    const RunResult run = runTool({"--uid", "0", "--help"});
    EXPECT_EQ(0, run.exitStatus);
    EXPECT_EQ(0u, run.out.find("Usage: morrowgate-uuid")) << run.out;
}

// ---- Bad input ----

class UuidToolErrors : public ::testing::Test {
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
        writeFile("truncated.der", der.substr(0, der.size() - 1));
        ASSERT_EQ(0, mkdir((sDir + "/directory").c_str(), 0700));
    }

    static void TearDownTestSuite() {
        for (const char* name : {"empty", "text.txt", "broken.pem", "key-only.pem", "chain.pem",
                                 "trailing.der", "truncated.der"}) {
            unlink((sDir + "/" + name).c_str());
        }
        rmdir((sDir + "/directory").c_str());
        rmdir(sDir.c_str());
    }

    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static void writeFile(const std::string& name, const std::string& content) {
        std::ofstream(sDir + "/" + name, std::ios::binary) << content;
    }

    static std::string sDir;
};

std::string UuidToolErrors::sDir;

struct BadInput {
    std::vector<std::string> arguments;  // "@/name" stands for a file in the test's directory
    const char* message;                 // part of the message on stderr
};

const BadInput kBadInputs[] = {
        {{}, "no identity given: give --uid N, or --package NAME"},
        {{"--json"}, "no identity given"},
        {{"--uid", "20000"}, "--uid: 20000 is refused by the listener"},
        {{"--uid", "4294967295"}, "--uid: 4294967295 is refused by the listener"},
        {{"--uid", "99999999999999999999"}, "is refused by the listener"},
        {{"--uid", "10000"}, "--uid: 10000 is an application uid (10000-19999)"},
        {{"--uid", "19999"}, "needs --package"},
        {{"--uid", "-1"}, "--uid: \"-1\" is not a uid"},
        {{"--uid", "abc"}, "--uid: \"abc\" is not a uid"},
        {{"--uid", ""}, "--uid: \"\" is not a uid"},
        {{"--uid", " 5"}, "is not a uid"},
        {{"--uid", "0x10"}, "is not a uid"},
        {{"--uid", "123456789012345678901"}, "is not a uid"},
        {{"--uid"}, "--uid needs a value"},
        {{"--uid", "1", "--uid", "2"}, "--uid given twice"},
        {{"--uid", "0", "--package", "a"}, "cannot be combined with --package"},
        {{"--uid", "0", "--cert-digest", kCountingDigest}, "cannot be combined"},
        {{"--package", "a"}, "--package needs the signing certificate"},
        {{"--cert-digest", kCountingDigest}, "--cert-digest needs the application's package"},
        {{"--cert", "@/text.txt"}, "--cert needs the application's package names"},
        {{"--package", "a", "--cert-digest", kCountingDigest, "--cert", kData + "/signer.pem"},
         "--cert-digest and --cert both given"},
        {{"--package", "a", "--cert-digest", kCountingDigest.substr(0, 38)}, "is 38 characters"},
        {{"--package", "a", "--cert-digest", kCountingDigest.substr(0, 39)}, "is 39 characters"},
        {{"--package", "a", "--cert-digest", kCountingDigest + "1"}, "is 41 characters"},
        {{"--package", "a", "--cert-digest", kCountingDigest + "14"}, "is 42 characters"},
        {{"--package", "a", "--cert-digest", ""}, "is 0 characters"},
        {{"--package", "a", "--cert-digest", "g" + kCountingDigest.substr(1)},
         "holds a character that is not a hex digit"},
        {{"--package", "a", "--cert-digest", kCountingDigest.substr(0, 39) + " "},
         "not a hex digit"},
        {{"--package", "a", "--cert-digest", repeat("00-", 19) + "00"}, "is 59 characters"},
        {{"--package", "", "--cert-digest", kCountingDigest}, "the package names total 0 bytes"},
        {{"--package", "", "--package", "", "--cert-digest", kCountingDigest}, "total 0 bytes"},
        {{"--package", repeat("a", 256), "--cert-digest", kCountingDigest},
         "the package names total 256 bytes; the listener answers only 1 to 255"},
        {{"--package", repeat("a", 128), "--package", repeat("b", 128), "--cert-digest",
          kCountingDigest},
         "total 256 bytes"},
        {{"--package", "ok", "--package", "bad\xff", "--cert-digest", kCountingDigest},
         "--package number 2 is not valid UTF-8"},
        {{"--package", "\xc0\xaf", "--cert-digest", kCountingDigest}, "not valid UTF-8"},
        {{"--package", "\xed\xa0\x80", "--cert-digest", kCountingDigest}, "not valid UTF-8"},
        {{"--package", "a", "--cert", "@/missing.pem"},
         "--cert: cannot read @/missing.pem: No such file or directory"},
        {{"--package", "a", "--cert", "@/directory"}, "--cert: cannot read @/directory"},
        {{"--package", "a", "--cert", "@/empty"}, "--cert: @/empty is empty"},
        {{"--package", "a", "--cert", "@/text.txt"},
         "--cert: @/text.txt is not an X.509 certificate (PEM or DER)"},
        {{"--package", "a", "--cert", "@/truncated.der"}, "is not an X.509 certificate"},
        {{"--package", "a", "--cert", "@/trailing.der"},
         "--cert: @/trailing.der has 1 bytes after the DER certificate"},
        {{"--package", "a", "--cert", "@/broken.pem"},
         "--cert: @/broken.pem holds no readable X.509 certificate"},
        {{"--package", "a", "--cert", "@/key-only.pem"}, "holds no readable X.509 certificate"},
        {{"--package", "a", "--cert", "@/chain.pem"},
         "--cert: @/chain.pem holds more than one certificate"},
        {{"--uid", "0", "--namespace", "not-a-uuid"}, "--namespace: \"not-a-uuid\" is not a UUID"},
        {{"--uid", "0", "--namespace", kDefaultNamespace + "0"}, "is not a UUID"},
        {{"--uid", "0", "--namespace", "{" + kDefaultNamespace + "}"}, "is not a UUID"},
        {{"--uid", "0", "--namespace", kDefaultNamespace, "--namespace", kDefaultNamespace},
         "--namespace given twice"},
        {{"--uid", "0", "--verbose"}, "unknown option \"--verbose\""},
        {{"--uid", "0", "-x"}, "unknown option \"-x\""},
        {{"--uid", "0", "extra"}, "unexpected argument \"extra\""},
        {{"--uid", "0", "--json=yes"}, "--json takes no value"},
};

std::string substituteDirectory(const std::string& text, const std::string& directory) {
    std::string out = text;
    for (size_t at = out.find("@/"); at != std::string::npos; at = out.find("@/", at)) {
        out.replace(at, 1, directory);
        at += directory.size();
    }
    return out;
}

TEST_F(UuidToolErrors, BadInputExitsWithStatus2AndSaysWhy) {
    for (const BadInput& bad : kBadInputs) {
        std::vector<std::string> arguments;
        std::string shown;
        for (const std::string& argument : bad.arguments) {
            arguments.push_back(substituteDirectory(argument, sDir));
            shown += " [" + arguments.back() + "]";
        }
        SCOPED_TRACE("arguments:" + shown);
        const RunResult run = runTool(arguments);
        EXPECT_EQ(2, run.exitStatus);
        EXPECT_EQ("", run.out);
        EXPECT_NE(std::string::npos, run.err.find(substituteDirectory(bad.message, sDir)))
                << run.err;
        EXPECT_EQ(0u, run.err.find("morrowgate-uuid: ")) << run.err;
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

    for (const char* file : {"cert.pem", "cert.der"}) {
        SCOPED_TRACE(file);
        const RunResult run = runTool({"--json", "--package", "p", "--cert", dir + "/" + file});
        EXPECT_EQ(0, run.exitStatus) << run.err;
        EXPECT_NE(std::string::npos, run.out.find("\"certificate_digest\":\"" + expected + "\""))
                << run.out;
        const RunResult direct = runTool({"--json", "--package", "p", "--cert-digest", expected});
        EXPECT_EQ(direct.out, run.out);
    }
    for (const char* file : {"key.pem", "cert.pem", "cert.der"}) unlink((dir + "/" + file).c_str());
    rmdir(dir.c_str());
}

}  // namespace
}  // namespace morrowgate::testing
