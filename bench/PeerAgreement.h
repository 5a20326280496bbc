#pragma once

namespace bench {

// Checks that every peer measured next to the project does the same work on the same inputs:
// libuuid's and Boost's name-based SHA-1 UUIDs equal ours once their byte 8 is masked with 0x9F
// (their variant keeps one more bit of the digest), the libcrypto floor equals ours exactly,
// and printing and parsing agree with snprintf, uuid_unparse_upper and uuid_parse. Prints each
// disagreement to stderr; true when there is none.
bool peersAgree();

}  // namespace bench
