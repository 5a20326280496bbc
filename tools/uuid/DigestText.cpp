#include "DigestText.h"

#include "morrowgate/UuidUtils.h"

namespace morrowgate::tools {
namespace {

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// What follows a label that openssl or apksigner prints before a digest; |text| itself when it
// carries no such label. The digest's length tells which hash it is.
struct Labelled {
    std::string value;
    bool publicKey;  // apksigner's digest of the key, not of the certificate
};

Labelled stripLabel(const std::string& text) {
    // openssl: "<hash> Fingerprint=<pairs>", the hash named in either case.
    static const std::string kFingerprint = " Fingerprint=";
    const size_t fingerprint = text.find(kFingerprint);
    if (fingerprint != std::string::npos && fingerprint > 0 && text.find(' ') == fingerprint) {
        return {text.substr(fingerprint + kFingerprint.size()), false};
    }
    // apksigner: "Signer #<n> certificate <hash> digest: <hex>", or "... public key ...".
    static const std::string kSigner = "Signer #";
    static const std::string kDigest = " digest: ";
    const size_t digest = text.find(kDigest);
    if (startsWith(text, kSigner) && digest != std::string::npos) {
        const std::string label = text.substr(0, digest);
        for (const char* subject : {" certificate ", " public key "}) {
            const size_t at = label.find(subject);
            if (at == std::string::npos) continue;
            return {text.substr(digest + kDigest.size()), std::string(subject) == " public key "};
        }
    }
    return {text, false};
}

// "AB:CD:..." to "ABCD...", when every third character is a colon.
std::string withoutColons(const std::string& value) {
    if (value.size() < 5 || value.size() % 3 != 2) return value;
    std::string hex;
    for (size_t i = 0; i < value.size(); i += 3) {
        if (i + 2 < value.size() && value[i + 2] != ':') return value;
        hex += value.substr(i, 2);
    }
    return hex;
}

bool allHex(const std::string& text) {
    for (unsigned char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

std::string hexDigitsText() {
    return std::to_string(2 * kCertificateDigestSize) + " hexadecimal digits (" +
           std::to_string(kCertificateDigestSize) + " bytes)";
}

}  // namespace

bool parseCertificateDigest(const std::string& text, CertificateDigest* digest,
                            std::string* error) {
    const std::string shown = "--cert-digest: \"" + text + "\"";
    const Labelled labelled = stripLabel(text);
    if (labelled.publicKey) {
        *error = shown +
                 " is the digest of the public key; the listener uses the digest of the "
                 "certificate (the line \"Signer #1 certificate SHA-1 digest: ...\")";
        return false;
    }
    const std::string hex = withoutColons(labelled.value);
    const bool hex64 = hex.size() == 64 && allHex(hex);
    const bool hex32 = hex.size() == 32 && allHex(hex);
    if (hex64 || hex32) {
        *error = shown + " looks like a" + (hex64 ? " SHA-256" : "n MD5") +
                 " digest; the listener uses the certificate's SHA-1 digest, " + hexDigitsText() +
                 ": apksigner's \"certificate SHA-1 digest\" line, or openssl x509 -fingerprint "
                 "-sha1";
        return false;
    }
    if (hex.size() != 2 * kCertificateDigestSize) {
        *error = shown +
                 (hex != labelled.value
                          ? " holds " + std::to_string(hex.size() / 2) + " colon-separated pairs"
                          : " is " + std::to_string(labelled.value.size()) + " characters") +
                 "; a certificate digest is " + hexDigitsText();
        return false;
    }
    CertificateDigest parsed;
    if (hexToBin(hex.data(), hex.size(), parsed.data(), parsed.size()) != parsed.size()) {
        *error = shown + " holds a character that is not a hex digit";
        return false;
    }
    *digest = parsed;
    return true;
}

}  // namespace morrowgate::tools
