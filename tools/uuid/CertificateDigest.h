// The certificate digest the client-app-info service reports: SHA-1 over the certificate's DER.
#pragma once

#include <string>

#include "IdentityName.h"

namespace morrowgate::tools {

// Reads an X.509 certificate from |path| ("-": standard input), PEM or DER, and computes the
// SHA-1 of its DER bytes.
// A PEM file must hold exactly one certificate; a DER file must be one certificate and nothing
// more. Returns false with a one-line *error naming the file otherwise; an APK and a PKCS#7
// signature block (META-INF/*.RSA) are named as such, with the line to give --cert-digest.
bool readCertificateDigest(const std::string& path, CertificateDigest* digest, std::string* error);

}  // namespace morrowgate::tools
