#!/usr/bin/env bash
# Builds the project's SELinux policy (sepolicy/: system_ext/public, system_ext/private, vendor)
# with Android 11's own the way the platform's build does, and checks it. Any error, any
# neverallow violated, any failed check fails it.
#   1. platform   the platform's policy alone: m4, checkpolicy to CIL, secilc (neverallows)
#   2. system_ext the platform's with the project's system_ext directories, the lines of the
#                 platform's CIL dropped, then secilc with the platform's CIL (reported last:
#                 it runs beside the stages after it)
#   3. neverallow every partition's policy as one, checkpolicy, then sepolicy-analyze against
#                 every neverallow (build-test ones included)
#   4. contexts   checkfc on the project's file_contexts; the service_contexts entries name
#                 service_manager types and names the platform has not taken
#   5. Treble     a domain of a project file under /system_ext is coredomain, under /vendor not
#   6. rules      only the HAL's server may add its instance, only the client-app-info domain
#                 its service's name; only the daemon calls the HAL (besides the platform's
#                 service managers), the HAL calls only the service managers, client_app_info
#                 is no HAL client; the daemon has no chr_file access beyond what the platform
#                 gives a domain with its attributes; no coredomain may open the TEE node
#   7. vendor     the vendor policy as the platform's vendor build compiles it: public policy,
#                 a required mask, system_ext public and vendor, through checkpolicy -C, so a
#                 private type named there fails
#
# Usage: scripts/check-sepolicy.sh
# Environment:
#   MORROWGATE_SEPOLICY  Android 11's system/sepolicy (android-11.0.0_r1, or a product's), a
#                        directory or a tarball of one (scripts/platform-data.sh); without it the
#                        script says it did not run, and fails when CI is "true"
#   MORROWGATE_POLICY    the policy to check (default sepolicy/ of the repository)
#   BUILD_DIR            where to work (default build/sepolicy); the platform's own stage and
#                        the tools built from the platform's tools/ are kept there for next time
# Needs Debian's m4, checkpolicy, secilc, setools, libsepol-dev and libselinux1-dev, which
# scripts/setup-debian.sh installs when asked.
set -euo pipefail
export LC_ALL=C
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/platform-data.sh"
platform="$(platform_data MORROWGATE_SEPOLICY)"
if [ -z "$platform" ]; then
    platform_data_missing MORROWGATE_SEPOLICY "the policy check (scripts/check-sepolicy.sh)"
    exit $?
fi
policy="$(realpath "${MORROWGATE_POLICY:-$root/sepolicy}")"
build="$(mkdir -p "${BUILD_DIR:-$root/build/sepolicy}" && realpath "${BUILD_DIR:-$root/build/sepolicy}")"

# The project's names the rules of stage 6 are about.
daemon=morrowgate_listenerd
hal_server=hal_ravlink_default
hal_service=hal_ravlink_service
appinfo_domain=client_app_info
appinfo_service=client_app_info_service
node=tee_device

"$root/scripts/setup-debian.sh" m4 checkpolicy secilc setools libsepol-dev libselinux1-dev

started=$(date +%s)
stage() { echo "check-sepolicy: $* ($(( $(date +%s) - started )) s)"; }
fail() {
    echo "check-sepolicy: FAILED: $*" >&2
    exit 1
}
# Runs a step; on failure shows its output, which names what is wrong.
run() {
    local what="$1"
    shift
    if ! "$@" >"$build/step.log" 2>&1; then
        cat "$build/step.log" >&2
        fail "$what"
    fi
}

# The platform's sources.
platform="$(platform_tree MORROWGATE_SEPOLICY)"
platform="$(dirname "$(find "$platform" -path '*/private/technical_debt.cil' | head -n 1)")/.."
platform="$(realpath "$platform")"
[ -d "$platform/public" ] && [ -d "$platform/vendor" ] ||
    fail "no Android 11 system/sepolicy (public/, private/, vendor/) in $platform"

