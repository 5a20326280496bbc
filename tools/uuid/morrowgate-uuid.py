#!/usr/bin/env python3
"""The UUID libMorrowgate_listener answers the secure world for an identity, in Python alone.

A reference for those who cannot build morrowgate-uuid: the same inputs (a system uid, or an
application's package names with its certificate digest, or a table of them), the same text and
JSON printed, and only the standard library. Each step of the derivation is written out below.

    morrowgate-uuid.py --uid 1000
    morrowgate-uuid.py --package com.example.mail --package com.example.mail.sync \\
                       --cert-digest a94a8fe5ccb19ba61c4c0873d391e987982fbbd3
"""

import errno
import getopt
import hashlib
import os
import re
import struct
import sys

VERSION = "2.1.0"
# The namespace of every UUID the listener derives, as the build sets it
# (-DMORROWGATE_UID_NAMESPACE); an installed copy carries its build's.
UID_NAMESPACE = "BF90145D-353A-47E1-A7DF-04616F94D779"
# The names of the fixed ids of the platform's android_filesystem_config.h, which the build writes
# into its copy of this script; the copy in the source tree has none.
UID_NAMES = {}

PROGRAM = "morrowgate-uuid.py"
LAST_SYSTEM_UID = 9999
FIRST_REFUSED_UID = 20000
DIGEST_BYTES = 20
PACKAGE_STRING_BYTES = (1, 255)
MAX_TABLE_BYTES = 16 << 20
MAX_DIGEST_INPUT_BYTES = 64 << 10
SHOWN_BYTES = 100  # how much of a refused digest a message shows

USAGE = """\
Usage: morrowgate-uuid.py [--namespace UUID] [--json | --format F] --uid N
       morrowgate-uuid.py [--namespace UUID] [--json | --format F]
                          --package NAME... --cert-digest DIGEST
       morrowgate-uuid.py [--namespace UUID] [--json | --format F] --table FILE
       morrowgate-uuid.py --list-uids [--json] | --help | --version

Prints the UUID that libMorrowgate_listener answers the secure world for an
identity, as morrowgate-uuid does, with Python's standard library alone.

  --uid N               a system uid, 0 to 9999, or its name (--list-uids)
  --package NAME        a package of the application, in the service's order;
                        repeat it for a shared uid (an empty one adds nothing)
  --cert-digest DIGEST  the SHA-1 digest of the signing certificate: 40 hex
                        digits, alone or in colon-separated pairs, or the line
                        keytool, openssl x509 -fingerprint or apksigner prints
                        for it, after one of these labels:
%(labels)s                        '-' reads it from standard input
  --table FILE          one identity a line ('-' for standard input):
                          <uid> <digest hex or -> <package>[,<package>...]
                        (an app signed with several certificates has a line
                        for each, with the same uid and packages); prints
                        "<uid> <UUID>" for each, or nothing at all when a
                        line is bad
  --namespace UUID      derive under this namespace instead of
                        %(namespace)s;
                        bare, in braces ({...}) or after urn:uuid:
  --json, --format F    print JSON (F json), one object a line, as
                        morrowgate-uuid does, or the UUID's text (F text)
  --list-uids           print the fixed system uids and their names

What morrowgate-uuid has and this script lacks: --cert FILE (give the digest:
openssl x509 -in FILE -noout -fingerprint -sha1), --format c, --c-type and
--c-name, and its warnings about package names.%(names)s

Exit status: 0 printed; 1 the output could not be written; 2 bad arguments or a
bad table line.
"""

LONG_OPTIONS = ["uid=", "package=", "cert-digest=", "table=", "namespace=", "json", "format=",
                "list-uids", "help", "version",
                # morrowgate-uuid's, which this script names when they are given
                "cert=", "c-type=", "c-name="]


class BadInput(Exception):
    pass


class BadTable(Exception):
    """Every bad line of a table, already worded, one a line."""


# ---- The derivation ----

def record_bytes(uuid_text):
    """The 16 bytes of a UUID record as they lie in a little-endian device's memory.

    The text shows time_low, time_mid and time_hi_and_version as numbers; in memory each of
    the three lies least significant byte first. The last 8 bytes lie in text order.
    """
    bare = uuid_text
    if len(bare) >= 2 and bare.startswith("{") and bare.endswith("}"):
        bare = bare[1:-1]  # as Python's uuid module takes it, in braces or as a URN
    elif re.sub("[A-Z]+", lambda upper: upper.group(0).lower(), bare[:9]) == "urn:uuid:":
        bare = bare[9:]
    digits = bare.replace("-", "")
    if not re.fullmatch(r"[0-9A-Fa-f]{32}", digits) or bare.endswith("-"):
        raise BadInput("--namespace: %s is not a UUID (32 hexadecimal digits, grouped by dashes, "
                       "alone, in braces or after urn:uuid:)"
                       % quoted(uuid_text.encode("utf-8", "surrogateescape"), limit=64))
    text_order = bytes.fromhex(digits)
    time_low, time_mid, time_hi = struct.unpack(">IHH", text_order[:8])
    return struct.pack("<IHH", time_low, time_mid, time_hi) + text_order[8:]


