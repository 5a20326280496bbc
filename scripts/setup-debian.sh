#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, from Debian's own packages.
# Quick when everything is present. As root it installs; otherwise it prints the command.
set -euo pipefail

packages=(
    cmake ninja-build g++ clang libclang-rt-14-dev pkg-config python3 openssl
    libssl-dev
    android-liblog-dev android-libutils-dev android-libcutils-dev android-libbase-dev
    android-platform-frameworks-native-headers android-platform-system-core-headers aidl
    libgtest-dev libgmock-dev libbenchmark-dev uuid-dev libboost-dev
    uuid-runtime
    # docs/uuid.md reads an APK it builds and signs: aapt, and apksigner, whose Java runtime
    # brings keytool
    aapt apksigner
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
