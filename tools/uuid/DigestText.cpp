#include "DigestText.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "Wording.h"
#include "morrowgate/HexDigit.h"
#include "morrowgate/HexText.h"
#include "morrowgate/ShownText.h"
#include "morrowgate/Utf8.h"

namespace morrowgate::tools {
namespace {

// DIGEST_LINES of morrowgate-uuid.py, as the build copies it.
constexpr char kDigestLines[] =
#include "DigestLines.inc"
        ;

// A refusal shows this much of the text it was given, and of each part of it it names.
constexpr size_t kShownBytes = 100;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kSignerNumber = "{n}";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

bool isHex(char c) {
    return hexDigitValue(static_cast<unsigned char>(c)) >= 0;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// substr shortens the count when text is shorter than prefix, so a short text compares unequal
// instead of failing.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string shown(std::string_view text) {
    return quotedText(text, NonAscii::Escape, kShownBytes);
}

std::string_view withoutBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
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

std::string replaced(std::string text, std::string_view token, const std::string& value) {
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at)) {
        text.replace(at, token.size(), value);
        at += value.size();
    }
    return text;
}

// ---- The table of line forms ----

enum class Verdict { Take, OtherHash, PublicKey };

struct LineForm {
    Verdict verdict;
    std::string hash;     // "SHA-1", "SHA-256", "MD5", ...
    std::string label;    // as printed; kSignerNumber for a signer's number
    std::string instead;  // the line a refusal asks for, kSignerNumber likewise
};

[[noreturn]] void brokenTable(std::string_view line) {
    fprintf(stderr,
            "morrowgate-uuid: the table of digest lines it was built with is broken at "
            "%s\n",
            shown(line).c_str());
    abort();
}

std::vector<LineForm> readLineForms() {
    std::vector<LineForm> forms;
    std::string instead;
    std::string_view rest(kDigestLines);
    while (!rest.empty()) {
        const size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = withoutBlanks(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (line.empty() || line.front() == '#') continue;
        const size_t wordEnd = std::min(line.find(' '), line.size());
        const std::string_view verdict = line.substr(0, wordEnd);
        const std::string_view after = withoutBlanks(line.substr(wordEnd));
        if (verdict == "instead") {
            instead = std::string(after);
            continue;
        }
        const size_t hashEnd = std::min(after.find(' '), after.size());
        LineForm form{Verdict::Take, std::string(after.substr(0, hashEnd)),
                      std::string(withoutBlanks(after.substr(hashEnd))), instead};
        if (verdict == "hash") {
            form.verdict = Verdict::OtherHash;
        } else if (verdict == "key") {
            form.verdict = Verdict::PublicKey;
        } else if (verdict != "take") {
            brokenTable(line);
        }
        if (form.hash.empty() || form.label.empty()) brokenTable(line);
        forms.push_back(std::move(form));
    }
    return forms;
}

const std::vector<LineForm>& lineForms() {
    static const std::vector<LineForm> kForms = readLineForms();
    return kForms;
}

// True when |text| begins with |label|, whose kSignerNumber stands for one or more digits;
// *number gets those digits, *rest what follows the label.
bool matchLabel(std::string_view text, std::string_view label, std::string* number,
                std::string_view* rest) {
    number->clear();
    size_t at = 0;
    for (size_t i = 0; i < label.size();) {
        if (label.substr(i, kSignerNumber.size()) == kSignerNumber) {
            const size_t begin = at;
            while (at < text.size() && isDigit(text[at])) ++at;
            if (at == begin) return false;
            *number = std::string(text.substr(begin, at - begin));
            i += kSignerNumber.size();
            continue;
        }
        if (at >= text.size() || text[at] != label[i]) return false;
        ++at;
        ++i;
    }
    *rest = text.substr(at);
    return true;
}

// ---- What the text is ----

// The hash a checksum program names ("SHA1", "sha-256", "MD5"), upper case and without
// dashes; empty when it names none of those a file is summed with.
std::string hashOfChecksumLabel(std::string_view label) {
    std::string name;
    for (char c : label) {
        if (c == '-') continue;
        name += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    for (const char* hash : {"MD5", "SHA1", "SHA224", "SHA256", "SHA384", "SHA512"}) {
        if (name == hash) return name;
    }
    return "";
}

bool isHexRun(std::string_view text) {
    return !text.empty() && text.size() % 2 == 0 && std::all_of(text.begin(), text.end(), isHex);
}

// A checksum program's line: "<hex>  <file>" or "<hex> *<file>" (sha1sum and its kin),
// "<HASH> (<file>) = <hex>" (sha1sum --tag) or "<HASH>(<file>)= <hex>" (openssl dgst); the
// file it names in *file.
bool readFileSum(std::string_view text, std::string_view* file) {
    const size_t blank = text.find(' ');
    if (blank != std::string_view::npos && blank + 2 < text.size() &&
        isHexRun(text.substr(0, blank)) && (text[blank + 1] == ' ' || text[blank + 1] == '*')) {
        *file = text.substr(blank + 2);
        return true;
    }
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return false;
    }
    std::string_view label = text.substr(0, open);
    while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
    std::string_view rest = text.substr(close + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (hashOfChecksumLabel(label).empty() || !startsWith(rest, "=")) return false;
    if (!isHexRun(withoutBlanks(rest.substr(1)))) return false;
    *file = text.substr(open + 1, close - open - 1);
    return true;
}

// Where a label no table form knows ends: after the last '=', or after the last ':' that a
// blank follows; npos when the text has no label.
size_t labelEnd(std::string_view text) {
    size_t end = std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=' || (text[i] == ':' && i + 1 < text.size() && isBlank(text[i + 1]))) {
            end = i + 1;
        }
    }
    return end;
}