def uuid_text(record):
    """The text of a record in memory: the first three fields read back as little-endian."""
    time_low, time_mid, time_hi = struct.unpack("<IHH", record[:8])
    return "%08X-%04X-%04X-%s-%s" % (time_low, time_mid, time_hi,
                                     record[8:10].hex().upper(), record[10:16].hex().upper())


def derive(namespace_record, name):
    """The listener's record, in memory, for the name bytes under the namespace."""
    # SHA-1 over the namespace's 16 in-memory bytes, then the name, with no terminator.
    digest = hashlib.sha1(namespace_record + name).digest()
    # The first 16 digest bytes become the record's memory as they are: nothing is reordered.
    record = bytearray(digest[:16])
    record[6] = (record[6] & 0x0F) | 0x50  # version 5, in the high nibble of byte 6
    record[8] = (record[8] & 0x1F) | 0x80  # top three bits 100, so byte 8 is 0x80 to 0x9F
    return bytes(record)


def system_name(uid):
    return str(uid).encode("ascii")  # decimal, no sign, no leading zeros


def package_string(packages):
    """The package names in the service's order, joined with no separator, as UTF-8."""
    return b"".join(packages)


def application_name(packages, digest):
    # The package string, then the digest as 40 lowercase hex digits.
    return package_string(packages) + digest.hex().encode("ascii")


# ---- Uids ----

def system_uid_names():
    return {name: uid for name, uid in UID_NAMES.items() if uid <= LAST_SYSTEM_UID}


def uid_of_name(name):
    """The uid a name stands for, or BadInput's phrase that follows the quoted name."""
    names = system_uid_names()
    if name in names:
        return names[name]
    lower = re.sub("[A-Z]+", lambda upper: upper.group(0).lower(), name)
    for known, uid in names.items():
        if lower == known:
            raise BadInput('is not a uid name: names are case-sensitive, and uid %d is "%s"'
                           % (uid, known))
    if not names:
        raise BadInput("is not a number, and this copy of the script knows no uid names")
    raise BadInput("is neither a number nor the name of a fixed system uid "
                   "(--list-uids lists them)")


def shown_number(digits):
    """A number given to --uid as a message shows it: a long run of digits is cut."""
    return digits if len(digits) <= 20 else "%s... (%d digits)" % (digits[:20], len(digits))


def parse_uid(text):
    if re.fullmatch(r"[0-9]+", text):
        uid = int(text)
    else:
        try:
            uid = uid_of_name(text)
        except BadInput as error:
            raise BadInput("--uid: %s %s" % (quoted(text.encode("utf-8", "surrogateescape"), 64),
                                               error))
    if uid >= FIRST_REFUSED_UID:
        raise BadInput("--uid: %s is refused by the listener" % shown_number(text))
    if uid > LAST_SYSTEM_UID:
        raise BadInput("--uid: %s is an application uid: give its --package names and "
                       "--cert-digest" % shown_number(text))
    return uid


# ---- Digests as people paste them ----

