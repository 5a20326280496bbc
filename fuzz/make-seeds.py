#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora under corpus/<fuzzer>/: small meaningful inputs, each in
the input layout its fuzzer's source describes; digest_and_table's include every input of
tests/tools/data/digest-lines.txt. Inputs that libFuzzer found are added beside
them by hand (minimized) and are not written here."""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DESCRIPTOR = "com.tarvelon.ostrel.kelmo.api.velmacord.IGetClientAppInfo"


def i32(*values):
    return b"".join(struct.pack("<i", v) for v in values)


def string16(text, terminator=True):
    units = text.encode("utf-16-le")
    payload = units + (b"\0\0" if terminator else b"\x41\x00")
    payload += b"\0" * (-len(payload) % 4)
    return i32(len(text)) + payload


def token(header=b"SYST"[::-1]):
    return i32(-2**31, -1) + header + string16(DESCRIPTOR)


def byte_vector(data):
    return i32(len(data)) + data + b"\0" * (-len(data) % 4)


CERT = bytes(range(20))
OK_REPLY = i32(0, 1, 1) + string16("com.example.app") + byte_vector(CERT)


def uuid_seeds():
    good = "BF90145D-353A-47E1-A7DF-04616F94D779"
    digits = good.replace("-", "")
    return {
        "upper": good,
        "lower": good.lower(),
        "mixed": "0123abcd-4567-89ef-FEDC-ba9876543210",
        "no_dashes": digits,
        "leading_dashes": "--" + good,
        "doubled_dashes": good.replace("-", "--"),
        "dash_before_last_digit": digits[:31] + "-" + digits[31],
        "trailing_dash": good + "-",
        "digits_31": digits[:31],
        "digits_33": digits + "0",
        "braces": "{" + good + "}",
        "space": good.replace("-", " ", 1),
        "letter_g": good.replace("F", "G", 1),
        "empty": "",
        "dashes_only": "-" * 36,
        "nul_after_text": good + "\0trailing",
        "high_byte": good[:-1] + "\xc3",
    }


def hex_seeds():
    def case(out_length, text, mode=0):
        return bytes([out_length, mode]) + (text.encode("latin-1") if isinstance(text, str) else text)

    return {
        "success": case(4, "deadBEEF"),
        "digest": case(20, CERT.hex()),
        "empty": case(0, ""),
        "short_text": case(4, "dead"),
        "bad_second_pair": case(4, "deXdbeef"),
        "too_long": case(2, "abcdef"),
        "too_long_odd": case(3, "abcdef0"),
        "short_odd": case(3, "abcde"),
        "overlong_claim": case(4, "00112233", 1 | (3 << 1)),
        "overlong_max": case(4, "00112233", 1 | (127 << 1)),
        "high_bytes": case(1, b"\x80\xb0"),
    }


def stub_seeds():
    def case(control, answer, data, code=None):
        head = bytes([control, answer])
        if code is not None:
            head += struct.pack("<I", code)
        return head + data

    ok = 0x04
    return {
        "golden_request": case(0, ok, token() + i32(10000, 0, 0)),
        "sizes_2_20": case(1, ok, i32(10000, 2, 20)),
        "sizes_grow": case(1, ok | 0x08 | 0x50, i32(12345, 1, 3)),
        "names_negative": case(1, ok, i32(10000, -1, 0)),
        "certificate_negative": case(1, ok, i32(10000, 0, -1)),
        "names_huge": case(1, ok, i32(10000, 0x7FFFFFFF, 0)),
        "certificate_huge": case(1, ok, i32(10000, 0, 0x7FFFFFFF)),
        "names_at_bound": case(1, ok, i32(10000, 131072, 0)),
        "names_above_bound": case(1, ok, i32(10000, 131073, 0)),
        "certificate_above_bound": case(1, ok, i32(10000, 0, 1048573)),
        "uid_only": case(1, ok, i32(10000)),
        "vendor_token": case(0, ok, token(b"VNDR"[::-1]) + i32(10000, 0, 0)),
        "empty_data": case(0, ok, b""),
        "service_error": case(1, 0x02 | 0x30, i32(10000, 0, 0)),
        "transaction_error": case(1, 0x03, i32(10000, 0, 0)),
        "interface_code": case(2, ok, b"", 0x5F4E5446),
        "code_2": case(3, ok, i32(10000, 0, 0), 2),
    }


def proxy_seeds():
    def case(result, initial, reply, uid=10000):
        return bytes([result, initial]) + i32(uid) + reply

    names = OK_REPLY[:-len(byte_vector(CERT))]
    return {
        "golden_ok": case(0, 0, OK_REPLY),
        "null_pointer": case(0, 0x80 | (20 << 2) | 1, i32(-4, 0, 0, 0)),
        "service_specific": case(0, 0, i32(-8, 1) + b"x\0\0\0" + i32(0, 7)),
        "empty_reply": case(0, 0, b""),
        "reply_header": case(0, 0, i32(-128, 8, 0) + OK_REPLY[4:]),
        "truncated_after_names": case(0, 0x85, names),
        "names_count_huge": case(0, 0, i32(0, 1, 0x7FFFFFFF)),
        "certificate_count_huge": case(0, 0, i32(0, 1, 0) + i32(0x7FFFFFFF)),
        "name_without_terminator": case(0, 0, i32(0, 1, 1) + string16("abc", False) + i32(0)),
        "unknown_transaction": case(4, 0x81, b""),
        "dead_object": case(5, 0, OK_REPLY),
        "positive_result": case(7, 0, OK_REPLY),
    }


def lookup_seeds():
    def case(answer_names, certificate=CERT, status=0, ok=True, uid_kind=0, uid=0, fill=0):
        head = bytes([uid_kind]) + struct.pack("<I", uid)
        head += bytes([status | (0 if ok else 8), len(certificate), fill])
        body = bytes(certificate)
        for name in answer_names:
            units = name.encode("utf-16-le") if isinstance(name, str) else name
            body += bytes([len(units) // 2]) + units
        return head + body

    return {
        "golden": case(["com.example.app"]),
        "two_names": case(["com.a.bcde", "com.fg.hijk"]),
        "certificate_19": case(["com.example.app"], CERT[:19]),
        "certificate_21": case(["com.example.app"], CERT + b"\x14"),
        "certificate_0": case(["com.example.app"], b""),
        "no_names": case([]),
        "empty_name": case([""]),
        "package_255": case(["a" * 200, "b" * 55]),
        "package_256": case(["a" * 200, "b" * 56]),
        "not_ok": case(["com.example.app"], ok=False),
        "illegal_state": case(["com.example.app"], status=4),
        "service_specific": case(["com.example.app"], status=5),
        "transaction_error": case(["com.example.app"], status=6),
        "null_pointer": case(["com.example.app"], status=7),
        "uid_0": case([], uid_kind=3, uid=0),
        "uid_9999": case([], uid_kind=3, uid=9999),
        "uid_20000": case(["com.example.app"], uid_kind=3, uid=20000, fill=0x5a),
        "uid_minus_1": case([], uid_kind=3, uid=0xFFFFFFFF),
        "uid_19999": case(["com.example.app"], uid=9999),
        "embedded_zero": case([b"a\0b\0\0\0c\0"]),
        "wide_characters": case(["\u6f22\u5b57" * 40, "x"]),
        "lone_surrogate": case([b"a\0\x00\xd8b\0"]),
        "digest_upper_bytes": case(["com.example.app"], bytes([0xAB] * 20)),
    }


def unescaped(text):
    """An input of tests/tools/data/digest-lines.txt, as typed there, as bytes."""
    out, i = bytearray(), 0
    while i < len(text):
        if text[i] != "\\":
            out += text[i].encode()
            i += 1
        elif text[i + 1] in "trn\\":
            out += {"t": b"\t", "r": b"\r", "n": b"\n", "\\": b"\\"}[text[i + 1]]
            i += 2
        elif text[i + 1] == "x":
            out.append(int(text[i + 2:i + 4], 16))
            i += 4
        else:
            close = text.index("}", i)
            out += text[close + 1].encode() * int(text[i + 2:close])
            i = close + 2
    return bytes(out)


def digest_and_table_seeds():
    seeds = {}
    cases = os.path.join(HERE, "..", "tests", "tools", "data", "digest-lines.txt")
    with open(cases, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                seeds["digest_line_%d" % number] = unescaped(line.split(" | ", 3)[3].strip())
    digest = "9232639586d221880726f9b2d51f102adbbf78ad"
    seeds.update({
        "table_good": ("\xef\xbb\xbf# uid digest packages\r\nsystem - -\r\n10057 %s a.b,,c.d\r\n"
                       % digest).encode("latin-1"),
        "table_two_keys": ("10057 %s com.example.notes\n10057 %s com.example.notes\n"
                           % (digest, digest[::-1])).encode(),
        "table_same_key_twice": ("10057 %s a.b\n10057 %s a.b\n" % (digest, digest)).encode(),
        "table_other_packages": ("10057 %s a.b\n10057 %s c.d\n" % (digest, digest[::-1])).encode(),
        "table_system_twice": b"1000 - -\n1000 00 -\n",
        "table_control_characters": b"10000 00 a\x00b\n10001 00 c\xc2\x85d\n10002\v00 e\n",
        "table_lone_cr": b"10000 00 a\r10001 00 b\n",
        "table_refused": b"20000 - -\n10000 abc a\n10001 00:1 b\n10002 00 \xff\n1 2\n",
        "table_sizes": ("10000 %s %s\n10001 %s -\n"
                        % (digest * 2, "a" * 256, digest[:32])).encode(),
    })
    return seeds


def main():
    sets = {
        "convert_string_to_uuid": {k: v.encode("latin-1") for k, v in uuid_seeds().items()},
        "hex_to_bin": hex_seeds(),
        "stub_on_transact": stub_seeds(),
        "proxy_reply": proxy_seeds(),
        "lookup": lookup_seeds(),
        "digest_and_table": digest_and_table_seeds(),
    }
    for fuzzer, seeds in sets.items():
        directory = os.path.join(HERE, "corpus", fuzzer)
        os.makedirs(directory, exist_ok=True)
        for name, data in seeds.items():
            if len(data) > 4096:
                sys.exit(f"{fuzzer}/{name}: {len(data)} bytes, above 4 KiB")
            with open(os.path.join(directory, "seed_" + name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
