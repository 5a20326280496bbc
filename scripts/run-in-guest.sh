#!/usr/bin/env bash
# Runs a command in a Linux guest whose kernel has the binder driver: Debian's own kernel under
# qemu's TCG, this machine's root shared read-only over 9p, /dev/binder ready. The command's
# output comes back as it runs, and its exit status is this script's; a guest that outlives the
# timeout is ended and the run fails with 124.
#
# Usage: scripts/run-in-guest.sh [--timeout SECONDS] [--cpus N] [--memory MB] [--env NAME=VALUE]...
#                                [--] COMMAND [ARG...]
#
# In the guest the command runs as root in the directory it was started from, in the host's
# root with its own /dev (devtmpfs, /dev/binder mode 0666 as ueventd makes it), /proc, /sys and
# an empty tmpfs at /tmp and /run, the only writable places; a command started from under /tmp
# still sees the host's directory there that it runs in, read-only. The environment is PATH, HOME=/tmp,
# LANG, CI, the MORROWGATE_* settings and what --env gives. SELinux is enabled with no policy
# loaded: servicemanager asks each sender's security context, which only an LSM provides, and
# nothing is enforced.
#
# The kernel is linux-image-<abi>-amd64-unsigned, the one Debian's linux-image-amd64 depends on
# now, fetched with apt-get download and unpacked once into MORROWGATE_GUEST_CACHE (default
# build/guest/), with an initramfs of Debian's busybox-static and the modules the guest needs.
# scripts/setup-debian.sh installs qemu-system-x86 and busybox-static when run as root.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

timeout=600
cpus=2
memory=1024
envs=()
while [ $# -gt 0 ]; do
    case "$1" in
        --timeout) timeout="$2"; shift 2 ;;
        --cpus) cpus="$2"; shift 2 ;;
        --memory) memory="$2"; shift 2 ;;
        --env) envs+=("$2"); shift 2 ;;
        --) shift; break ;;
        -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        -*) echo "run-in-guest: unknown option $1 (see --help)" >&2; exit 2 ;;
        *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "run-in-guest: no command (see --help)" >&2; exit 2; }

"$root/scripts/setup-debian.sh" qemu-system-x86 busybox-static >&2
cache="${MORROWGATE_GUEST_CACHE:-$root/build/guest}"
mkdir -p "$cache"
cache="$(realpath "$cache")"

# The kernel of the day: the ABI that linux-image-amd64 depends on, whose number moves with
# Debian's updates.
abi="$(apt-cache depends linux-image-amd64 2>/dev/null \
    | sed -n 's/^ *Depends: linux-image-\(.*\)-amd64$/\1/p' | head -n 1)"
if [ -z "$abi" ]; then
    # No package lists yet on a fresh machine.
    [ "$(id -u)" -eq 0 ] && apt-get update -qq >&2
    abi="$(apt-cache depends linux-image-amd64 2>/dev/null \
        | sed -n 's/^ *Depends: linux-image-\(.*\)-amd64$/\1/p' | head -n 1)"
fi
[ -n "$abi" ] || { echo "run-in-guest: apt-cache knows no linux-image-amd64" >&2; exit 2; }
# The guest's init is written below: a change of this script makes a new initramfs.
kernel_dir="$cache/kernel-$abi-$(sha1sum "$0" | cut -c1-12)"
modules=(virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci 9pnet
    9pnet_virtio netfs fscache 9p binder_linux)
