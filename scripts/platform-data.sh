# Where the checks that need Android's own files find them. Sourced by those checks' scripts.
#
# Each setting names a platform tree, or a tarball of one:
#   MORROWGATE_SEPOLICY        Android 11's system/sepolicy (android-11.0.0_r1, or a product's)
#   MORROWGATE_BINDER_EXTRAS   Android 11's frameworks/native NDK binder headers and libbinder's
#                              android/os .aidl files (libs/binder/ndk, libs/binder/aidl)
#   MORROWGATE_BINDER_SOURCES  Android 11's frameworks/native (libs/binder, cmds/servicemanager)
# An unset setting falls back to the data directory beside the repository, when there is one.
#
#   platform_data VAR        prints the path VAR stands for, or nothing when there is none
#   platform_tree VAR        prints the tree's directory, unpacking a tarball once into
#                            build/platform-data/ (kept for next time); fails when there is none
#   platform_data_missing VAR CHECK
#                            says that CHECK did not run for want of VAR; returns 1 when CI is
#                            "true", where missing data is a failure, and 0 otherwise

_platform_data_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

_platform_data_default() {
    case "$1" in
        MORROWGATE_SEPOLICY) echo android11-sepolicy.tar.gz ;;
        MORROWGATE_BINDER_EXTRAS) echo android11-binder-extras.tar.gz ;;
        MORROWGATE_BINDER_SOURCES) echo android11-binder-sources.tar.gz ;;
        *)
            echo "platform-data.sh: no such setting: $1" >&2
            return 2
            ;;
    esac
}

_platform_data_what() {
    case "$1" in
        MORROWGATE_SEPOLICY) echo "Android 11's system/sepolicy" ;;
        MORROWGATE_BINDER_EXTRAS) echo "Android 11's frameworks/native NDK binder headers" ;;
        MORROWGATE_BINDER_SOURCES) echo "Android 11's frameworks/native" ;;
    esac
}

platform_data() {
    local var="$1" name fallback
    name="$(_platform_data_default "$var")" || return 2
    if [ -n "${!var:-}" ]; then
        [ -e "${!var}" ] || {
            echo "$var names ${!var}, which does not exist" >&2
            return 2
        }
        realpath "${!var}"
        return 0
    fi
    fallback="$_platform_data_root/../shared/$name"
    [ -e "$fallback" ] && realpath "$fallback"
    return 0
}

platform_tree() {
    local var="$1" path sum cache
    path="$(platform_data "$var")" || return 2
    if [ -z "$path" ]; then
        echo "no $(_platform_data_what "$var"): set $var to a tree or a tarball of one" >&2
        return 1
    fi
    if [ -d "$path" ]; then
        echo "$path"
        return 0
    fi
    sum="$(sha1sum "$path" | cut -c1-16)"
    cache="$_platform_data_root/build/platform-data/$(basename "$path" | sed 's/\.tar\..*$//;s/\.tgz$//')-$sum"
    if [ ! -d "$cache" ]; then
        rm -rf "$cache.tmp"
        mkdir -p "$cache.tmp"
        tar -xf "$path" -C "$cache.tmp" || {
            rm -rf "$cache.tmp"
            echo "$var: $path is neither a directory nor a tarball tar can read" >&2
            return 2
        }
        mv "$cache.tmp" "$cache"
    fi
    # A tarball of one tree holds it under one top-level directory.
    local entries=("$cache"/*)
    if [ ${#entries[@]} -eq 1 ] && [ -d "${entries[0]}" ]; then
        echo "${entries[0]}"
    else
        echo "$cache"
    fi
}

platform_data_missing() {
    local var="$1" check="$2"
    if [ "${CI:-}" = true ]; then
        echo "FAILED: $check needs $(_platform_data_what "$var"): set $var (CI is true)" >&2
        return 1
    fi
    echo "not run: $check (set $var to $(_platform_data_what "$var"), a tree or a tarball)"
    return 0
}
