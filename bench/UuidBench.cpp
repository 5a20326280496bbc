// The UUID operations against their floors and their peers, on the same inputs. Names read
// <operation>/<implementation>[/<name length>]; bench/report.py pairs them by that.

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <uuid/uuid.h>
#include <boost/uuid/name_generator_sha1.hpp>
#include <boost/uuid/uuid.hpp>

#include "LibcryptoFloor.h"
#include "PeerAgreement.h"
#include "UIDLookupListener.h"
#include "UuidInputs.h"

namespace bench {
namespace {

// As in the other derivations, setup stays outside the loop so that only the call is timed, and
// DoNotOptimize keeps the otherwise unused result from being discarded.
void generateProject(benchmark::State& state, size_t length) {
    UIDLookupListener::Impl impl;
    const std::string name = nameOfLength(length);
    TEEC_UUID uuid;
    for (auto _ : state) {
        impl.generate_uuid(&uuid, &UID_NAMESPACE, name.data(), name.size());
        benchmark::DoNotOptimize(uuid);
    }
}

// Takes the same namespace record and name as generateProject, so a difference between the two
// comes from the implementation and not from the input.
void generateFloorDerivation(benchmark::State& state, size_t length) {
    const std::string name = nameOfLength(length);
    uint8_t uuid[16];
    for (auto _ : state) {
        deriveOnLibcrypto(&UID_NAMESPACE, name.data(), name.size(), uuid);
        benchmark::DoNotOptimize(uuid);
    }
}

void generateFloorSha1(benchmark::State& state, size_t length) {
    const UuidBytes nameSpace = memoryBytes(UID_NAMESPACE);
    std::string bytes(nameSpace.begin(), nameSpace.end());
    // Namespace and name are joined before timing, so the loop holds one hash over contiguous
    // bytes. The three name lengths give 20, 71 and 311 bytes, which with SHA-1's padding of at
    // least 9 bytes take 1, 2 and 5 blocks of 64.
    bytes += nameOfLength(length);
    uint8_t digest[SHA_DIGEST_LENGTH];
    for (auto _ : state) {
        sha1Alone(bytes.data(), bytes.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
}

void generateLibuuid(benchmark::State& state, size_t length) {
    // libuuid hashes the namespace bytes as given, so it gets them in memory order; on a
    // little-endian host the big-endian form would lead to another digest.
    const UuidBytes nameSpace = memoryBytes(UID_NAMESPACE);
    const std::string name = nameOfLength(length);
    uuid_t uuid;
    for (auto _ : state) {
        uuid_generate_sha1(uuid, nameSpace.data(), name.data(), name.size());
        benchmark::DoNotOptimize(uuid);
    }
}

void generateBoost(benchmark::State& state, size_t length) {
    const UuidBytes nameSpace = memoryBytes(UID_NAMESPACE);
    boost::uuids::uuid boostNamespace;
    std::copy(nameSpace.begin(), nameSpace.end(), boostNamespace.begin());
    // The generator is built once, which leaves the cost of setting up the namespace out of the
    // measurement.
    const boost::uuids::name_generator_sha1 generator(boostNamespace);
    const std::string name = nameOfLength(length);
    for (auto _ : state) {
        boost::uuids::uuid uuid = generator(name.data(), name.size());
        benchmark::DoNotOptimize(uuid);
    }
}

void printProject(benchmark::State& state) {
    UIDLookupListener::Impl impl;
    TEEC_UUID record = sampleRecord();
    // 32 hex digits, 4 hyphens and the terminating null make 37.
    char text[37];
    for (auto _ : state) {
        // The compiler must assume the record may have changed here, so it cannot format it once
        // and reuse the text for later iterations.
        benchmark::DoNotOptimize(record);
        impl.convert_uuid_to_string(&record, text, sizeof(text));
        benchmark::DoNotOptimize(text);
    }
}

void printSnprintf(benchmark::State& state) {
    TEEC_UUID record = sampleRecord();
    char text[37];
    for (auto _ : state) {
        benchmark::DoNotOptimize(record);
        const uint8_t* node = record.clockSeqAndNode;
        snprintf(text, sizeof(text),
                 "%08X-%04X-%04X-%02hhX%02hhX-%02hhX%02hhX%02hhX%02hhX%02hhX%02hhX", record.timeLow,
                 record.timeMid, record.timeHiAndVersion, node[0], node[1], node[2], node[3],
                 node[4], node[5], node[6], node[7]);
        benchmark::DoNotOptimize(text);
    }
}

void printLibuuid(benchmark::State& state) {
    // libuuid prints bytes in array order, so the integer fields must be most significant byte
    // first. The conversion happens once, outside the timed loop.
    UuidBytes bytes = bigEndianBytes(sampleRecord());
    char text[37];
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes);
        uuid_unparse_upper(bytes.data(), text);
        benchmark::DoNotOptimize(text);
    }
}

// The text every parser reads: our printed form of the sample record.
std::string sampleText() {
    UIDLookupListener::Impl impl;
    TEEC_UUID record = sampleRecord();
    char text[37];
    impl.convert_uuid_to_string(&record, text, sizeof(text));
    return text;
}

void parseProject(benchmark::State& state) {
    UIDLookupListener::Impl impl;
    std::string text = sampleText();
    TEEC_UUID record;
    for (auto _ : state) {
        // Keeps the compiler from treating the text as a known constant and parsing it only once.
        benchmark::DoNotOptimize(text.data());
        impl.convert_string_to_uuid(text.data(), &record);
        benchmark::DoNotOptimize(record);
    }
}

void parseLibuuid(benchmark::State& state) {
    std::string text = sampleText();
    uuid_t uuid;
    for (auto _ : state) {
        benchmark::DoNotOptimize(text.data());
        // The result is in libuuid's big-endian order, so its bytes differ from a TEEC_UUID's
        // memory on a little-endian host.
        uuid_parse(text.data(), uuid);
        benchmark::DoNotOptimize(uuid);
    }
}

void registerAll() {
    using Derivation = void (*)(benchmark::State&, size_t);
    const std::pair<const char*, Derivation> derivations[] = {
            {"project", generateProject},      {"floor_derivation", generateFloorDerivation},
            {"floor_sha1", generateFloorSha1}, {"libuuid", generateLibuuid},
            {"boost", generateBoost},
    };
    for (size_t length : kNameLengths) {
        for (const auto& [implementation, function] : derivations) {
            const std::string name =
                    std::string("generate_uuid/") + implementation + "/" + std::to_string(length);
            benchmark::RegisterBenchmark(name.c_str(), function, length);
        }
    }
    benchmark::RegisterBenchmark("convert_uuid_to_string/project", printProject);
    benchmark::RegisterBenchmark("convert_uuid_to_string/snprintf", printSnprintf);
    benchmark::RegisterBenchmark("convert_uuid_to_string/libuuid", printLibuuid);
    benchmark::RegisterBenchmark("convert_string_to_uuid/project", parseProject);
    benchmark::RegisterBenchmark("convert_string_to_uuid/libuuid", parseLibuuid);
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    // Ratios against peers mean something only if the peers compute what we compute.
    if (!bench::peersAgree()) {
        fprintf(stderr, "uuid_bench: the peers do not compute the same UUIDs; not measuring\n");
        return EXIT_FAILURE;
    }
    fprintf(stderr, "uuid_bench: libuuid, Boost and the libcrypto floor agree with the project\n");
    // Initialize removes the library's own flags from argv, so whatever remains is reported as
    // unrecognized and ends the program before anything is measured.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    // Registration must precede the run, which covers only what is registered by then.
    bench::registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
