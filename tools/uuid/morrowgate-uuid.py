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

VERSION = "2.0.0"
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
       morrowgate-uuid.py --list-uids | --help | --version

Prints the UUID that libMorrowgate_listener answers the secure world for an
identity, as morrowgate-uuid does, with Python's standard library alone.

  --uid N               a system uid, 0 to 9999, or its name (--list-uids)
  --package NAME        a package of the application, in the service's order;
                        repeat it for a shared uid (an empty one adds nothing)
  --cert-digest DIGEST  the SHA-1 digest of the signing certificate: 40 hex
                        digits, alone or in colon-separated pairs, or the line
                        of keytool ("SHA1: ..."), openssl x509 -fingerprint
                        -sha1 or apksigner verify --print-certs; '-' reads it
                        from standard input
  --table FILE          one app a line ('-' for standard input):
                          <uid> <digest hex or -> <package>[,<package>...]
                        prints "<uid> <UUID>" for each, or nothing at all
                        when a line is bad
  --namespace UUID      derive under this namespace instead of
                        %(namespace)s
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
    digits = uuid_text.replace("-", "")
    if not re.fullmatch(r"[0-9A-Fa-f]{32}", digits) or uuid_text.endswith("-"):
        raise BadInput('--namespace: "%s" is not a UUID' % uuid_text)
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
    for known, uid in names.items():
        if name.lower() == known:
            raise BadInput('is not a uid name: names are case-sensitive, and uid %d is "%s"'
                           % (uid, known))
    if not names:
        raise BadInput("is not a number, and this copy of the script knows no uid names")
    raise BadInput("is neither a number nor the name of a fixed system uid "
                   "(--list-uids lists them)")


def parse_uid(text):
    if re.fullmatch(r"[0-9]+", text):
        uid = int(text)
    else:
        try:
            uid = uid_of_name(text)
        except BadInput as error:
            raise BadInput("--uid: %s %s" % (quoted(text.encode("utf-8", "surrogateescape")),
                                               error))
    if uid >= FIRST_REFUSED_UID:
        raise BadInput("--uid: %s is refused by the listener" % text)
    if uid > LAST_SYSTEM_UID:
        raise BadInput("--uid: %s is an application uid: give its --package names and "
                       "--cert-digest" % text)
    return uid


# ---- Digests as people paste them ----

HASHES = {"MD5": "MD5", "SHA1": "SHA-1", "SHA224": "SHA-224", "SHA256": "SHA-256",
          "SHA384": "SHA-384", "SHA512": "SHA-512"}
SHA1_HINT = ("the listener uses the certificate's SHA-1 digest, 40 hexadecimal digits (20 bytes): "
             "keytool's \"SHA1:\" line, apksigner's \"certificate SHA-1 digest\" line, or openssl "
             "x509 -fingerprint -sha1")
HEX_RUN = re.compile(r"[0-9A-Fa-f]+")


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


def article(hash_name):
    return ("an " if hash_name == "MD5" else "a ") + hash_name


def hash_of_label(label):
    name = label.replace("-", "").upper()
    return name if name in HASHES else ""


def hex_bytes(value):
    """The bytes of hex digits run together or in colon pairs; None for anything else."""
    if ":" in value:
        if not re.fullmatch(r"[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2})*", value):
            return None
        value = value.replace(":", "")
    elif not re.fullmatch(r"(?:[0-9A-Fa-f]{2})*", value):
        return None
    return bytes.fromhex(value)


def certificate_digest(data):
    """20 bytes from the forms morrowgate-uuid takes (its DigestText.h lists them)."""
    shown = "--cert-digest: " + quoted(data, limit=SHOWN_BYTES)
    text = data.decode("latin-1")
    if text.startswith("\xef\xbb\xbf"):
        text = text[3:]
    text = text.strip(" \t\r\n")
    if "\r" in text or "\n" in text:
        lines = [line for line in re.split(r"[\r\n]", text) if line.strip(" \t")]
        raise BadInput("%s holds %d lines; give the one line with the certificate's SHA-1 digest"
                       % (shown, len(lines)))
    match = (re.fullmatch(r"([0-9A-Fa-f]+) [ *](.+)", text)
             or re.fullmatch(r"(\S+) ?\((.*)\) ?= *([0-9A-Fa-f]+)", text))
    if match and (match.re.groups == 2 or hash_of_label(match.group(1))):
        raise BadInput("%s is a checksum program's line (sha1sum, openssl dgst) for the file %s: "
                       "the sum of a file is not the certificate's digest; give the certificate "
                       "itself to morrowgate-uuid --cert FILE" % (shown, quoted(
                           match.group(2).encode("latin-1"))))
    label, value = "", text
    fingerprint = re.fullmatch(r"(\S+) Fingerprint=(.*)", text)                 # openssl
    signer = re.fullmatch(r"Signer .*? (certificate|public key) (\S+) digest: (.*)", text)
    keytool = re.fullmatch(r"([\w-]+):[ \t]+(.*)", text)                       # keytool
    if fingerprint:
        label, value = fingerprint.group(1), fingerprint.group(2)
    elif text.startswith("Signer ") and signer:                                 # apksigner
        if signer.group(1) == "public key":
            raise BadInput("%s is the digest of the public key; the listener uses the digest of "
                           "the certificate" % shown)
        label, value = signer.group(2), signer.group(3).strip(" \t")
    elif keytool and hash_of_label(keytool.group(1)):
        label, value = keytool.group(1), keytool.group(2)
    hash_name = hash_of_label(label)
    if hash_name and hash_name != "SHA1":
        raise BadInput("%s is %s digest; %s" % (shown, article(HASHES[hash_name]), SHA1_HINT))
    digest = hex_bytes(value)
    if digest is not None and len(digest) == DIGEST_BYTES:
        return digest
    if digest is not None and not hash_name and len(digest) in (16, 32):
        raise BadInput("%s looks like %s digest; %s"
                       % (shown, article("SHA-256" if len(digest) == 32 else "MD5"), SHA1_HINT))
    raise BadInput("%s is not a certificate's SHA-1 digest, 40 hexadecimal digits (20 bytes)"
                   % shown)


