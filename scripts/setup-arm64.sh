#!/usr/bin/env bash
# Installs what the aarch64 cross build and its emulated test run need on Debian 12: the cross
# compiler, qemu's user-mode emulator and the arm64 copies of the libraries the build links.
# Quick when everything is present. As root it installs; otherwise it prints the commands.
#
# Usage: scripts/setup-arm64.sh [extra-root]
#   extra-root  where arm64 files that cannot be co-installed with the host's are unpacked
#               (default build/arm64/extra); the arm64 preset looks there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
extra_root="$(realpath -m "${1:-$root/build/arm64/extra}")"
cd "$root"

scripts/setup-debian.sh

host_packages=(g++-aarch64-linux-gnu qemu-user)
arm64_packages=(
    libssl-dev
    android-liblog-dev android-libutils-dev android-libcutils-dev android-libbase-dev
    libgtest-dev libgmock-dev
)

missing=()
for p in "${host_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
for p in "${arm64_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p:arm64" 2>/dev/null | grep -q "install ok installed" \
        || missing+=("$p:arm64")
done
need_arch=0
dpkg --print-foreign-architectures | grep -qx arm64 || need_arch=1

if [ ${#missing[@]} -gt 0 ] || [ $need_arch -eq 1 ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing: ${missing[*]}" >&2
        echo "Install them with:" >&2
        [ $need_arch -eq 1 ] && echo "  sudo dpkg --add-architecture arm64" >&2
        echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    [ $need_arch -eq 1 ] && dpkg --add-architecture arm64
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The arm64 libbacktrace (pulled in by libutils) needs p7zip's 7z.so, and the host's p7zip-full
# satisfies that dependency with an amd64 copy, so the arm64 one is unpacked beside the build.
p7zip_lib="$extra_root/usr/lib/p7zip/7z.so"
if [ ! -f "$p7zip_lib" ]; then
    mkdir -p "$extra_root"
    deb_dir="$(mktemp -d)"
    chown _apt "$deb_dir" 2>/dev/null || true   # apt fetches as its own unprivileged user
    trap 'rm -rf "$deb_dir"' EXIT
    (cd "$deb_dir" && apt-get download -qq p7zip-full:arm64)
    dpkg -x "$deb_dir"/p7zip-full_*_arm64.deb "$extra_root"
    [ -f "$p7zip_lib" ] || { echo "p7zip-full:arm64 holds no usr/lib/p7zip/7z.so" >&2; exit 1; }
fi