// Text that speaks of the public key, however it is spelled or garbled: hex digits alone never
// spell it.
bool namesPublicKey(std::string_view text) {
    std::string letters;
    for (char c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if ((c >= 'a' && c <= 'z') || isDigit(c)) letters += c;
    }
    return letters.find("publickey") != std::string::npos;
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

std::string certificateLineHint() {
    return "give the one line with the certificate's SHA-1 digest, such as keytool's \"SHA1:\" "
           "line or apksigner's \"certificate SHA-1 digest\" line";
}

// The hash whose digests have |size| bytes, among those a certificate's digest is printed with
// besides SHA-1; empty for any other size.
std::string hashOfSize(size_t size) {
    return size == 32 ? "SHA-256" : size == 16 ? "MD5" : "";
}

// The first control character of |text| shown, a tab aside; empty when it holds none.
std::string controlCharacterIn(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\t') || c == 0x7F) return shown(text.substr(i, 1));
    }
    return "";
}

// The first character of |value| outside ASCII, shown with its code point: "\"\xC2\xA0\"
// (U+00A0, a no-break space)"; a byte that begins no UTF-8 character is shown alone.
std::string nonAsciiAt(std::string_view value, size_t at) {
    uint32_t codePoint = 0;
    const size_t length = utf8SequenceAt(value, at, &codePoint);
    if (length == 0) return "the byte " + shown(value.substr(at, 1));
    char number[16];
    snprintf(number, sizeof(number), "U+%04X", codePoint);
    return shown(value.substr(at, length)) + " (" + number +
           (codePoint == 0xA0 ? ", a no-break space)" : ")");
}

// Pairs of hex digits separated throughout by one character other than a colon; that character.
bool readOtherSeparator(std::string_view value, char* separator) {
    if (value.size() < 5 || (value.size() + 1) % 3 != 0) return false;
    const char candidate = value[2];
    if (isHex(candidate) || candidate == ':') return false;
    for (size_t i = 0; i < value.size(); i += 3) {
        if (!isHex(value[i]) || !isHex(value[i + 1])) return false;
        if (i + 2 < value.size() && value[i + 2] != candidate) return false;
    }
    *separator = candidate;
    return true;
}

// Reads the digest itself, once any label is gone: why it is not the certificate's SHA-1, or
// empty with *digest filled. |labelled| when it came after a label that names SHA-1.
std::string readDigestValue(std::string_view value, bool labelled, CertificateDigest* digest) {
    const std::string digits = std::to_string(2 * kCertificateDigestSize);
    for (size_t i = 0; i < value.size(); ++i) {
        if (static_cast<unsigned char>(value[i]) >= 0x80) {
            return "holds " + nonAsciiAt(value, i) +
                   ", which is no hex digit; a certificate digest is " + hexDigitsText();
        }
    }
    if (value.empty()) return "has no digest after its label; " + sha1Hint();
    if (value.size() >= 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
        return "begins with " + shown(value.substr(0, 2)) + "; give the " + digits +
               " hexadecimal digits without it";
    }
    char separator = 0;
    if (readOtherSeparator(value, &separator)) {
        return "holds pairs separated by " + shown(std::string_view(&separator, 1)) +
               "; give them separated by colons, as keytool and openssl print them, or the " +
               digits + " hexadecimal digits run together";
    }
    const bool pairs = value.find(':') != std::string_view::npos;
    const std::string sizeWas = labelled ? "has a digest of " : "is ";
    if (!pairs && !std::all_of(value.begin(), value.end(), isHex)) {
        return "holds a character that is not a hex digit";
    }
    if (!pairs && value.size() % 2 != 0) {
        return sizeWas + std::to_string(value.size()) + " characters; a certificate digest is " +
               hexDigitsText();
    }
    std::vector<uint8_t> bytes;
    switch (parseHexBytes(value, &bytes)) {
        case HexFault::None:
            break;
        case HexFault::NotHex:
            return "holds a character that is not a hex digit";
        case HexFault::OddDigits:
        case HexFault::BadPairs:
            return "is not in colon-separated pairs of hex digits";
    }
    if (bytes.size() == kCertificateDigestSize) {
        std::copy(bytes.begin(), bytes.end(), digest->begin());
        return "";
    }
    const std::string other = hashOfSize(bytes.size());
    if (!other.empty() && labelled) {
        return sizeWas + std::to_string(bytes.size()) +
               " bytes after its SHA-1 label, the size of " + article(other) + other + " digest; " +
               sha1Hint();
    }
    if (!other.empty()) return "looks like " + article(other) + other + " digest; " + sha1Hint();
    if (pairs) {
        return "holds " + std::to_string(bytes.size()) +
               " colon-separated pairs; a certificate digest is " + hexDigitsText();
    }
    return sizeWas + std::to_string(value.size()) + " characters; a certificate digest is " +
           hexDigitsText();
}