# sepolicy-analyze and checkfc, from the platform's tools/ against Debian's libsepol and
# libselinux.
tools="$build/tools"
mkdir -p "$tools"
if [ ! -x "$tools/sepolicy-analyze" ] || [ "$platform/tools" -nt "$tools/sepolicy-analyze" ]; then
    run "building sepolicy-analyze" cc -O1 -w -o "$tools/sepolicy-analyze" \
        "$platform"/tools/sepolicy-analyze/*.c -l:libsepol.a
    run "building checkfc" cc -O1 -w -o "$tools/checkfc" "$platform/tools/checkfc.c" \
        -l:libsepol.a -lselinux
fi

# The files of |dirs|, in the platform's order: by kind, then by directory, then by name.
policy_files() {
    local kind dir file
    for kind in security_classes initial_sids access_vectors global_macros neverallow_macros \
            mls_macros mls_decl mls policy_capabilities te_macros attributes ioctl_defines \
            ioctl_macros '*.te' roles_decl roles users initial_sid_contexts fs_use genfs_contexts \
            port_contexts; do
        for dir in "$@"; do
            for file in "$dir"/$kind; do
                [ -f "$file" ] && echo "$file"
            done
        done
    done
}
defines=(-D mls_num_sens=1 -D mls_num_cats=1024 -D target_build_variant=user
         -D target_with_dexpreopt=true -D target_arch=arm64 -D target_with_asan=false
         -D target_with_native_coverage=false -D target_full_treble=true
         -D target_compatible_property=true -D target_treble_sysprop_neverallow=true
         -D target_exclude_build_test= -D target_requires_insecure_execmem_for_swiftshader=)
# As the neverallow-only conf: build tests in, the shipping-API properties left empty.
neverallow_defines=("${defines[@]/target_compatible_property=true/target_compatible_property=}")
neverallow_defines=("${neverallow_defines[@]/target_treble_sysprop_neverallow=true/target_treble_sysprop_neverallow=}")
neverallow_defines=("${neverallow_defines[@]/target_exclude_build_test=/target_exclude_build_test=true}")
conf() {  # conf OUTPUT DEFINES_ARRAY_NAME DIRS...
    local output="$1" name="$2[@]"
    shift 2
    mapfile -t files < <(policy_files "$@")
    run "m4 for $output" m4 --fatal-warnings "${!name}" -s "${files[@]}"
    cp "$build/step.log" "$output"
}

# 1. The platform alone, once for each platform source.
key="$(find "$platform/public" "$platform/private" -type f -print0 | sort -z | xargs -0 sha1sum \
       | sha1sum | cut -c1-16)"
plat="$build/plat-$key"
if [ ! -f "$plat/plat.bin" ]; then
    mkdir -p "$plat"
    conf "$plat/plat.conf" defines "$platform/public" "$platform/private"
    run "checkpolicy (platform)" checkpolicy -M -C -c 30 -o "$plat/plat.cil" "$plat/plat.conf"
    cat "$platform/private/technical_debt.cil" >>"$plat/plat.cil"
    run "secilc (platform)" secilc -m -M true -G -c 30 "$plat/plat.cil" -o "$plat/plat.bin.tmp" \
        -f /dev/null
    mv "$plat/plat.bin.tmp" "$plat/plat.bin"
fi
stage "1 platform: compiled, its neverallows hold"

# 2. system_ext.
work="$build/work"
rm -rf "$work"
mkdir -p "$work"
system_ext=("$platform/public" "$platform/private" "$policy/system_ext/public"
            "$policy/system_ext/private")
conf "$work/system_ext.conf" defines "${system_ext[@]}"
run "checkpolicy (system_ext)" checkpolicy -M -C -c 30 -o "$work/system_ext.full.cil" \
    "$work/system_ext.conf"
grep -Fxv -f "$plat/plat.cil" "$work/system_ext.full.cil" | grep -Fv ';;' \
    >"$work/system_ext.cil" || true
# secilc's neverallow check is the longest step: it runs beside stages 3 to 6.
secilc -m -M true -G -c 30 "$plat/plat.cil" "$work/system_ext.cil" -o /dev/null -f /dev/null \
    >"$work/secilc.log" 2>&1 &
secilc_pid=$!
trap 'kill "$secilc_pid" 2>/dev/null || true' EXIT

# 7. vendor, as the platform builds vendor_policy.conf: the platform's public policy, its
# required mask, system_ext public, the platform's vendor policy and the project's. Vendor policy
# sees public types alone, so one that names a private type is refused here ("unknown type").
# The mask holds what a policy needs besides its rules, built from the platform's own
# declarations, and one type of its own for the initial sids' contexts.
mask="$work/reqd_mask"
mkdir -p "$mask"
for file in security_classes initial_sids access_vectors mls_macros mls_decl mls \
        policy_capabilities roles_decl users; do
    cp "$platform/private/$file" "$mask/$file"
done
placeholder=reqd_mask_type
echo "type $placeholder;" >"$mask/reqd_mask.te"
sed -n "s/^sid \([a-z_]*\)\$/sid \1 u:object_r:$placeholder:s0/p" \
    "$platform/private/initial_sids" >"$mask/initial_sid_contexts"
vendor=("$platform/public" "$mask" "$policy/system_ext/public" "$platform/vendor" "$policy/vendor")
conf "$work/vendor.conf" defines "${vendor[@]}"
run "checkpolicy (vendor)" checkpolicy -M -C -c 30 -o "$work/vendor.cil" "$work/vendor.conf"
stage "7 vendor: the vendor policy compiles on public policy alone"

# 3. Every partition as one, against every neverallow.
everything=("${system_ext[@]}" "$platform/vendor" "$policy/vendor")
conf "$work/policy.conf" defines "${everything[@]}"
run "checkpolicy (all partitions)" checkpolicy -M -c 30 -o "$work/policy.bin" "$work/policy.conf"
conf "$work/neverallow.conf" neverallow_defines "${everything[@]}"
run "sepolicy-analyze neverallow" "$tools/sepolicy-analyze" "$work/policy.bin" neverallow -w \
    -f "$work/neverallow.conf"
grep -q "neverallow" "$build/step.log" && { cat "$build/step.log" >&2; fail "a neverallow"; }
stage "3 neverallow: every partition's policy violates none"

# 4. Contexts.
file_contexts=("$policy/system_ext/private/file_contexts" "$policy/vendor/file_contexts")
for contexts in "${file_contexts[@]}"; do
    run "checkfc ${contexts#"$policy"/}" "$tools/checkfc" -e "$work/policy.bin" "$contexts"
done
# setools runs in the interpreter Debian installed it for.
python="$(sed -n '1s/^#! *//p' "$(command -v sesearch)")"
run "service_contexts" "$python" "$root/scripts/sepolicy-rules.py" --policy "$work/policy.bin" \
    --service-contexts "$policy/system_ext/private/service_contexts" \
    --platform-service-contexts "$platform/private/service_contexts"
