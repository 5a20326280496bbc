#!/usr/bin/env python3
"""Generates the C++ of a stable AIDL interface with Debian's aidl, as Android 11's aidl would.

Debian's aidl is Android 10's: it refuses @VintfStability and knows no interface hash. So the
interface is copied without the annotation, compiled with --structured --version, and the code
is given by hand what Android 11 writes for a versioned VINTF interface:
  cpp  the Bn constructor marks the binder VINTF-stable; getInterfaceHash (transaction
       FIRST_CALL_TRANSACTION + 16777213) beside getInterfaceVersion, answering HASH, the hash
       of the frozen version;
  ndk  the proxy is made with SharedRefBase::make, as Android 11's SharedRefBase requires, and
       the Bn's binder is marked VINTF-stable where BINDER_STABILITY_SUPPORT is defined, as the
       platform's ndk_platform libraries are built (the guest's build on the genuine stack).

Usage: host-aidl.py --aidl AIDL --lang {cpp,ndk} --include DIR --version N --hash-file FILE
                    --out DIR INPUT.aidl
Writes OUT/include/... and OUT/src/... as aidl lays them out; fails if the generated code does
not have the shape this script expects.
"""

import argparse
import os
import re
import subprocess
import sys


class ShapeError(Exception):
    pass


def insert_after(text, anchor, addition, path):
    if text.count(anchor) != 1:
        raise ShapeError(f"{path}: expected one {anchor!r}")
    return text.replace(anchor, anchor + addition)


def insert_before(text, anchor, addition, path):
    if text.count(anchor) != 1:
        raise ShapeError(f"{path}: expected one {anchor!r}")
    return text.replace(anchor, addition + anchor)


def edit(path, change):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    with open(path, "w", encoding="utf-8") as f:
        f.write(change(text, path))


def patch_cpp(out, package_dir, interface, hash_value):
    name = interface[1:]  # IFoo -> Foo
    include = os.path.join(out, "include", package_dir)
    header = os.path.join(include, f"{interface}.h")
    bn_header = os.path.join(include, f"Bn{name}.h")
    bp_header = os.path.join(include, f"Bp{name}.h")
    source = os.path.join(out, "src", package_dir, f"{interface}.cpp")
    hash_code = "::android::IBinder::FIRST_CALL_TRANSACTION + 16777213 /* getInterfaceHash */"

    def interface_header(text, path):
        text = insert_after(text, "#include <cstdint>\n", "#include <string>\n", path)
        text, count = re.subn(r"(  const int32_t VERSION = \d+;\n)",
                              lambda m: m.group(1) + f'  const std::string HASH = "{hash_value}";\n',
                              text)
        if count != 1:
            raise ShapeError(f"{path}: expected one VERSION constant")
        text = insert_after(text, "  virtual int32_t getInterfaceVersion() = 0;\n",
                            "  virtual std::string getInterfaceHash() = 0;\n", path)
        return insert_after(text, "  int32_t getInterfaceVersion() override;\n",
                            "  std::string getInterfaceHash() override;\n", path)

    def bn_interface(text, path):
        text = insert_after(text, f"::android::BnInterface<{interface}> {{\npublic:\n",
                            f"  Bn{name}();\n", path)
        return insert_after(text, "  int32_t getInterfaceVersion() final override;\n",
                            "  std::string getInterfaceHash() final override;\n", path)

    def bp_interface(text, path):
        text = insert_after(text, "#include <utils/Errors.h>\n", "#include <mutex>\n", path)
        text = insert_after(text, "  int32_t getInterfaceVersion() override;\n",
                            "  std::string getInterfaceHash() override;\n", path)
        return insert_after(text, "  int32_t cached_version_ = -1;\n",
                            '  std::string cached_hash_ = "-1";\n'
                            "  std::mutex cached_hash_mutex_;\n", path)

    def implementation(text, path):
        default_version = f"int32_t {interface}Default::getInterfaceVersion() {{\n  return 0;\n}}\n"
        text = insert_after(text, default_version,
                            f"\nstd::string {interface}Default::getInterfaceHash() {{\n"
                            f'  return "";\n}}\n', path)
        text = insert_after(text, "  return cached_version_;\n}\n", f"""
std::string Bp{name}::getInterfaceHash() {{
  std::lock_guard<std::mutex> lockGuard(cached_hash_mutex_);
  if (cached_hash_ == "-1") {{
    ::android::Parcel data;
    ::android::Parcel reply;
    data.writeInterfaceToken(getInterfaceDescriptor());
    ::android::status_t err = remote()->transact({hash_code}, data, &reply);
    if (err == ::android::OK) {{
      ::android::binder::Status _aidl_status;
      err = _aidl_status.readFromParcel(reply);
      if (err == ::android::OK && _aidl_status.isOk()) {{
        reply.readUtf8FromUtf16(&cached_hash_);
      }}
    }}
  }}
  return cached_hash_;
}}
""", path)
        text = insert_before(text, f"::android::status_t Bn{name}::onTransact(", f"""Bn{name}::Bn{name}() {{
  ::android::internal::Stability::markVintf(this);
}}

""", path)
        text = insert_before(text, "  default:\n  {\n    _aidl_ret_status = ::android::BBinder::onTransact",
                             f"""  case {hash_code}:
  {{
    _aidl_data.checkInterface(this);
    _aidl_reply->writeNoException();
    _aidl_reply->writeUtf8AsUtf16({interface}::HASH);
  }}
  break;
""", path)
        text = insert_after(text, f"int32_t Bn{name}::getInterfaceVersion() {{\n"
                                  f"  return {interface}::VERSION;\n}}\n",
                            f"\nstd::string Bn{name}::getInterfaceHash() {{\n"
                            f"  return {interface}::HASH;\n}}\n", path)
        return "#include <binder/Stability.h>\n" + text

    edit(header, interface_header)
    edit(bn_header, bn_interface)
    edit(bp_header, bp_interface)
    edit(source, implementation)