# The lines on which keytool (OpenJDK 17), OpenSSL 3.0 and apksigner 31, as Debian 12 ships them,
# print a certificate's digest, and the older spellings the pages name: nothing else before a
# digest is taken. morrowgate-uuid is built with this very table (tools/CMakeLists.txt), so that
# both programs read the same lines. One form a line, "<verdict> <hash> <label>":
#   take     the certificate's SHA-1 digest follows
#   hash     the certificate's digest by another hash follows: refused, naming it
#   key      a digest of the public key follows: refused
# The label is the text before the digest, as the program prints it, blanks may follow it, and
# {n} stands for a signer's number. "instead <text>" names the line that a refusal of the forms
# after it asks for.
DIGEST_LINES = """\
# keytool -printcert and keytool -list -v; older keytools also printed an MD5 line
instead keytool's "SHA1:" line
take    SHA-1    SHA1:
hash    SHA-256  SHA256:
hash    MD5      MD5:
# keytool -list without -v
instead the "SHA1:" line of keytool -list -v
hash    SHA-256  Certificate fingerprint (SHA-256):
# openssl x509 -noout -fingerprint -sha1 (or -sha256, ...); with no digest named it prints
# "SHA1 Fingerprint=", and OpenSSL 1.1 spelled every hash in upper case
instead the line of openssl x509 -noout -fingerprint -sha1
take    SHA-1    sha1 Fingerprint=
take    SHA-1    SHA1 Fingerprint=
hash    SHA-224  sha224 Fingerprint=
hash    SHA-256  sha256 Fingerprint=
hash    SHA-384  sha384 Fingerprint=
hash    SHA-512  sha512 Fingerprint=
hash    MD5      md5 Fingerprint=
hash    SHA-224  SHA224 Fingerprint=
hash    SHA-256  SHA256 Fingerprint=
hash    SHA-384  SHA384 Fingerprint=
hash    SHA-512  SHA512 Fingerprint=
hash    MD5      MD5 Fingerprint=
# apksigner verify --print-certs, and with -v the public key's lines
instead apksigner's "Signer #{n} certificate SHA-1 digest:" line
take    SHA-1    Signer #{n} certificate SHA-1 digest:
hash    SHA-256  Signer #{n} certificate SHA-256 digest:
hash    MD5      Signer #{n} certificate MD5 digest:
key     SHA-256  Signer #{n} public key SHA-256 digest:
key     SHA-1    Signer #{n} public key SHA-1 digest:
key     MD5      Signer #{n} public key MD5 digest:
# apksigner lineage --print-certs, and with -v the public key's lines
instead apksigner's "Signer #{n} in lineage certificate SHA-1 digest:" line
take    SHA-1    Signer #{n} in lineage certificate SHA-1 digest:
hash    SHA-256  Signer #{n} in lineage certificate SHA-256 digest:
hash    MD5      Signer #{n} in lineage certificate MD5 digest:
key     SHA-256  Signer #{n} in lineage public key SHA-256 digest:
key     SHA-1    Signer #{n} in lineage public key SHA-1 digest:
key     MD5      Signer #{n} in lineage public key MD5 digest:
"""

DIGEST_BYTES_TEXT = "%d hexadecimal digits (%d bytes)" % (2 * DIGEST_BYTES, DIGEST_BYTES)
SHA1_HINT = ("the listener uses the certificate's SHA-1 digest, %s: keytool's \"SHA1:\" line, "
             "apksigner's \"certificate SHA-1 digest\" line, or openssl x509 -fingerprint -sha1"
             % DIGEST_BYTES_TEXT)
LINE_HINT = ("give the one line with the certificate's SHA-1 digest, such as keytool's \"SHA1:\" "
             "line or apksigner's \"certificate SHA-1 digest\" line")
CHECKSUM_HASHES = ("MD5", "SHA1", "SHA224", "SHA256", "SHA384", "SHA512")
HEX_DIGITS = frozenset(b"0123456789abcdefABCDEF")
BLANKS = b" \t"
SIGNER_NUMBER = "{n}"


def quoted(data, limit=None):
    """Bytes shown in double quotes, each invisible or non-ASCII one escaped, cut after |limit|."""
    shown = data if limit is None else data[:limit]
    out = []
    for byte in shown:
        if byte in (0x09, 0x0A, 0x0D):
            out.append({0x09: "\\t", 0x0A: "\\n", 0x0D: "\\r"}[byte])
        elif byte < 0x20 or byte >= 0x7F or byte in b'"\\':
            out.append("\\x%02X" % byte)
        else:
            out.append(chr(byte))
    text = '"%s"' % "".join(out)
    if len(shown) < len(data):
        text += "... (%d bytes)" % len(data)
    return text


def shown(data):
    return quoted(data, limit=SHOWN_BYTES)


def line_forms():
    """DIGEST_LINES as (verdict, hash, label, instead), in the table's order."""
    forms, instead = [], ""
    for line in DIGEST_LINES.split("\n"):
        line = line.strip(" \t")
        if not line or line.startswith("#"):
            continue
        verdict, _, after = line.partition(" ")
        after = after.strip(" \t")
        if verdict == "instead":
            instead = after
            continue
        hash_name, _, label = after.partition(" ")
        label = label.strip(" \t")
        if verdict not in ("take", "hash", "key") or not hash_name or not label:
            raise SystemExit("%s: DIGEST_LINES is broken at %s" % (PROGRAM, quoted(line.encode())))
        forms.append((verdict, hash_name, label.encode("ascii"), instead))
    return forms