# ---- Tables ----

def table_uid(field):
    if re.fullmatch(rb"[0-9]+", field):
        if len(field) <= 10 and int(field) <= 0x7FFFFFFF:
            return int(field)
        raise BadInput("uid %s is not a number from 0 to 2147483647" % quoted(field))
    try:
        return uid_of_name(field.decode("latin-1"))
    except BadInput as error:
        raise BadInput("uid %s %s" % (quoted(field), error))


def table_line(fields):
    """A good line's uid, package names and digest; BadInput's reason for a bad one."""
    if len(fields) != 3:
        raise BadInput("expected '<uid> <digest> <package>[,<package>...]', found %d field(s)"
                       % len(fields))
    uid = table_uid(fields[0])
    digest = b""
    if fields[1] != b"-":
        digest = hex_bytes(fields[1].decode("latin-1"))
        if digest is None:
            raise BadInput("digest %s is not hexadecimal" % quoted(fields[1]))
    packages = [] if fields[2] == b"-" else fields[2].split(b",")
    for package in packages:
        try:
            package.decode("utf-8")
        except UnicodeDecodeError:
            raise BadInput("package name %s is not UTF-8" % quoted(package))
    return uid, packages, digest


def run_table(label, data, namespace_record):
    """The table's identities and their records, or BadInput naming every bad line."""
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]  # a byte-order mark, as some editors write
    entries, faults, first_line = [], [], {}
    for number, line in enumerate(data.split(b"\n"), 1):
        fields = line.split(b"#", 1)[0].replace(b"\t", b" ").replace(b"\r", b" ").split()
        if not fields:
            continue
        try:
            uid, packages, digest = table_line(fields)
            if uid in first_line:
                raise BadInput("uid %d already given on line %d" % (uid, first_line[uid]))
            first_line[uid] = number
            # What the listener answers for the uid, as it checks it.
            if uid >= FIRST_REFUSED_UID:
                raise BadInput("uid %d is refused by the listener" % uid)
            if uid <= LAST_SYSTEM_UID:
                entries.append((uid, None, None, system_name(uid)))
                continue
            if len(digest) != DIGEST_BYTES:
                raise BadInput("uid %d: the certificate digest is %d bytes, and the listener "
                               "refuses any but %d" % (uid, len(digest), DIGEST_BYTES))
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


def main(argv):
    given = parse_arguments(argv)
    if "-h" in given or "--help" in given:
        names = ("\nThis copy knows the names of %d system uids." % len(system_uid_names())
                 if UID_NAMES else
                 "\nThis copy knows no uid names: the build writes them into its own copy\n"
                 "(build/<preset>/tools/morrowgate-uuid.py, and the installed one).")
        write(USAGE % {"namespace": UID_NAMESPACE, "names": names})
        return 0
    if "--version" in given:
        write("%s %s\nlibMorrowgate_listener %s\nnamespace %s\n"
              % (PROGRAM, VERSION, VERSION, UID_NAMESPACE.upper()))
        return 0
    if "--list-uids" in given:
        if not UID_NAMES:
            raise BadInput("this copy of the script knows no uid names; the build writes them "
                           "into its own copy")
        write("".join("%-5d %s\n" % (uid, name) for name, uid in system_uid_names().items()))
        return 0
    for option in ("--cert", "--c-type", "--c-name"):
        if option in given:
            raise BadInput("%s is morrowgate-uuid's; this script has no such option" % option)
    output_format = given.get("--format", "json" if "--json" in given else "text")
    if output_format not in ("text", "json"):
        raise BadInput("--format %s: this script prints text or json; morrowgate-uuid prints c"
                       % output_format)
    if "--json" in given and output_format != "json":
        raise BadInput("--json and --format %s disagree: give one of them" % output_format)
    json = output_format == "json"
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
            try:
                package.decode("utf-8")
            except UnicodeDecodeError:
                raise BadInput("a package name is not valid UTF-8")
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
