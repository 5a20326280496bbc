// The forms in which people have a certificate digest at hand, read into its bytes.
#pragma once

#include <stddef.h>

#include <string>

#include "IdentityName.h"

namespace morrowgate::tools {

// Reads a SHA-1 certificate digest given as 40 hex digits, or 20 colon-separated pairs of them
// (either case), alone or after the label of a line that keytool, openssl x509 -fingerprint or
// apksigner prints: the forms of DIGEST_LINES in morrowgate-uuid.py, which this program is built
// with, so that the script reads the same lines. Blanks and line ends (LF, CR LF) around it, as a
// paste or a pipe leaves them, and a leading byte-order mark are skipped.
// False, with a one-line *error beginning "--cert-digest: " that shows |text| escaped and cut,
// for anything else. The error names what it was given: more than one line, a checksum line of
// a file (sha1sum, openssl dgst), a digest of the public key or by another hash (by its label or
// its length), a label no such program prints, a control character, a character that is no hex
// digit, a "0x" prefix, pairs separated by another character than a colon, or a wrong length.
bool parseCertificateDigest(const std::string& text, CertificateDigest* digest, std::string* error);

// The labels taken, one a line, a signer's number shown as N, for --help.
std::string digestLabelsText();

// Why a digest of |size| bytes is not the one the listener wants, for a table line that holds one:
// "32 bytes is the size of a SHA-256 digest, ..." or empty when the size suggests no hash.
std::string otherHashHint(size_t size);

}  // namespace morrowgate::tools
