#!/usr/bin/env bash
# Compiles every source of the library and of morrowgate_listenerd (with the command line it
# links) against the genuine platform headers only, as a device build would, and checks that the
# objects need nothing a device lacks. Fails when a source reaches for a host stand-in's header or
# API.
#
#   1. Include path: the library's include/, listener/, appinfo/, appinfo/include/, channel/, the
#      identity room's identity/include/, the text room's text/include/ (the command line and
#      the rules it shows arguments with), the daemon's daemon/, the bridge's bridge/ and
#      Debian's platform headers (/usr/include/android);
#      OpenSSL and the C/C++ libraries from the system. Every header a compile reads must come
#      from those places or from Debian's libc, libstdc++, compiler, OpenSSL or Android packages,
#      or be one that a device's libbinder generates and exports from its own .aidl files
#      (android/os/IServiceManager.h and its callbacks): those are generated here with Debian's
#      aidl from host/binder/aidl/, which tests/binder/check_os_aidl.py holds to the platform's.
#   2. Symbols: what the objects leave undefined must be provided by liblog, libutils, libcrypto
#      or the C/C++ runtime, or be a libRavlinkAPI function of channel/RavlinkAPI.h or a libbinder
#      class the library and the daemon use (the generated android::os interfaces among them);
#      libcutils and libbase are not among the device build's libraries.
#   The bridge's system-side libRavlinkAPI (bridge/client/) is checked alike, with the
#   interface's cpp code, which a device's vendor.morrowgate.ravlink-V1-cpp provides, generated
#   into the output directory by Debian's aidl (scripts/host-aidl.py).
#   3. The bridge HAL's device-only code (its NDK glue and main, with its core and the
#      interface's NDK code) compiles against Android 11's own NDK binder headers, which
#      MORROWGATE_BINDER_EXTRAS names (frameworks/native, or a tarball with its libs/binder/ndk),
#      with the two bionic spellings glibc lacks force-included (host/genuine/stack/). Without them
#      this step says it did not run, and fails when CI is "true".
#
# Usage: scripts/conformance.sh   (CXX may name the compilers, default "g++ clang++")
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
source scripts/platform-data.sh
out="$root/build/h-device-conformance"
compilers="${CXX:-g++ clang++}"
multiarch="$(gcc -print-multiarch)"
platform_include=/usr/include/android
platform_libs="/usr/lib/$multiarch/android"

# The library's sources and namespace, as the CMake build has them.
cmake_list="$(mktemp)"
trap 'rm -f "$cmake_list"' EXIT
cat >"$cmake_list" <<EOF
include("$root/cmake/LibrarySources.cmake")
include("$root/cmake/DaemonSources.cmake")
include("$root/cmake/CommandLineSources.cmake")
include("$root/cmake/UidNamespace.cmake")
include("$root/cmake/BridgeSources.cmake")
foreach(s IN LISTS MORROWGATE_LIBRARY_SOURCES MORROWGATE_DAEMON_SOURCES
        MORROWGATE_COMMAND_LINE_SOURCES MORROWGATE_BRIDGE_CLIENT_SOURCES)
    file(RELATIVE_PATH s "$root" "\${s}")
    message(NOTICE "source \${s}")
endforeach()
foreach(s IN LISTS MORROWGATE_BRIDGE_HAL_CORE_SOURCES MORROWGATE_BRIDGE_HAL_DEVICE_SOURCES)
    file(RELATIVE_PATH s "$root" "\${s}")
    message(NOTICE "hal \${s}")
endforeach()
foreach(v MORROWGATE_BRIDGE_AIDL MORROWGATE_BRIDGE_AIDL_ROOT MORROWGATE_BRIDGE_FROZEN_API)
    message(NOTICE "\${v} \${\${v}}")