// Why |text| holds no certificate's SHA-1 digest, or empty with *digest filled.
std::string readDigestLine(std::string_view text, CertificateDigest* digest) {
    text = trimmed(text);
    if (text.empty()) return "is empty; " + sha1Hint();
    if (text.find_first_of("\r\n") != std::string_view::npos) {
        size_t lines = 0;
        for (size_t begin = 0; begin <= text.size();) {
            const size_t end = std::min(text.find_first_of("\r\n", begin), text.size());
            if (!withoutBlanks(text.substr(begin, end - begin)).empty()) ++lines;
            begin = end + 1;
        }
        return "holds " + counted(lines, "line") + "; " + certificateLineHint();
    }
    std::string_view file;
    if (readFileSum(text, &file)) {
        return "is a checksum program's line (sha1sum, openssl dgst) for the file " + shown(file) +
               ": the sum of a file is the certificate's digest only if the file is the "
               "certificate in DER, and a PEM file is not; give the certificate itself to "
               "morrowgate-uuid --cert FILE, which reads PEM and DER";
    }
    const LineForm* form = nullptr;
    std::string number;
    std::string_view value = text;
    for (const LineForm& candidate : lineForms()) {
        std::string_view rest;
        if (matchLabel(text, candidate.label, &number, &rest)) {
            form = &candidate;
            value = withoutBlanks(rest);
            break;
        }
    }
    std::string_view unknownLabel;
    if (const size_t end = form == nullptr ? labelEnd(text) : std::string_view::npos;
        end != std::string_view::npos) {
        unknownLabel = text.substr(0, end);
        value = withoutBlanks(text.substr(end));
    }
    if ((form != nullptr && form->verdict == Verdict::PublicKey) ||
        (form == nullptr && namesPublicKey(text))) {
        const std::string instead =
                form != nullptr ? replaced(form->instead, kSignerNumber, number)
                                : "apksigner's \"Signer #1 certificate SHA-1 digest:\" line";
        return "is the digest of the public key; the listener uses the digest of the "
               "certificate: give " +
               instead;
    }
    const std::string control = controlCharacterIn(text);
    if (!control.empty()) {
        return "holds the control character " + control + ", which no digest line holds";
    }
    if (!unknownLabel.empty()) {
        return "has the label " + shown(unknownLabel) +
               ", which none of keytool, openssl and apksigner prints before a digest; give the " +
               std::to_string(2 * kCertificateDigestSize) +
               " hexadecimal digits alone, or keytool's \"SHA1:\" line, openssl's \"sha1 "
               "Fingerprint=\" line or apksigner's \"Signer #1 certificate SHA-1 digest:\" line";
    }
    if (form != nullptr && form->verdict == Verdict::OtherHash) {
        return "is " + article(form->hash) + form->hash +
               " digest; the listener uses the certificate's SHA-1 digest: give " +
               replaced(form->instead, kSignerNumber, number);
    }
    return readDigestValue(value, form != nullptr, digest);
}

}  // namespace

bool parseCertificateDigest(const std::string& text, CertificateDigest* digest,
                            std::string* error) {
    CertificateDigest read{};
    const std::string reason = readDigestLine(text, &read);
    if (!reason.empty()) {
        *error = "--cert-digest: " + shown(text) + " " + reason;
        return false;
    }
    *digest = read;
    return true;
}

std::string digestLabelsText() {
    std::string text;
    for (const LineForm& form : lineForms()) {
        if (form.verdict == Verdict::Take) text += replaced(form.label, kSignerNumber, "N") + "\n";
    }
    return text;
}

std::string otherHashHint(size_t size) {
    const std::string hash = hashOfSize(size);
    if (hash.empty()) return "";
    return std::to_string(size) + " bytes is the size of " + article(hash) + hash +
           " digest, and the listener takes the certificate's SHA-1";
}

}  // namespace morrowgate::tools
