// The forms in which people have a certificate digest at hand, read into its bytes.
#pragma once

#include <stddef.h>

#include <string>

#include "IdentityName.h"

namespace morrowgate::tools {

// Reads a SHA-1 certificate digest given as
//   40 hex digits, or 20 colon-separated pairs of them (either case);
//   the fingerprint line of keytool -printcert and keytool -list -v: "SHA1: AB:CD:...";
//   the line of openssl x509 -noout -fingerprint -sha1: "SHA1 Fingerprint=AB:CD:..." (or "sha1");
//   the line of apksigner verify --print-certs: "Signer #1 certificate SHA-1 digest: ...", and of
//   apksigner lineage --print-certs: "Signer #1 in lineage certificate SHA-1 digest: ...";
// each with or without blanks around it and a line end (LF, CR LF) after it, as a paste or a
// pipe leaves them; a leading byte-order mark is skipped too.
// False, with a one-line *error beginning "--cert-digest: " that shows |text| escaped and cut,
// for anything else. These are named: the digest of another hash (SHA-256 or MD5, by its label
// or its length), apksigner's digest of the public key, a checksum line of a file (sha1sum,
// openssl dgst), with a hint to --cert FILE, and text of more than one line.
bool parseCertificateDigest(const std::string& text, CertificateDigest* digest, std::string* error);

// Why a digest of |size| bytes is not the one the listener wants, for a table line that holds one:
// "; 32 bytes is the size of a SHA-256 digest: ..." or empty when the size suggests no hash.
std::string otherHashHint(size_t size);

}  // namespace morrowgate::tools
