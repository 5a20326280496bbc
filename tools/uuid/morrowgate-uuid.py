#!/usr/bin/env python3
"""The UUID libMorrowgate_listener answers the secure world for an identity, in Python alone.

A reference for those who cannot build morrowgate-uuid: the same inputs (a system uid, or an
application's package names with its certificate digest), the same text printed, and only the
standard library. Each step of the derivation is written out below.

    morrowgate-uuid.py --uid 1000
    morrowgate-uuid.py --package com.example.mail --package com.example.mail.sync \\
                       --cert-digest a94a8fe5ccb19ba61c4c0873d391e987982fbbd3
"""

import argparse
import hashlib
import re
import struct
import sys

VERSION = "1.0.0"
# The namespace of every UUID the listener derives, as the build sets it
# (-DMORROWGATE_UID_NAMESPACE); an installed copy carries its build's.
UID_NAMESPACE = "BF90145D-353A-47E1-A7DF-04616F94D779"

LAST_SYSTEM_UID = 9999
FIRST_REFUSED_UID = 20000
DIGEST_BYTES = 20
PACKAGE_STRING_BYTES = (1, 255)


class BadInput(Exception):
    pass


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


def derive(namespace_text, name):
    """The listener's UUID text for the name bytes under the namespace."""
    # SHA-1 over the namespace's 16 in-memory bytes, then the name, with no terminator.
    digest = hashlib.sha1(record_bytes(namespace_text) + name).digest()
    # The first 16 digest bytes become the record's memory as they are: nothing is reordered.
    record = bytearray(digest[:16])
    record[6] = (record[6] & 0x0F) | 0x50  # version 5, in the high nibble of byte 6
    record[8] = (record[8] & 0x1F) | 0x80  # top three bits 100, so byte 8 is 0x80 to 0x9F
    # Printing reads the first three fields back as little-endian numbers.
    time_low, time_mid, time_hi = struct.unpack("<IHH", record[:8])
    return "%08X-%04X-%04X-%s-%s" % (time_low, time_mid, time_hi,
                                     record[8:10].hex().upper(), record[10:16].hex().upper())


def system_name(uid_text):
    if not re.fullmatch(r"[0-9]+", uid_text):
        raise BadInput('--uid: "%s" is not a uid' % uid_text)
    uid = int(uid_text)
    if uid >= FIRST_REFUSED_UID:
        raise BadInput("--uid: %s is refused by the listener" % uid_text)
    if uid > LAST_SYSTEM_UID:
        raise BadInput("--uid: %s is an application uid: give its --package names and "
                       "--cert-digest" % uid_text)
    return str(uid).encode("ascii")  # decimal, no sign, no leading zeros


def certificate_digest(text):
    """20 bytes from 40 hex digits, colon-separated pairs, or openssl's or apksigner's line."""
    value = text
    match = re.fullmatch(r"\S+ Fingerprint=(.*)", text)            # openssl x509 -fingerprint
    if match is None:
        match = re.fullmatch(r"Signer #\d+ certificate \S+ digest: (.*)", text)  # apksigner
    if match is not None:
        value = match.group(1)
    if re.fullmatch(r"[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2})+", value):
        value = value.replace(":", "")
    if not re.fullmatch(r"[0-9A-Fa-f]*", value) or len(value) != 2 * DIGEST_BYTES:
        raise BadInput('--cert-digest: "%s" is not %d hex digits (a SHA-1 digest)'
                       % (text, 2 * DIGEST_BYTES))
    return bytes.fromhex(value)


def application_name(packages, digest):
    # The package names in the service's order, joined with no separator, as UTF-8 ...
    joined = b"".join(package.encode("utf-8", "surrogateescape") for package in packages)
    try:
        joined.decode("utf-8")
    except UnicodeDecodeError:
        raise BadInput("a package name is not valid UTF-8")
    low, high = PACKAGE_STRING_BYTES
    if not low <= len(joined) <= high:
        raise BadInput("the package names total %d bytes; the listener answers only %d to %d"
                       % (len(joined), low, high))
    # ... then the digest as 40 lowercase hex digits.
    return joined + digest.hex().encode("ascii")


def main(argv):
    parser = argparse.ArgumentParser(
        description="Prints the UUID that libMorrowgate_listener answers for an identity.")
    parser.add_argument("--uid", help="a system uid, 0 to %d" % LAST_SYSTEM_UID)
    parser.add_argument("--package", action="append", default=[],
                        help="a package of the application, in the service's order; repeatable")
    parser.add_argument("--cert-digest", help="SHA-1 digest of the signing certificate")
    parser.add_argument("--namespace", default=UID_NAMESPACE,
                        help="derive under this namespace (default: %(default)s)")
    parser.add_argument("--version", action="store_true",
                        help="print the version and the namespace it derives under by default")
    args = parser.parse_args(argv)
    if args.version:
        print("morrowgate-uuid.py %s\nlibMorrowgate_listener %s\nnamespace %s"
              % (VERSION, VERSION, UID_NAMESPACE.upper()))
        return 0
    try:
        if args.uid is not None:
            if args.package or args.cert_digest is not None:
                raise BadInput("--uid cannot be combined with --package or --cert-digest")
            name = system_name(args.uid)
        elif args.package and args.cert_digest is not None:
            name = application_name(args.package, certificate_digest(args.cert_digest))
        else:
            raise BadInput("give --uid N, or --package NAME with --cert-digest DIGEST")
        print(derive(args.namespace, name))
    except BadInput as error:
        print("morrowgate-uuid.py: %s" % error, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