def match_label(text, label):
    """(signer number, rest) when |text| begins with |label|, whose {n} is one or more digits."""
    pattern = re.escape(label).replace(re.escape(SIGNER_NUMBER.encode()), rb"([0-9]+)")
    match = re.match(pattern, text, re.S)
    if not match:
        return None
    return (match.group(1).decode() if match.groups() else ""), text[match.end():]


def is_hex_run(text):
    return len(text) > 0 and len(text) % 2 == 0 and all(byte in HEX_DIGITS for byte in text)


def checksum_file(text):
    """The file a checksum program's line names: "<hex>  <file>" or "<hex> *<file>" (sha1sum and
    its kin), "<HASH> (<file>) = <hex>" (sha1sum --tag), "<HASH>(<file>)= <hex>" (openssl dgst)."""
    blank = text.find(b" ")
    if (blank >= 0 and blank + 2 < len(text) and is_hex_run(text[:blank])
            and text[blank + 1:blank + 2] in (b" ", b"*")):
        return text[blank + 2:]
    opening, closing = text.find(b"("), text.rfind(b")")
    if opening < 0 or closing < 0 or closing < opening:
        return None
    label = text[:opening].rstrip(b" ").replace(b"-", b"").upper()
    rest = text[closing + 1:].lstrip(b" ")
    if label.decode("latin-1") not in CHECKSUM_HASHES or not rest.startswith(b"="):
        return None
    if not is_hex_run(rest[1:].strip(BLANKS)):
        return None
    return text[opening + 1:closing]


def label_end(text):
    """Past the last '=', or the last ':' a blank follows; None when the text has no label."""
    end = None
    for i, byte in enumerate(text):
        if byte == 0x3D or (byte == 0x3A and text[i + 1:i + 2] in (b" ", b"\t")):
            end = i + 1
    return end


def names_public_key(text):
    """Whether the text speaks of the public key, however spelled: hex digits never spell it."""
    return b"publickey" in re.sub(rb"[^a-z0-9]", b"", text.lower())


def article(hash_name):
    return ("an " if hash_name.startswith("MD5") else "a ") + hash_name


def hash_of_size(size):
    return {32: "SHA-256", 16: "MD5"}.get(size, "")


def control_character(text):
    for i, byte in enumerate(text):
        if (byte < 0x20 and byte != 0x09) or byte == 0x7F:
            return shown(text[i:i + 1])
    return ""


def utf8_character_at(data, at):
    """(length, code point) of the well-formed UTF-8 character at |at|; (0, None) for none."""
    for length in range(1, 5):
        try:
            return length, ord(data[at:at + length].decode("utf-8"))
        except (UnicodeDecodeError, TypeError):
            continue
    return 0, None


def non_ascii_at(value, at):
    """The character at |at| shown with its code point; a byte that begins none, alone."""
    length, code_point = utf8_character_at(value, at)
    if not length:
        return "the byte " + shown(value[at:at + 1])
    return "%s (U+%04X%s)" % (shown(value[at:at + length]), code_point,
                              ", a no-break space" if code_point == 0xA0 else "")


def other_separator(value):
    """The one character other than a colon that separates pairs of hex digits throughout."""
    if len(value) < 5 or (len(value) + 1) % 3 != 0:
        return None
    candidate = value[2:3]
    if candidate[0] in HEX_DIGITS or candidate == b":":
        return None
    for i in range(0, len(value), 3):
        if value[i] not in HEX_DIGITS or value[i + 1] not in HEX_DIGITS:
            return None
        if i + 2 < len(value) and value[i + 2:i + 3] != candidate:
            return None
    return candidate


def hex_bytes(text):
    """(bytes, None) for hex digits run together or in colon pairs, either case; otherwise
    (None, fault), the fault "odd", "hex" (a byte that is no hex digit, nor a colon between
    pairs) or "pairs" (colons, but not between pairs), found where morrowgate-uuid finds it."""
    if b":" not in text:
        if not all(byte in HEX_DIGITS for byte in text):
            return None, "hex"
        if len(text) % 2:
            return None, "odd"
        return bytes.fromhex(text.decode("ascii")), None
    out = bytearray()
    for i in range(0, len(text), 3):
        if i + 2 > len(text):
            return None, "pairs"
        high, low = text[i], text[i + 1]
        if high not in HEX_DIGITS or low not in HEX_DIGITS:
            return None, "pairs" if 0x3A in (high, low) else "hex"
        out.append(int(text[i:i + 2], 16))
        if i + 2 == len(text):
            return bytes(out), None
        if text[i + 2] != 0x3A:
            return None, "pairs" if text[i + 2] in HEX_DIGITS else "hex"
    return None, "pairs"