if [ ! -f "$kernel_dir/initramfs.cpio.gz" ]; then
    echo "run-in-guest: preparing Debian's kernel $abi-amd64 in ${kernel_dir#"$root"/}" >&2
    rm -rf "$kernel_dir.tmp"
    mkdir -p "$kernel_dir.tmp/deb" "$kernel_dir.tmp/initramfs"/{bin,lib/modules,proc,sys,dev,mnt}
    (cd "$kernel_dir.tmp/deb" && apt-get download -q -o APT::Sandbox::User=root \
        "linux-image-$abi-amd64-unsigned" >&2)
    dpkg-deb -x "$kernel_dir.tmp/deb"/*.deb "$kernel_dir.tmp/unpacked"
    cp "$kernel_dir.tmp/unpacked/boot/vmlinuz-$abi-amd64" "$kernel_dir.tmp/vmlinuz"
    for module in "${modules[@]}"; do
        found="$(find "$kernel_dir.tmp/unpacked/lib/modules" -name "$module.ko" | head -n 1)"
        [ -n "$found" ] || { echo "run-in-guest: the kernel has no $module.ko" >&2; exit 2; }
        cp "$found" "$kernel_dir.tmp/initramfs/lib/modules/"
    done
    cp /bin/busybox "$kernel_dir.tmp/initramfs/bin/busybox"
    cat >"$kernel_dir.tmp/initramfs/init" <<'INIT'
#!/bin/busybox sh
# The guest's init: modules, the host's root, then the command the host left in its share.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for module in $(cat /modules); do
    insmod "/lib/modules/$module.ko" || echo "guest: cannot load $module" >&2
done
mount -t 9p -o trans=virtio,version=9p2000.L,ro hostroot /mnt
setting() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" /proc/cmdline; }
out="$(setting guest_out)"
keep="$(setting guest_keep)"
# A fresh /tmp, but for the host's directory under it that the command runs in.
if [ -n "$keep" ]; then
    mkdir -p /kept
    mount --bind "/mnt$keep" /kept
fi
mount -t tmpfs -o mode=1777 tmp /mnt/tmp
if [ -n "$keep" ]; then
    mkdir -p "/mnt$keep"
    mount --move /kept "/mnt$keep"
fi
mount -t tmpfs -o mode=0755 run /mnt/run
mkdir -p "/mnt$out"
mount -t 9p -o trans=virtio,version=9p2000.L guestout "/mnt$out"
mount -t devtmpfs dev /mnt/dev
mount -t proc proc /mnt/proc
mount -t sysfs sys /mnt/sys
mkdir -p /mnt/dev/shm /mnt/dev/pts
mount -t tmpfs -o mode=1777 shm /mnt/dev/shm
chmod 0666 /mnt/dev/binder
stty -onlcr 2>/dev/null
chroot /mnt /bin/sh "$out/command" </dev/null
echo $? >"/mnt$out/status"
umount "/mnt$out"
poweroff -f
INIT
    chmod +x "$kernel_dir.tmp/initramfs/init"
    printf '%s\n' "${modules[@]}" >"$kernel_dir.tmp/initramfs/modules"
    (cd "$kernel_dir.tmp/initramfs" && find . | busybox cpio -o -H newc 2>/dev/null | gzip -1) \
        >"$kernel_dir.tmp/initramfs.cpio.gz"
    rm -rf "$kernel_dir.tmp/deb" "$kernel_dir.tmp/unpacked" "$kernel_dir.tmp/initramfs"
    for old in "$cache"/kernel-*; do
        [ "$old" = "$kernel_dir.tmp" ] || rm -rf "$old"
    done
    mv "$kernel_dir.tmp" "$kernel_dir"
fi

# A command run from under /tmp keeps that directory of the host's (the guest's /tmp is its own).
keep=""
case "$PWD" in
    /tmp/?*) keep="/tmp/$(cut -d/ -f1 <<<"${PWD#/tmp/}")" ;;
esac

# The run's share: the command to run, and where the guest leaves its exit status.
out="$(mktemp -d "$cache/run.XXXXXX")"
trap 'rm -rf "$out"' EXIT
{
    echo "cd $(printf '%q' "$PWD") || exit 125"
    printf 'exec env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin'
    printf ' HOME=/tmp TMPDIR=/tmp LANG=C.UTF-8'
    while IFS='=' read -r name value; do
        printf ' %q' "$name=$value"
    done < <(env | grep -E '^(CI|MORROWGATE_[A-Z_]*)=' || true)
    for setting in "${envs[@]}"; do printf ' %q' "$setting"; done
    for arg in "$@"; do printf ' %q' "$arg"; done
    echo
} >"$out/command"

set +e
timeout --kill-after=10 "$timeout" qemu-system-x86_64 -accel tcg -smp "$cpus" -m "$memory" \
    -nodefaults -no-user-config -display none -no-reboot \
    -chardev stdio,id=console,signal=off -serial chardev:console \
    -kernel "$kernel_dir/vmlinuz" -initrd "$kernel_dir/initramfs.cpio.gz" \
    -append "console=ttyS0 quiet loglevel=3 panic=-1 security=selinux selinux=1 guest_out=$out${keep:+ guest_keep=$keep}" \
    -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
    -virtfs "local,path=$out,mount_tag=guestout,security_model=none,multidevs=remap" \
    </dev/null
qemu_status=$?
set -e
if [ $qemu_status -eq 124 ] || [ $qemu_status -eq 137 ]; then
    echo "run-in-guest: FAILED: the guest was still running after $timeout s" >&2
    exit 124
fi
if [ ! -s "$out/status" ]; then
    echo "run-in-guest: FAILED: the guest stopped (qemu $qemu_status) without the command's" \
         "exit status" >&2
    exit 125
fi
exit "$(cat "$out/status")"
