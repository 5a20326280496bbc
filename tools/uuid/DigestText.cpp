/*
 * Takes the certificate digest a user pasted, in the forms common tools print, and yields its
 * bytes or a message saying what was given instead. read strips the tool's label and sorts the
 * text into a Reading; parseCertificateDigest turns each kind into a refusal or decodes the value
 * as hex. A hash named by a label is judged first, and the length is used as a guess only when
 * there is no known label. The small text helpers at the top serve both steps and the wording of
 * the messages.
 */
#include "DigestText.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "Wording.h"
#include "morrowgate/HexText.h"
#include "morrowgate/ShownText.h"

namespace morrowgate::tools {
namespace {

// A refusal shows this much of the text it was given.
constexpr size_t kShownBytes = 100;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// substr shortens the count when text is shorter than prefix, so a short text compares unequal
// instead of failing.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Drops a byte order mark only at the very front, then blanks and line ends from both sides. A
// text of nothing else comes back empty.
std::string_view trimmed(std::string_view text) {
    if (startsWith(text, kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    while (!text.empty() && (isBlank(text.front()) || isLineEnd(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (isBlank(text.back()) || isLineEnd(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// Accepts plain hex only. Colons are turned away first because parseHexBytes takes colon-separated
// pairs too, and those are not how a checksum line is written.
bool isHexRun(std::string_view text) {
    std::vector<uint8_t> bytes;
    return !text.empty() && text.find(':') == std::string_view::npos &&
           parseHexBytes(text, &bytes) == HexFault::None;
}

// The hash a label names ("SHA1", "sha-256", "MD5"), upper case and without dashes; empty when
// the label names none of the hashes that fingerprints are printed with.
std::string hashOfLabel(std::string_view label) {
    std::string name;
    for (char c : label) {
        if (c == '-') continue;
        name += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    // The whole name must match, so "sha-256" becomes "SHA256" and is found, while a longer label
    // containing it is not.
    for (const char* hash : {"MD5", "SHA1", "SHA224", "SHA256", "SHA384", "SHA512"}) {
        if (name == hash) return name;
    }
    return "";
}

// The hash whose digests have |size| bytes, among those a certificate's digest is printed with
// besides SHA-1; empty for any other size.
std::string hashOfSize(size_t size) {
    // 20 bytes gives an empty result as well: that is the size wanted, not a sign of another hash.
    return size == 32 ? "SHA256" : size == 16 ? "MD5" : "";
}

// "SHA-256" for "SHA256": how the tools that print them name the hashes.
std::string hashName(const std::string& hash) {
    return startsWith(hash, "SHA") ? "SHA-" + hash.substr(3) : hash;
}

std::string article(const std::string& hash) {
    return startsWith(hash, "MD5") ? "an " : "a ";
}

// With a digest of 20 bytes this reads "40 hexadecimal digits (20 bytes)".
std::string hexDigitsText() {
    return std::to_string(2 * kCertificateDigestSize) + " hexadecimal digits (" +
           std::to_string(kCertificateDigestSize) + " bytes)";
}

std::string sha1Hint() {
    return "the listener uses the certificate's SHA-1 digest, " + hexDigitsText() +
           ": keytool's \"SHA1:\" line, apksigner's \"certificate SHA-1 digest\" line, or "
           "openssl x509 -fingerprint -sha1";
}

// What the text holds once the label of the program that printed it is gone.
struct Reading {
    // Tells which of the fields below are filled in. value and file are views into the text given
    // to read, so a Reading must not outlive that text.
    enum class Kind { Digest, PublicKey, FileSum, Lines };
    Kind kind = Kind::Digest;
    std::string_view value;  // Digest: the digest's text
    std::string hash;        // Digest: the hash its label names ("SHA1", ...); empty for none
    std::string_view file;   // FileSum: the file that was summed
    size_t lines = 1;        // Lines: how many
};

// A checksum program's line: "<hex>  <file>" or "<hex> *<file>" (sha1sum and its kin),
// "<HASH> (<file>) = <hex>" (sha1sum --tag) or "<HASH>(<file>)= <hex>" (openssl dgst).
bool readFileSum(std::string_view text, Reading* reading) {
    const size_t blank = text.find(' ');
    // blank + 2 < size keeps the index in range and demands a file name of at least one character.
    // In "ab12  app.der" the blank is at 4, text[5] is the second one, and the file starts at 6.
    if (blank != std::string_view::npos && blank + 2 < text.size() &&
        isHexRun(text.substr(0, blank)) && (text[blank + 1] == ' ' || text[blank + 1] == '*')) {
        reading->file = text.substr(blank + 2);
        return true;
    }
    // Takes the first "(" and the last ")", so a file name with brackets stays whole: "SHA1
    // (app(1).der) = ..." gives "app(1).der".
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return false;
    }
    std::string_view label = text.substr(0, open);
    while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
    std::string_view rest = text.substr(close + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    // Demanding a known hash, an equals sign and plain hex keeps other text with brackets from
    // passing as a checksum line.
    if (hashOfLabel(label).empty() || !startsWith(rest, "=")) return false;
    if (!isHexRun(trimmed(rest.substr(1)))) return false;
    reading->file = text.substr(open + 1, close - open - 1);
    return true;
}

// Tries the forms from the most distinctive to the loosest, and the first match wins. Text that
// fits none becomes the value as it stands, with no hash, and is left for the caller to judge.
Reading read(std::string_view text) {
    Reading reading;
    text = trimmed(text);
    // Trimming has removed line ends at the edges, so one found now lies between pieces of text. A
    // single line pasted with its newline is not affected.
    if (text.find_first_of("\r\n") != std::string_view::npos) {
        reading.kind = Reading::Kind::Lines;
        reading.lines = 0;
        // Breaks at each CR or LF and counts the pieces that are not blank, so the empty piece
        // inside a CRLF adds nothing: "a\r\nb" gives 2. Without a further break, end becomes the
        // size and begin passes it, which ends the loop.
        for (size_t begin = 0; begin <= text.size();) {
            const size_t end = std::min(text.find_first_of("\r\n", begin), text.size());
            if (!trimmed(text.substr(begin, end - begin)).empty()) ++reading.lines;
            begin = end + 1;
        }
        return reading;
    }
    // Comes before the label forms because a file name may itself contain text such as " digest:
    // ".
    if (readFileSum(text, &reading)) {
        reading.kind = Reading::Kind::FileSum;
        return reading;
    }
    // openssl: "<hash> Fingerprint=<pairs>".
    static constexpr std::string_view kFingerprint = " Fingerprint=";
    const size_t fingerprint = text.find(kFingerprint);
    // The first space must be the one before "Fingerprint", so the label is a single word. "sha1
    // Fingerprint=AB:CD" gives the hash SHA1 and the value "AB:CD".
    if (fingerprint != std::string_view::npos && fingerprint > 0 && text.find(' ') == fingerprint) {
        reading.hash = hashOfLabel(text.substr(0, fingerprint));
        reading.value = text.substr(fingerprint + kFingerprint.size());
        return reading;
    }
    // apksigner: "Signer #<n> certificate <hash> digest: <hex>", "Signer #<n> in lineage
    // certificate ...", or "... public key <hash> digest: ...".
    static constexpr std::string_view kDigest = " digest: ";
    const size_t digest = text.find(kDigest);
    if (startsWith(text, "Signer ") && digest != std::string_view::npos) {
        const std::string_view label = text.substr(0, digest);
        // The last word before " digest: " names the hash: "Signer #1 certificate SHA-256" splits
        // into the subject "Signer #1 certificate " and "SHA-256". Without any space, rfind gives
        // npos, which wraps to 0 and makes the whole label the word.
        const size_t hashAt = label.rfind(' ') + 1;
        const std::string_view subject = label.substr(0, hashAt);
        reading.hash = hashOfLabel(label.substr(hashAt));
        reading.value = trimmed(text.substr(digest + kDigest.size()));
        // 12 is the length of " public key " with both its blanks. The size is checked first, as a
        // shorter subject would make the subtraction wrap.
        if (subject.size() >= 12 && subject.substr(subject.size() - 12) == " public key ") {
            reading.kind = Reading::Kind::PublicKey;
        }
        return reading;
    }
    // keytool: "SHA1: <pairs>", after blanks that trimming took away.
    const size_t colon = text.find(':');
    // A blank must follow the first colon. Bare pairs such as "AB:CD" have none, so their first
    // pair is not taken for a label.
    if (colon != std::string_view::npos && colon + 1 < text.size() && isBlank(text[colon + 1])) {
        reading.hash = hashOfLabel(text.substr(0, colon));
        // An unknown label is not cut off; the whole text falls through as the value and is
        // refused as hex.
        if (!reading.hash.empty()) {
            reading.value = trimmed(text.substr(colon + 1));
            return reading;
        }
    }
    reading.value = text;
    return reading;
}

// The refusal of a digest of another hash: named by its label, or guessed from its length.
std::string otherHash(const std::string& shown, const std::string& hash, bool labelled) {
    return shown + (labelled ? " is " : " looks like ") + article(hash) + hashName(hash) +
           " digest; " + sha1Hint();
}

}  // namespace

// Writes *digest only on success and *error only on failure. Messages quote the text as the user
// gave it, before any trimming or removal of labels.
bool parseCertificateDigest(const std::string& text, CertificateDigest* digest,
                            std::string* error) {
    const std::string shown = "--cert-digest: " + quotedText(text, NonAscii::Escape, kShownBytes);
    const Reading reading = read(text);
    switch (reading.kind) {
        case Reading::Kind::Lines:
            *error = shown + " holds " + counted(reading.lines, "line") +
                     "; give the one line with the certificate's SHA-1 digest, such as keytool's "
                     "\"SHA1:\" line or apksigner's \"certificate SHA-1 digest\" line";
            return false;
        case Reading::Kind::PublicKey:
            *error = shown +
                     " is the digest of the public key; the listener uses the digest of the "
                     "certificate (the line \"Signer #1 certificate SHA-1 digest: ...\")";
            return false;
        case Reading::Kind::FileSum:
            *error = shown + " is a checksum program's line (sha1sum, openssl dgst) for the file " +
                     quoted(std::string(reading.file)) +
                     ": the sum of a file is the certificate's digest only if the file is the "
                     "certificate in DER, and a PEM file is not; give the certificate itself to "
                     "--cert FILE, which reads PEM and DER";
            return false;
        case Reading::Kind::Digest:
            break;
    }
    // A label naming another hash is refused whatever its value holds, so even 20 good bytes after
    // "SHA-256:" don't pass.
    if (!reading.hash.empty() && reading.hash != "SHA1") {
        *error = otherHash(shown, reading.hash, true);
        return false;
    }
    const std::string_view value = reading.value;
    std::vector<uint8_t> bytes;
    const HexFault fault = parseHexBytes(value, &bytes);
    const bool pairs = value.find(':') != std::string_view::npos;
    // The only way to succeed: valid hex, plain or in pairs, that decodes to exactly the digest's
    // size.
    if (fault == HexFault::None && bytes.size() == kCertificateDigestSize) {
        std::copy(bytes.begin(), bytes.end(), digest->begin());
        return true;
    }
    // Guesses from the length only when no label named the hash: 64 bare digits are 32 bytes and
    // "look like" SHA-256. A value labelled SHA1 with the wrong size goes on to the messages about
    // length.
    if (fault == HexFault::None && reading.hash.empty() && !hashOfSize(bytes.size()).empty()) {
        *error = otherHash(shown, hashOfSize(bytes.size()), false);
        return false;
    }
    // With colons the message counts pairs, since a count of characters would include the
    // separators: 20 pairs take 59 characters, not 40.
    if (pairs) {
        *error = shown + (fault == HexFault::None
                                  ? " holds " + std::to_string(bytes.size()) +
                                            " colon-separated pairs; a certificate digest is " +
                                            hexDigitsText()
                          : fault == HexFault::NotHex
                                  ? " holds a character that is not a hex digit"
                                  : " is not in colon-separated pairs of hex digits");
        return false;
    }
    *error = shown + (value.size() != 2 * kCertificateDigestSize
                              ? " is " + std::to_string(value.size()) +
                                        " characters; a certificate digest is " + hexDigitsText()
                              : " holds a character that is not a hex digit");
    return false;
}

// Gives an explanation to add to a message about a wrong size, such as for 32 or 16 bytes. It is
// empty when the size suggests no other hash, so a caller must allow for that.
std::string otherHashHint(size_t size) {
    const std::string hash = hashOfSize(size);
    if (hash.empty()) return "";
    return std::to_string(size) + " bytes is the size of " + article(hash) + hashName(hash) +
           " digest, and the listener takes the certificate's SHA-1";
}

}  // namespace morrowgate::tools