def digest_value(value, labelled):
    """The digest once any label is gone; BadInput's reason when it is no SHA-1 digest."""
    for i, byte in enumerate(value):
        if byte >= 0x80:
            raise BadInput("holds %s, which is no hex digit; a certificate digest is %s"
                           % (non_ascii_at(value, i), DIGEST_BYTES_TEXT))
    if not value:
        raise BadInput("has no digest after its label; " + SHA1_HINT)
    if value[:1] == b"0" and value[1:2] in (b"x", b"X"):
        raise BadInput("begins with %s; give the %d hexadecimal digits without it"
                       % (shown(value[:2]), 2 * DIGEST_BYTES))
    separator = other_separator(value)
    if separator is not None:
        raise BadInput("holds pairs separated by %s; give them separated by colons, as keytool and "
                       "openssl print them, or the %d hexadecimal digits run together"
                       % (shown(separator), 2 * DIGEST_BYTES))
    pairs = b":" in value
    size_was = "has a digest of " if labelled else "is "
    if not pairs and not all(byte in HEX_DIGITS for byte in value):
        raise BadInput("holds a character that is not a hex digit")
    if not pairs and len(value) % 2:
        raise BadInput("%s%d characters; a certificate digest is %s"
                       % (size_was, len(value), DIGEST_BYTES_TEXT))
    digest, fault = hex_bytes(value)
    if fault == "hex":
        raise BadInput("holds a character that is not a hex digit")
    if fault:
        raise BadInput("is not in colon-separated pairs of hex digits")
    if len(digest) == DIGEST_BYTES:
        return digest
    other = hash_of_size(len(digest))
    if other and labelled:
        raise BadInput("%s%d bytes after its SHA-1 label, the size of %s digest; %s"
                       % (size_was, len(digest), article(other), SHA1_HINT))
    if other:
        raise BadInput("looks like %s digest; %s" % (article(other), SHA1_HINT))
    if pairs:
        raise BadInput("holds %d colon-separated pairs; a certificate digest is %s"
                       % (len(digest), DIGEST_BYTES_TEXT))
    raise BadInput("%s%d characters; a certificate digest is %s"
                   % (size_was, len(value), DIGEST_BYTES_TEXT))


def digest_line(text):
    """The SHA-1 digest the text holds; BadInput's reason when it holds none."""
    if text.startswith(b"\xef\xbb\xbf"):
        text = text[3:]
    text = text.strip(b" \t\r\n")
    if not text:
        raise BadInput("is empty; " + SHA1_HINT)
    if b"\r" in text or b"\n" in text:
        lines = [line for line in re.split(rb"[\r\n]", text) if line.strip(BLANKS)]
        raise BadInput("holds %d line%s; %s" % (len(lines), "" if len(lines) == 1 else "s",
                                                 LINE_HINT))
    summed = checksum_file(text)
    if summed is not None:
        raise BadInput("is a checksum program's line (sha1sum, openssl dgst) for the file %s: the "
                       "sum of a file is the certificate's digest only if the file is the "
                       "certificate in DER, and a PEM file is not; give the certificate itself to "
                       "morrowgate-uuid --cert FILE, which reads PEM and DER" % shown(summed))
    form, number, value = None, "", text
    for candidate in line_forms():
        matched = match_label(text, candidate[2])
        if matched:
            form, (number, value) = candidate, matched
            value = value.strip(BLANKS)
            break
    unknown_label = b""
    end = label_end(text) if form is None else None
    if end is not None:
        unknown_label, value = text[:end], text[end:].strip(BLANKS)
    if (form and form[0] == "key") or (form is None and names_public_key(text)):
        instead = (form[3].replace(SIGNER_NUMBER, number) if form else
                   "apksigner's \"Signer #1 certificate SHA-1 digest:\" line")
        raise BadInput("is the digest of the public key; the listener uses the digest of the "
                       "certificate: give " + instead)
    control = control_character(text)
    if control:
        raise BadInput("holds the control character %s, which no digest line holds" % control)
    if unknown_label:
        raise BadInput("has the label %s, which none of keytool, openssl and apksigner prints "
                       "before a digest; give the %d hexadecimal digits alone, or keytool's "
                       "\"SHA1:\" line, openssl's \"sha1 Fingerprint=\" line or apksigner's "
                       "\"Signer #1 certificate SHA-1 digest:\" line"
                       % (shown(unknown_label), 2 * DIGEST_BYTES))
    if form and form[0] == "hash":
        raise BadInput("is %s digest; the listener uses the certificate's SHA-1 digest: give %s"
                       % (article(form[1]), form[3].replace(SIGNER_NUMBER, number)))
    return digest_value(value, form is not None)


