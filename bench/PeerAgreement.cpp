#include "PeerAgreement.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include <uuid/uuid.h>
#include <boost/uuid/name_generator_sha1.hpp>
#include <boost/uuid/uuid.hpp>

#include "Hex.h"
#include "LibcryptoFloor.h"
#include "UIDLookupListener.h"
#include "UuidInputs.h"

namespace bench {
namespace {

std::string hex(const UuidBytes& bytes) {
    return morrowgate::testing::toHex(bytes.data(), bytes.size(),
                                      morrowgate::testing::HexLayout::Plain);
}

UuidBytes toArray(const uint8_t* bytes) {
    UuidBytes array;
    memcpy(array.data(), bytes, array.size());
    return array;
}

class Checker {
public:
    void expectEqual(const char* what, size_t length, const UuidBytes& ours,
                     const UuidBytes& theirs) {
        if (ours == theirs) return;
        fprintf(stderr, "DISAGREE %s (name of %zu bytes): ours %s, theirs %s\n", what, length,
                hex(ours).c_str(), hex(theirs).c_str());
        mAgree = false;
    }
    // strcmp makes letter case count, so lower-case hex from a peer would be a disagreement.
    void expectEqual(const char* what, const char* ours, const char* theirs) {
        if (strcmp(ours, theirs) == 0) return;
        fprintf(stderr, "DISAGREE %s: ours %s, theirs %s\n", what, ours, theirs);
        mAgree = false;
    }
    void fail(const char* what) {
        fprintf(stderr, "FAILED %s\n", what);
        mAgree = false;
    }
    bool agree() const { return mAgree; }

private:
    // Goes from true to false and never back, so one disagreement decides the result whatever
    // later checks find.
    bool mAgree = true;
};

void checkDerivation(Checker& check) {
    UIDLookupListener::Impl impl;
    const UuidBytes nameSpace = memoryBytes(UID_NAMESPACE);
    boost::uuids::uuid boostNamespace;
    memcpy(boostNamespace.data, nameSpace.data(), nameSpace.size());
    const boost::uuids::name_generator_sha1 boostGenerator(boostNamespace);

    for (size_t length : kNameLengths) {
        const std::string name = nameOfLength(length);
        // The derivations below all take name.size(), so they could agree on a name of the wrong
        // length; this check shows that the intended length was not tested.
        if (name.size() != length) check.fail("building the name");

        TEEC_UUID derived;
        if (impl.generate_uuid(&derived, &UID_NAMESPACE, name.data(), name.size()) != 0) {
            check.fail("generate_uuid");
        }
        // Our record keeps the digest bytes in memory order, as the peers' arrays do.
        const UuidBytes ours = memoryBytes(derived);

        uint8_t floor[16];
        deriveOnLibcrypto(&UID_NAMESPACE, name.data(), name.size(), floor);
        check.expectEqual("libcrypto floor", length, ours, toArray(floor));

        uuid_t libuuid;
        uuid_generate_sha1(libuuid, nameSpace.data(), name.data(), name.size());
        // A digest byte 8 of 0xFF is 0xBF after libuuid's variant step and 0x9F after this mask,
        // the same as (0xFF & 0x1F) | 0x80 in deriveOnLibcrypto.
        libuuid[8] &= 0x9F;
        check.expectEqual("libuuid uuid_generate_sha1", length, ours, toArray(libuuid));

        boost::uuids::uuid fromBoost = boostGenerator(name.data(), name.size());
        fromBoost.data[8] &= 0x9F;
        check.expectEqual("Boost name_generator_sha1", length, ours, toArray(fromBoost.data));
    }
}

void checkText(Checker& check) {
    UIDLookupListener::Impl impl;
    TEEC_UUID record = sampleRecord();
    const UuidBytes bigEndian = bigEndianBytes(record);

    char ours[37];
    if (impl.convert_uuid_to_string(&record, ours, sizeof(ours)) != 0) {
        check.fail("convert_uuid_to_string");
    }
    const uint8_t* node = record.clockSeqAndNode;
    char bare[37];
    snprintf(bare, sizeof(bare), "%08X-%04X-%04X-%02hhX%02hhX-%02hhX%02hhX%02hhX%02hhX%02hhX%02hhX",
             record.timeLow, record.timeMid, record.timeHiAndVersion, node[0], node[1], node[2],
             node[3], node[4], node[5], node[6], node[7]);
    check.expectEqual("bare snprintf", ours, bare);
    char unparsed[37];
    uuid_unparse_upper(bigEndian.data(), unparsed);
    check.expectEqual("libuuid uuid_unparse_upper", ours, unparsed);

    TEEC_UUID parsed;
    if (impl.convert_string_to_uuid(ours, &parsed) != 0) check.fail("convert_string_to_uuid");
    check.expectEqual("convert_string_to_uuid round trip", 0, memoryBytes(record),
                      memoryBytes(parsed));
    uuid_t fromLibuuid;
    if (uuid_parse(ours, fromLibuuid) != 0) check.fail("libuuid uuid_parse");
    check.expectEqual("libuuid uuid_parse", 0, bigEndian, toArray(fromLibuuid));
}

}  // namespace

bool peersAgree() {
    Checker check;
    checkDerivation(check);
    checkText(check);
    return check.agree();
}

}  // namespace bench
