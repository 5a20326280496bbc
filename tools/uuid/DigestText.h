// The forms in which people have a certificate digest at hand, read into its bytes.
#pragma once

#include <string>

#include "IdentityName.h"

namespace morrowgate::tools {

// Reads a SHA-1 certificate digest given as
//   40 hex digits, or 20 colon-separated pairs of them (either case);
//   the line `openssl x509 -noout -fingerprint -sha1` prints: "SHA1 Fingerprint=AB:CD:...";
//   the line `apksigner verify --print-certs` prints: "Signer #1 certificate SHA-1 digest: ...".
// False, with a one-line *error beginning "--cert-digest: ", for anything else; a SHA-256 or
// MD5 digest, or apksigner's digest of the public key, is named as such.
bool parseCertificateDigest(const std::string& text, CertificateDigest* digest, std::string* error);

}  // namespace morrowgate::tools