def certificate_digest(data):
    """The 20 bytes of a digest given in one of the forms of DIGEST_LINES, or BadInput."""
    try:
        return digest_line(data)
    except BadInput as error:
        raise BadInput("--cert-digest: %s %s" % (shown(data), error))


# ---- Tables ----

SHOWN_FIELD_BYTES = 80  # how much of a table's field a message shows


def package_name_fault(name):
    """What no package name may be, as a message's end; empty for a name that may be one."""
    at = 0
    while at < len(name):
        length, code_point = utf8_character_at(name, at)
        # The service answers UTF-16: only well-formed UTF-8 comes back from it unchanged.
        if not length:
            return "%s is not UTF-8" % quoted(name, limit=SHOWN_FIELD_BYTES)
        if code_point < 0x20 or 0x7F <= code_point <= 0x9F:
            return ("%s holds the control character %s, which no Android package name holds"
                    % (quoted(name, limit=SHOWN_FIELD_BYTES), quoted(name[at:at + length])))
        at += length
    return ""


def table_uid(field):
    shown_field = quoted(field, limit=SHOWN_FIELD_BYTES)
    if re.fullmatch(rb"[0-9]+", field):
        if len(field) <= 10 and int(field) <= 0x7FFFFFFF:
            return int(field)
        raise BadInput("uid %s is not a number from 0 to 2147483647" % shown_field)
    try:
        return uid_of_name(field.decode("latin-1"))
    except BadInput as error:
        raise BadInput("uid %s %s" % (shown_field, error))


def table_digest(field):
    if field == b"-":
        return b""
    digest, fault = hex_bytes(field)
    if fault:
        raise BadInput("digest %s %s" % (quoted(field, limit=SHOWN_FIELD_BYTES), {
            "odd": "has an odd number of hex digits",
            "hex": "is not hexadecimal",
            "pairs": "is not in colon-separated pairs of hex digits"}[fault]))
    return digest


def table_packages(field):
    # An empty name among others adds nothing to the package string, as the service may answer one.
    packages = [] if field == b"-" else field.split(b",")
    for package in packages:
        fault = package_name_fault(package)
        if fault:
            raise BadInput("package name " + fault)
    return packages


def table_lines(data):
    """Each line of the table: (number, (uid, uid name, packages, digest)) for a good one, and
    (number, reason) for a bad one, in file order."""
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]  # a byte-order mark, as some editors write
    lines, good = [], {}
    for number, line in enumerate(data.split(b"\n"), 1):
        if line.endswith(b"\r"):
            line = line[:-1]
        fields = [field for field in re.split(rb"[ \t]+", line.split(b"#", 1)[0]) if field]
        if not fields:
            continue
        try:
            if len(fields) != 3:
                raise BadInput("expected '<uid> <digest> <package>[,<package>...]', found %d "
                               "field(s)" % len(fields))
            # Each field in turn, as morrowgate-uuid reads them: the first fault is the one named.
            uid = table_uid(fields[0])
            digest = table_digest(fields[1])
            packages = table_packages(fields[2])
            uid_name = "" if re.fullmatch(rb"[0-9]+", fields[0]) else fields[0].decode("latin-1")
            entry = (uid, uid_name, packages, digest)
            # The lines of a uid are one app's, one for each certificate it is signed with.
            earlier = good.get(uid, [])
            if earlier and entry[2] != earlier[0][1][2]:
                raise BadInput("uid %d was given on line %d with other package names; the lines of "
                               "a uid are one app's, one for each certificate it is signed with"
                               % (uid, earlier[0][0]))
            for first, (_, _, packages, digest) in earlier:
                if digest == entry[3]:
                    raise BadInput("uid %d was given on line %d with the same package names and "
                                   "certificate digest" % (uid, first))
            good.setdefault(uid, []).append((number, entry))
            lines.append((number, entry))
        except BadInput as error:
            lines.append((number, str(error)))
    return lines


