#include "CertificateDigest.h"

#include <string.h>

#include <memory>
#include <vector>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include "Wording.h"
#include "morrowgate/ReadInput.h"

namespace morrowgate::tools {
namespace {

// Certificates are a few kilobytes; anything far larger is not one, and is not read whole.
constexpr size_t kMaxCertificateFileSize = 1 << 20;

// These deleters let unique_ptr free OpenSSL objects on each early return.
struct BioFreer {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Freer {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using X509Ptr = std::unique_ptr<X509, X509Freer>;

bool holds(const std::vector<uint8_t>& bytes, const char* marker) {
    const size_t markerLength = strlen(marker);
    for (size_t i = 0; i + markerLength <= bytes.size(); ++i) {
        if (memcmp(bytes.data() + i, marker, markerLength) == 0) return true;
    }
    return false;
}

bool looksLikePem(const std::vector<uint8_t>& bytes) {
    return holds(bytes, "-----BEGIN ");
}

// What people give --cert instead of the certificate, as a complaint that says what to give.
std::string apkRefusal(const std::string& path) {
    return "--cert: " + path +
           " is an APK (a zip archive), not a certificate: give --cert-digest the line "
           "\"Signer #1 certificate SHA-1 digest: ...\" of apksigner verify --print-certs " +
           path;
}

std::string signatureBlockRefusal(const std::string& path) {
    return "--cert: " + path +
           " is a PKCS#7 signature block (as an APK's META-INF/*.RSA), not a certificate: give "
           "--cert-digest the \"SHA1:\" line of keytool -printcert -file " +
           path +
           ", or the line \"Signer #1 certificate SHA-1 digest: ...\" of apksigner verify "
           "--print-certs on the APK";
}

bool isZip(const std::vector<uint8_t>& bytes) {
    static const uint8_t kEntry[] = {'P', 'K', 3, 4};
    static const uint8_t kEmpty[] = {'P', 'K', 5, 6};
    return bytes.size() >= 4 &&
           (memcmp(bytes.data(), kEntry, 4) == 0 || memcmp(bytes.data(), kEmpty, 4) == 0);
}

bool isSignatureBlock(const std::vector<uint8_t>& bytes) {
    if (holds(bytes, "-----BEGIN PKCS7-----")) return true;
    const unsigned char* cursor = bytes.data();
    PKCS7* block = d2i_PKCS7(nullptr, &cursor, static_cast<long>(bytes.size()));
    PKCS7_free(block);
    return block != nullptr;
}

// The DER bytes of the one certificate in a PEM text.
bool derFromPem(const std::string& path, const std::vector<uint8_t>& pem, std::vector<uint8_t>* der,
                std::string* error) {
    // The BIO reads the vector's memory in place, so pem must outlive it and stay unchanged. The
    // cast to int holds because the caller limits the input to kMaxCertificateFileSize.
    std::unique_ptr<BIO, BioFreer> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) {
        *error = "--cert: out of memory reading " + path;
        return false;
    }
    X509Ptr certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!certificate) {
        *error = "--cert: " + path + " holds no readable X.509 certificate";
        return false;
    }
    // A chain would leave it unclear which certificate signs the app.
    X509Ptr another(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    // Finding nothing is the good case here. The failed second read still leaves an entry in
    // OpenSSL's error queue, which the caller clears.
    if (another) {
        *error = "--cert: " + path +
                 " holds more than one certificate; give the signing certificate alone";
        return false;
    }
    // A null pointer makes i2d_X509 allocate the buffer, which is then ours to release with
    // OPENSSL_free once copied.
    unsigned char* encoded = nullptr;
    const int length = i2d_X509(certificate.get(), &encoded);
    if (length <= 0) {
        *error = "--cert: the certificate in " + path + " cannot be encoded as DER";
        return false;
    }
    der->assign(encoded, encoded + length);
    OPENSSL_free(encoded);
    return true;
}

bool checkDer(const std::string& path, const std::vector<uint8_t>& der, std::string* error) {
    // d2i_X509 moves this pointer past what it parsed, so a copy is passed and its end position is
    // checked below.
    const unsigned char* cursor = der.data();
    X509Ptr certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
    if (!certificate) {
        *error = "--cert: " + path + " is not an X.509 certificate (PEM or DER)";
        return false;
    }
    // The digest covers the whole vector, so trailing bytes would change it. A 900-byte
    // certificate followed by a newline leaves the cursor at 900 of 901, and is refused for 1
    // byte.
    if (cursor != der.data() + der.size()) {
        *error = "--cert: " + path + " has " +
                 counted(static_cast<size_t>(der.data() + der.size() - cursor), "byte") +
                 " after the DER certificate";
        return false;
    }
    return true;
}

}  // namespace

bool readCertificateDigest(const std::string& path, CertificateDigest* digest, std::string* error) {
    const std::string name = inputName(path);
    std::string read;
    std::string reason;
    if (!readInput(path, kMaxCertificateFileSize, &read, &reason)) {
        *error = "--cert: cannot read " + name + ": " + reason;
        return false;
    }
    if (read.empty()) {
        *error = "--cert: " + name + " is empty";
        return false;
    }
    std::vector<uint8_t> content(read.begin(), read.end());
    std::vector<uint8_t> der;
    bool ok;
    if (isZip(content)) {
        *error = apkRefusal(name);
        ok = false;
    } else if (isSignatureBlock(content)) {
        *error = signatureBlockRefusal(name);
        ok = false;
    } else if (looksLikePem(content)) {
        ok = derFromPem(name, content, &der, error);
    } else {
        der = std::move(content);
        ok = checkDer(name, der, error);
    }
    ERR_clear_error();  // the parsers' complaints are reported above in our own words
    if (!ok) return false;

    unsigned int length = 0;
    CertificateDigest computed;
    if (EVP_Digest(der.data(), der.size(), computed.data(), &length, EVP_sha1(), nullptr) != 1 ||
        length != computed.size()) {
        *error = "--cert: SHA-1 is not available from libcrypto";
        return false;
    }
    *digest = computed;
    return true;
}

}  // namespace morrowgate::tools
