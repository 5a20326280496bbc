#include "CertificateDigest.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <vector>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace morrowgate::tools {
namespace {

// Certificates are a few kilobytes; anything far larger is not one, and is not read whole.
constexpr size_t kMaxCertificateFileSize = 1 << 20;

struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};
struct BioFreer {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Freer {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using X509Ptr = std::unique_ptr<X509, X509Freer>;

bool readFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
    std::unique_ptr<FILE, FileCloser> file(fopen(path.c_str(), "rb"));
    if (!file) {
        *error = "--cert: cannot read " + path + ": " + strerror(errno);
        return false;
    }
    std::vector<uint8_t> content(kMaxCertificateFileSize + 1);
    const size_t got = fread(content.data(), 1, content.size(), file.get());
    if (ferror(file.get())) {
        *error = "--cert: cannot read " + path + ": " + strerror(errno);
        return false;
    }
    if (got > kMaxCertificateFileSize) {
        *error = "--cert: " + path + " is larger than 1 MiB, which no certificate is";
        return false;
    }
    content.resize(got);
    *bytes = std::move(content);
    return true;
}

bool looksLikePem(const std::vector<uint8_t>& bytes) {
    static const char kMarker[] = "-----BEGIN ";
    const size_t markerLength = sizeof(kMarker) - 1;
    if (bytes.size() < markerLength) return false;
    for (size_t i = 0; i + markerLength <= bytes.size(); ++i) {
        if (memcmp(bytes.data() + i, kMarker, markerLength) == 0) return true;
    }
    return false;
}

// The DER bytes of the one certificate in a PEM text.
bool derFromPem(const std::string& path, const std::vector<uint8_t>& pem, std::vector<uint8_t>* der,
                std::string* error) {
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
    if (another) {
        *error = "--cert: " + path +
                 " holds more than one certificate; give the signing certificate alone";
        return false;
    }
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
    const unsigned char* cursor = der.data();
    X509Ptr certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
    if (!certificate) {
        *error = "--cert: " + path + " is not an X.509 certificate (PEM or DER)";
        return false;
    }
    if (cursor != der.data() + der.size()) {
        *error = "--cert: " + path + " has " + std::to_string(der.data() + der.size() - cursor) +
                 " bytes after the DER certificate";
        return false;
    }
    return true;
}

}  // namespace

bool readCertificateDigest(const std::string& path, CertificateDigest* digest, std::string* error) {
    std::vector<uint8_t> content;
    if (!readFile(path, &content, error)) return false;
    if (content.empty()) {
        *error = "--cert: " + path + " is empty";
        return false;
    }
    std::vector<uint8_t> der;
    bool ok;
    if (looksLikePem(content)) {
        ok = derFromPem(path, content, &der, error);
    } else {
        der = std::move(content);
        ok = checkDer(path, der, error);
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