def run_table(label, data, namespace_record):
    """The table's identities and their records, or BadTable naming every bad line."""
    entries, faults, system_lines = [], [], {}
    for number, line in table_lines(data):
        try:
            if isinstance(line, str):
                raise BadInput(line)
            uid, uid_name, packages, digest = line
            # What the listener answers for the uid, as it checks it.
            if uid >= FIRST_REFUSED_UID:
                raise BadInput("uid %d is refused by the listener: uids of %d and above have no "
                               "UUID" % (uid, FIRST_REFUSED_UID))
            if uid <= LAST_SYSTEM_UID:
                if uid in system_lines:
                    raise BadInput("uid %d was given on line %d already: a system uid has one "
                                   "UUID" % (uid, system_lines[uid]))
                system_lines[uid] = number
                entries.append((uid, None, None, system_name(uid)))
                continue
            if len(digest) != DIGEST_BYTES:
                other = hash_of_size(len(digest))
                raise BadInput("uid %d: the certificate digest is %d byte%s, and the listener "
                               "refuses any but %d%s"
                               % (uid, len(digest), "" if len(digest) == 1 else "s", DIGEST_BYTES,
                                  "; %d bytes is the size of %s digest, and the listener takes "
                                  "the certificate's SHA-1" % (len(digest), article(other))
                                  if other else ""))
            low, high = PACKAGE_STRING_BYTES
            length = len(package_string(packages))
            if not low <= length <= high:
                raise BadInput("uid %d: the package names total %d bytes, and the listener "
                               "answers only %d to %d" % (uid, length, low, high))
            entries.append((uid, packages, digest, application_name(packages, digest)))
        except BadInput as error:
            faults.append("%s:%d: %s" % (label, number, error))
    if faults:
        raise BadTable("\n".join(faults) + "\n%s: %s: %d bad line%s, so nothing was printed"
                       % (PROGRAM, label, len(faults), "" if len(faults) == 1 else "s"))
    return [(uid, packages, digest, name, derive(namespace_record, name))
            for uid, packages, digest, name in entries]


# ---- Output ----

def json_string(data):
    """A JSON string of UTF-8 bytes, escaped as morrowgate-uuid escapes it."""
    out = []
    for char in data.decode("utf-8"):
        if char in '"\\':
            out.append("\\" + char)
        elif ord(char) < 0x20 or ord(char) == 0x7F:
            out.append("\\u%04x" % ord(char))
        else:
            out.append(char)
    return '"%s"' % "".join(out)


def json_line(namespace_record, uid, packages, digest, name, record):
    fields = [("uuid", json_string(uuid_text(record).encode())),
              ("wire_bytes", json_string(record.hex().encode())),
              ("namespace", json_string(uuid_text(namespace_record).encode())),
              ("kind", '"system"' if packages is None else '"application"')]
    if uid is not None:
        fields.append(("uid", str(uid)))
    if packages is not None:
        fields.append(("packages", "[%s]" % ",".join(json_string(p) for p in packages)))
        fields.append(("certificate_digest", json_string(digest.hex().encode())))
    fields.append(("name", json_string(name)))
    return "{%s}\n" % ",".join('"%s":%s' % field for field in fields)


def write(text):
    """Writes and flushes standard output; on failure says why and exits 1."""
    try:
        sys.stdout.buffer.write(text.encode("utf-8"))
        sys.stdout.flush()
    except OSError as error:
        reason = error.strerror or os.strerror(error.errno or errno.EIO)
        print("%s: cannot write to standard output: %s" % (PROGRAM, reason), file=sys.stderr)
        # What is still buffered would fail once more as the interpreter exits.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        sys.exit(1)


def read_input(path, limit, what):
    try:
        if path == "-":
            data = sys.stdin.buffer.read(limit + 1)
        else:
            with open(path, "rb") as source:
                data = source.read(limit + 1)
    except OSError as error:
        raise BadInput("%s: cannot read %s: %s" % (what, "standard input" if path == "-" else path,
                                                   error.strerror))
    if len(data) > limit:
        raise BadInput("%s: %s is larger than %d bytes" % (what, path, limit))
    return data


# ---- The command line ----

def parse_arguments(argv):
    try:
        options, operands = getopt.gnu_getopt(argv, "h", LONG_OPTIONS)
    except getopt.GetoptError as error:
        message = error.msg
        for pattern, wording in ((r"option (\S+) not recognized", 'unknown option "%s"'),
                                 (r"option (\S+) requires argument", "%s needs a value"),
                                 (r"option (\S+) must not have an argument", "%s takes no value"),
                                 (r"option (\S+) not a unique prefix", 'option "%s" is ambiguous')):
            match = re.fullmatch(pattern, message)
            if match:
                message = wording % match.group(1)
        raise BadInput(message)
    if operands:
        raise BadInput('unexpected argument "%s"' % operands[0])
    given = {}
    for name, value in options:
        if name in ("--package", "--json"):
            given.setdefault(name, []).append(value)
        elif name in given:
            raise BadInput("%s given twice" % name)
        else:
            given[name] = value
    return given