endforeach()
message(NOTICE "namespace \${MORROWGATE_UID_NAMESPACE_UPPER}")
EOF
cmake_out="$(cmake -P "$cmake_list" 2>&1)"
mapfile -t sources < <(sed -n 's/^source //p' <<<"$cmake_out")
mapfile -t hal_sources < <(sed -n 's/^hal //p' <<<"$cmake_out")
namespace="$(sed -n 's/^namespace //p' <<<"$cmake_out")"
aidl_file="$(sed -n 's/^MORROWGATE_BRIDGE_AIDL //p' <<<"$cmake_out")"
aidl_root="$(sed -n 's/^MORROWGATE_BRIDGE_AIDL_ROOT //p' <<<"$cmake_out")"
frozen_api="$(sed -n 's/^MORROWGATE_BRIDGE_FROZEN_API //p' <<<"$cmake_out")"
[ ${#sources[@]} -gt 0 ] && [ -n "$namespace" ] || { echo "$cmake_out" >&2; exit 2; }

os_aidl="$out/os-aidl"

# Debian's platform headers are the Android 10 generation and use std::unique_ptr and
# std::numeric_limits without including <memory> or <limits>, which a device's libc++ pulls in.
flags=(-std=c++17 -fPIC -Wall -Wextra -Werror -fno-exceptions -fno-rtti
       -include memory -include limits
       "-DMORROWGATE_UID_NAMESPACE=\"$namespace\"" "-DMORROWGATE_VERSION=\"0\""
       -Iinclude -Iidentity/include -Itext/include -Ilistener -Iappinfo -Iappinfo/include
       -Ichannel -Idaemon
       -Ibridge -Ibridge/client -I"$out/aidl-cpp/include"
       -isystem "$platform_include" -isystem "$os_aidl/include")

failed=0
fail() { echo "conformance: $*" >&2; failed=1; }

rm -rf "$out"
# The interface's code in both backends, as a device's build generates it from the frozen version.
for lang in cpp ndk; do
    python3 scripts/host-aidl.py --aidl "$(command -v aidl)" --lang "$lang" \
        --include "$aidl_root" --version 1 --hash-file "$frozen_api/1/.hash" \
        --out "$out/aidl-$lang" "$aidl_file" || { echo "conformance: aidl failed" >&2; exit 2; }
done
sources+=("$(find "$out/aidl-cpp/src" -name '*.cpp')")
# The headers a device's libbinder generates from its own .aidl files and exports.
for interface in ServiceManager ServiceCallback ClientCallback; do
    aidl --lang=cpp -Ihost/binder/aidl "host/binder/aidl/android/os/I$interface.aidl" \
        -o "$os_aidl/generated" -h "$os_aidl/include" >/dev/null
done
# Compiles every source after "--" with each compiler, in parallel, into DIR/<compiler>/ with its
# dependency file, and names AGAINST in what fails. Flags come from the array named FLAGS.
#   compile_all DIR FLAGS AGAINST -- SOURCE...
compile_all() {
    local dir="$1" against="$3" cxx src obj generated
    local -n compile_flags="$2"
    shift 4
    local pids=() what=()
    for cxx in $compilers; do
        command -v "$cxx" >/dev/null || { fail "compiler $cxx not found"; continue; }
        mkdir -p "$dir/$cxx"
        for src in "$@"; do
            obj="$dir/$cxx/$(echo "$src" | tr / _).o"
            # Generated interface code is built as the platform's AIDL builds build it.
            generated=()
            [[ "$src" == "$out"/* ]] && generated=(-DDO_NOT_CHECK_MANUAL_BINDER_INTERFACES)
            "$cxx" "${compile_flags[@]}" "${generated[@]}" -MD -MF "$obj.d" -c "$src" -o "$obj" &
            pids+=($!) what+=("$src with $cxx")
        done
    done
    for i in "${!pids[@]}"; do
        wait "${pids[$i]}" || fail "${what[$i]} does not compile against $against"
    done
}

compile_all "$out" flags "the platform headers alone" -- "${sources[@]}"
[ $failed -eq 0 ] || exit 1

# 1. Every header read belongs to the library's device directories or to a genuine package.
mapfile -t headers < <(cat "$out"/*/*.d | tr -s ' \\' '\n' | grep -vE ':$|\.cpp$|^$' \
    | xargs -r realpath -e | sort -u)
system_headers=()
for h in "${headers[@]}"; do
    case "$h" in
        # The app-info table's text format is the host tools' and the sample service's alone.
        "$root"/text/table/*) fail "reads the host-side header ${h#"$root"/}" ;;
        "$root"/include/* | "$root"/identity/* | "$root"/listener/* | "$root"/appinfo/* \
            | "$root"/channel/* | "$root"/bridge/* | "$root"/daemon/* | "$root"/text/* \
            | "$out"/aidl-cpp/*) ;;
        "$os_aidl"/include/*) ;;
        "$root"/*) fail "reads the host-side header ${h#"$root"/}" ;;
        *) system_headers+=("$h") ;;
    esac
done
genuine='^(libc6-dev|linux-libc-dev|libstdc\+\+-[0-9]+-dev|libgcc-[0-9]+-dev|libclang-common-[0-9]+-dev|libssl-dev|android-[a-z0-9-]+)(:[a-z0-9]+)?$'
if [ ${#system_headers[@]} -gt 0 ]; then
    # "pkg[, pkg...]: path" for each owned header; unowned ones are left out.
    owners="$(dpkg -S "${system_headers[@]}" 2>/dev/null || true)"
    while IFS=$'\t' read -r h verdict; do
        [ "$verdict" = ok ] || fail "reads $h, $verdict"
    done < <(awk -v genuine="$genuine" '
        NR == FNR { i = index($0, ": "); owner[substr($0, i + 2)] = substr($0, 1, i - 1); next }
        {
            if (!($0 in owner)) { print $0 "\twhich no Debian package provides"; next }
            n = split(owner[$0], pkgs, ", "); ok = 0
            for (k = 1; k <= n; ++k) if (pkgs[k] ~ genuine) ok = 1
            print $0 "\t" (ok ? "ok" : "from " owner[$0] ", not a platform, OpenSSL or C/C++ package")
        }' <(echo "$owners") <(printf '%s\n' "${system_headers[@]}"))
fi

# 2. Undefined symbols: defined in the objects, in the device build's libraries or the runtime,
#    or named by the channel declarations or libbinder.
objects=("$out/g++"/*.o)
[ -e "${objects[0]}" ] || objects=("$out"/*/*.o)
runtime_libs=("$platform_libs/liblog.so" "$platform_libs/libutils.so"
              "/usr/lib/$multiarch/libcrypto.so")
for lib in libc.so.6 libm.so.6 libstdc++.so.6 libgcc_s.so.1; do
    runtime_libs+=("$(realpath -e "$(g++ -print-file-name="$lib")")")
done
provided="$(nm -D --defined-only "${runtime_libs[@]}" 2>/dev/null | awk 'NF==3 {print $3}' \
    | sed 's/@.*//' | sort -u)"
defined="$(nm --defined-only "${objects[@]}" | awk 'NF==3 {print $3}' | sort -u)"
undefined="$(nm --undefined-only "${objects[@]}" | awk '$1=="U" {print $2}' | sort -u)"
leftover="$(comm -23 <(echo "$undefined") <(sort -u <(echo "$defined") <(echo "$provided")))"

channel_api="$(grep -oE '\bRavlink_[a-z_]+\b' channel/RavlinkAPI.h | sort -u)"
binder_api='^(non-virtual thunk to |virtual thunk to |vtable for |VTT for |construction vtable for )?android::(IInterface|BpRefBase|BBinder|IBinder|BpBinder|Parcel|IServiceManager|defaultServiceManager|ProcessState|IPCThreadState|binder::Status|internal::Stability|os::(I|Bn|Bp)(ServiceManager|ServiceCallback|ClientCallback))\b'
linker_defined='^(_GLOBAL_OFFSET_TABLE_|__dso_handle|_DYNAMIC)$'
while read -r sym; do
    [ -n "$sym" ] || continue
    [[ "$sym" =~ $linker_defined ]] && continue
    grep -qxF "$sym" <<<"$channel_api" && continue
    name="$(c++filt "$sym")"
    grep -qE "$binder_api" <<<"$name" && continue
    fail "needs $name, which no library of the device build provides"
done <<<"$leftover"

# 3. The HAL's device-only code against the genuine NDK binder headers.
ndk_checked=0
if ! extras="$(platform_data MORROWGATE_BINDER_EXTRAS)"; then
    fail "MORROWGATE_BINDER_EXTRAS does not name a tree or a tarball"
elif [ -z "$extras" ]; then
    platform_data_missing MORROWGATE_BINDER_EXTRAS \
        "conformance: the HAL's device-only code against the NDK binder headers" || failed=1
else
    extras="$(platform_tree MORROWGATE_BINDER_EXTRAS)"
    ndk="$(find "$extras" -type d -path '*/libs/binder/ndk' -print -quit)"
    if [ ! -d "$ndk/include_ndk" ] || [ ! -d "$ndk/include_platform" ]; then
        fail "no NDK binder headers (libs/binder/ndk/include_ndk, include_platform) in $extras"
    else
        # bionic's spellings, as the genuine stack's build supplies them.
        ndk_flags=(-std=c++17 -fPIC -Wall -Wextra -Werror -fno-exceptions -fno-rtti
                   -D__ANDROID_API__=30 -include host/genuine/stack/BionicSpellings.h
                   -Ichannel -Ibridge -Ibridge/service -I"$out/aidl-ndk/include"
                   -isystem "$ndk/include_ndk" -isystem "$ndk/include_platform"
                   -isystem "$platform_include")
        hal_sources+=("$(find "$out/aidl-ndk/src" -name '*.cpp')")
        compile_all "$out/ndk" ndk_flags "the NDK binder headers" -- "${hal_sources[@]}"
        ndk_checked=1
    fi
fi

if [ $failed -ne 0 ]; then
    echo "conformance: FAILED (objects and dependency files in ${out#"$root"/})" >&2
    exit 1
fi
echo "conformance: ${#sources[@]} library, daemon, command-line and bridge-client sources build" \
     "against the platform headers with $compilers and need only the device's libraries"
[ $ndk_checked -eq 0 ] ||
    echo "conformance: ${#hal_sources[@]} HAL sources build against the Android 11 NDK binder headers"