stage "4 contexts: file_contexts and service_contexts check"

# 5. Treble: which side each of the project's domains runs on.
run "Treble coredomain test" "$python" "$root/scripts/sepolicy-rules.py" \
    --policy "$work/policy.bin" --treble-files "${file_contexts[@]}"
stage "5 Treble: system_ext domains are coredomain, vendor ones are not"

# 6. Rules, with a probe: a type with the daemon's platform attributes and no rule of its own.
attributes="$(grep -E "^\(typeattributeset [a-z0-9_]+ \(.* $daemon " "$work/system_ext.cil" \
    | awk '{print $2}' | sort -u | grep -Fxf <(sed -n 's/^(typeattribute \([a-z0-9_]*\))$/\1/p' \
    "$plat/plat.cil") | paste -sd, -)" || true
[ -n "$attributes" ] || fail "no platform attribute of $daemon found in the system_ext policy"
mkdir -p "$work/probe"
echo "type ${daemon}_probe, $attributes;" >"$work/probe/probe.te"
conf "$work/probe.conf" defines "${everything[@]}" "$work/probe"
run "checkpolicy (probe)" checkpolicy -M -c 30 -o "$work/probe.bin" "$work/probe.conf"
# Besides the daemon, only the service managers, as the platform lets them, call the HAL; the HAL
# calls them alone, never a client; the client-app-info service is none of its clients.
hal=hal_ravlink
service_managers=servicemanager,hwservicemanager
run "rules" "$python" "$root/scripts/sepolicy-rules.py" --policy "$work/probe.bin" \
    --only-adder "$hal_service=$hal_server" --only-adder "$appinfo_service=$appinfo_domain" \
    --only-callers "$hal_server=$daemon,$service_managers" \
    --calls-only "$hal_server=$service_managers" --no-client "$appinfo_domain=$hal" \
    --chr-file-like "$daemon=${daemon}_probe" --node-closed-to-coredomain "$node"
stage "6 rules: who may add the services and call the HAL, whom it calls, the daemon's devices," \
    "the TEE node"
if ! wait "$secilc_pid"; then
    cat "$work/secilc.log" >&2
    fail "secilc (system_ext)"
fi
stage "2 system_ext: compiled on the platform's, its neverallows hold"
echo "check-sepolicy: ${policy#"$root"/} passes every stage against ${platform#"$build"/}"