def chosen_format(given):
    """text or json, as --json and --format choose."""
    output_format = given.get("--format", "json" if "--json" in given else "text")
    if output_format not in ("text", "json"):
        raise BadInput("--format %s: this script prints text or json; morrowgate-uuid prints c"
                       % quoted(output_format.encode("utf-8", "surrogateescape"), 64))
    if "--json" in given and output_format != "json":
        raise BadInput("--json and --format %s disagree: give one of them" % output_format)
    return output_format


def main(argv):
    given = parse_arguments(argv)
    if "-h" in given or "--help" in given:
        names = ("\nThis copy knows the names of %d system uids." % len(system_uid_names())
                 if UID_NAMES else
                 "\nThis copy knows no uid names: the build writes them into its own copy\n"
                 "(build/<preset>/tools/morrowgate-uuid.py, and the installed one).")
        labels = "".join('%26s"%s"\n' % ("", label.decode().replace(SIGNER_NUMBER, "N"))
                         for verdict, _, label, _ in line_forms() if verdict == "take")
        write(USAGE % {"namespace": UID_NAMESPACE, "names": names, "labels": labels})
        return 0
    if "--version" in given:
        write("%s %s\nlibMorrowgate_listener %s\nnamespace %s\n"
              % (PROGRAM, VERSION, VERSION, UID_NAMESPACE.upper()))
        return 0
    if "--list-uids" in given:
        if not UID_NAMES:
            raise BadInput("this copy of the script knows no uid names; the build writes them "
                           "into its own copy")
        output_format = chosen_format(given)
        write("".join(('{"uid":%d,"name":%s}\n' % (uid, json_string(name.encode()))
                       if output_format == "json" else "%-5d %s\n" % (uid, name))
                      for name, uid in system_uid_names().items()))
        return 0
    for option in ("--cert", "--c-type", "--c-name"):
        if option in given:
            raise BadInput("%s is morrowgate-uuid's; this script has no such option" % option)
    json = chosen_format(given) == "json"
    namespace_record = record_bytes(given.get("--namespace", UID_NAMESPACE))
    packages = [p.encode("utf-8", "surrogateescape") for p in given.get("--package", [])]
    digest_text = given.get("--cert-digest")

    if "--table" in given:
        if "--uid" in given or packages or digest_text is not None:
            raise BadInput("--table gives the identities itself and cannot be combined with "
                           "--uid, --package or --cert-digest")
        label = "<stdin>" if given["--table"] == "-" else given["--table"]
        entries = run_table(label, read_input(given["--table"], MAX_TABLE_BYTES, "--table"),
                            namespace_record)
        if not entries:
            print("%s: warning: %s holds no identities" % (PROGRAM, label), file=sys.stderr)
        write("".join(json_line(namespace_record, *entry) if json else
                      "%d %s\n" % (entry[0], uuid_text(entry[4])) for entry in entries))
        return 0
    if "--uid" in given:
        if packages or digest_text is not None:
            raise BadInput("--uid cannot be combined with --package or --cert-digest")
        uid = parse_uid(given["--uid"])
        entry = (uid, None, None, system_name(uid))
    elif packages and digest_text is not None:
        for package in packages:
            fault = package_name_fault(package)
            if fault:
                raise BadInput("--package " + fault)
        low, high = PACKAGE_STRING_BYTES
        length = len(package_string(packages))
        if not low <= length <= high:
            raise BadInput("the package names total %d bytes; the listener answers only %d to %d"
                           % (length, low, high))
        if digest_text == "-":
            data = read_input("-", MAX_DIGEST_INPUT_BYTES, "--cert-digest")
            if not data:
                raise BadInput("--cert-digest: standard input is empty")
        else:
            data = digest_text.encode("utf-8", "surrogateescape")
        digest = certificate_digest(data)
        entry = (None, packages, digest, application_name(packages, digest))
    else:
        raise BadInput("give --uid N, or --package NAME with --cert-digest DIGEST, or --table FILE")
    record = derive(namespace_record, entry[3])
    write(json_line(namespace_record, *entry, record) if json else uuid_text(record) + "\n")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except BadInput as error:
        print("%s: %s\nTry '%s --help'." % (PROGRAM, error, PROGRAM), file=sys.stderr)
        sys.exit(2)
    except BadTable as error:
        print(error, file=sys.stderr)
        sys.exit(2)