def patch_ndk(out, package_dir, interface):
    source = os.path.join(out, "src", package_dir, f"{interface}.cpp")

    def implementation(text, path):
        made, count = re.subn(r"\(new (Bp\w+)\(binder\)\)->ref<(I\w+)>\(\)",
                              r"::ndk::SharedRefBase::make<\1>(binder)", text)
        if count != 1:
            raise ShapeError(f"{path}: expected one proxy made with new")
        made = insert_after(made, "AIBinder_new(_g_aidl_clazz, static_cast<void*>(this));\n",
                            "#ifdef BINDER_STABILITY_SUPPORT\n"
                            "  AIBinder_markVintfStability(binder);\n"
                            "#endif  // BINDER_STABILITY_SUPPORT\n", path)
        return "#include <android/binder_stability.h>\n" + made

    edit(source, implementation)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--aidl", required=True)
    parser.add_argument("--lang", required=True, choices=["cpp", "ndk"])
    parser.add_argument("--include", required=True, help="import root of INPUT")
    parser.add_argument("--version", required=True, type=int)
    parser.add_argument("--hash-file", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("input")
    args = parser.parse_args()

    relative = os.path.relpath(os.path.abspath(args.input), os.path.abspath(args.include))
    package_dir = os.path.dirname(relative)
    interface = os.path.splitext(os.path.basename(relative))[0]
    try:
        with open(args.input, encoding="utf-8") as f:
            text = f.read()
        with open(args.hash_file, encoding="utf-8") as f:
            hash_value = f.read().strip()
        stripped, count = re.subn(r"^@VintfStability\s*\n", "", text, flags=re.MULTILINE)
        if count != 1:
            raise ShapeError(f"{args.input}: expected one @VintfStability line")
        copy_root = os.path.join(args.out, "input")
        copy = os.path.join(copy_root, relative)
        os.makedirs(os.path.dirname(copy), exist_ok=True)
        with open(copy, "w", encoding="utf-8") as f:
            f.write(stripped)
        subprocess.run([args.aidl, f"--lang={args.lang}", "--structured",
                        f"--version={args.version}", f"-I{copy_root}", copy,
                        "-o", os.path.join(args.out, "src"),
                        "-h", os.path.join(args.out, "include")], check=True)
        if args.lang == "cpp":
            patch_cpp(args.out, package_dir, interface, hash_value)
        else:
            patch_ndk(args.out, package_dir, interface)
    except (OSError, ShapeError, subprocess.CalledProcessError) as e:
        print(f"host-aidl: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
