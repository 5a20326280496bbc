#!/usr/bin/env python3
"""Checks of compiled SELinux policy that the policy compilers do not make, for
scripts/check-sepolicy.sh: the service contexts, the Treble coredomain rule for given files, and
assertions about who may do what. Needs setools (Debian's python3-setools).

Usage: sepolicy-rules.py --policy POLICY [checks...]
  --service-contexts FILE --platform-service-contexts FILE
        every entry names a service_manager_type and a name the platform does not
  --treble-files FILE...
        a domain entered from /system (or /system_ext) is coredomain; from /vendor (or
        /system/vendor, the vendor partition folded into system), it is not
  --only-adder SERVICE_TYPE=DOMAIN
        no domain but DOMAIN may add SERVICE_TYPE to the service manager, and DOMAIN may
  --only-callers SERVER=DOMAIN[,DOMAIN...]
        no domain but these may call SERVER over binder, and the first of them may
  --calls-only DOMAIN=TARGET[,TARGET...]
        DOMAIN may call no domain but these over binder
  --no-client DOMAIN=HAL
        DOMAIN is no client of HAL: no rule that names HAL's servers (HAL_server, or a type of
        it) lets DOMAIN call them over binder. (HAL_client itself is expanded away by then, and
        finding HAL's service proves nothing: the platform lets some domains find them all.)
  --chr-file-like DOMAIN=PROBE
        DOMAIN has no chr_file access that PROBE, a type with DOMAIN's platform attributes and
        no rule of its own, lacks
  --node-closed-to-coredomain TYPE
        no coredomain may open the chr_file TYPE
Prints one line per failure and exits 1 if there is any.
"""

import argparse
import re
import sys

import setools


def expand(policy, name_or_object):
    thing = name_or_object
    if isinstance(thing, str):
        try:
            thing = policy.lookup_typeattr(thing)
        except setools.exception.InvalidType:
            thing = policy.lookup_type(thing)
    if isinstance(thing, setools.policyrep.TypeAttribute):
        return {str(t) for t in thing.expand()}
    return {str(thing)}


def contexts(path):
    entries = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split("#", 1)[0].split()
            if words:
                entries.append((number, words[0], words[-1]))
    return entries


def context_type(context):
    parts = context.split(":")
    return parts[2] if len(parts) >= 3 else None


def check_service_contexts(policy, ours, platform):
    failures = []
    taken = {name for _, name, _ in contexts(platform)}
    managed = expand(policy, "service_manager_type")
    for number, name, context in contexts(ours):
        where = f"{ours}:{number}"
        if name in taken:
            failures.append(f"{where}: {name} is the platform's service name already")
        label = context_type(context)
        if label not in managed:
            failures.append(f"{where}: {label} is not a service_manager_type")
    return failures


def allowed_sources(policy, **criteria):
    """Every type that an allow rule matching |criteria| (TERuleQuery's) gives the access."""
    query = setools.TERuleQuery(policy, ruletype=["allow"], **criteria)
    sources = set()
    for rule in query.results():
        sources |= expand(policy, rule.source)
    return sources


def entered_from(policy, exec_type):
    return allowed_sources(policy, target=exec_type, tclass=["file"], perms=["entrypoint"])


def named_paths(pattern):
    """The paths a file_contexts pattern names, each of its (a|b) groups spelled out and its
    escapes undone; any other regular expression is left as it is written."""
    group = re.search(r"\(([^()]*)\)", pattern)
    if group is None:
        return [re.sub(r"\\(.)", r"\1", pattern)]
    return [path for choice in group.group(1).split("|")
            for path in named_paths(pattern[:group.start()] + choice + pattern[group.end():])]


def partition_side(path):
    """"vendor" or "system" for a path on either side of Treble's line; None for neither."""
    if re.match(r"/(system/)?(vendor|odm)/", path):
        return "vendor"
    if re.match(r"/system(_ext)?/", path):
        return "system"
    return None


def check_treble(policy, files):
    failures = []
    core = expand(policy, "coredomain")
    for path in files:
        for number, pattern, context in contexts(path):
            where = f"{path}:{number}"
            label = context_type(context)
            domains = entered_from(policy, label)
            if not domains:
                failures.append(f"{where}: no domain is entered from {label}")
            for file_path in named_paths(pattern):
                side = partition_side(file_path)
                for domain in sorted(domains):
                    if side == "system" and domain not in core:
                        failures.append(f"{where}: {domain} runs {file_path} from the system "
                                        "side but is not coredomain")
                    if side == "vendor" and domain in core:
                        failures.append(f"{where}: {domain} runs {file_path} from the vendor "
                                        "side but is coredomain")
    return failures


def check_only_adder(policy, service, domain):
    adders = allowed_sources(policy, target=service, tclass=["service_manager"], perms=["add"])
    failures = [f"{other} may add {service}, which only {domain} may"
                for other in sorted(adders - {domain})]
    if domain not in adders:
        failures.append(f"{domain} may not add {service}")
    return failures


def binder_callers(policy, target):
    return allowed_sources(policy, target=target, tclass=["binder"], perms=["call"])


def binder_callees(policy, source):
    query = setools.TERuleQuery(policy, ruletype=["allow"], source=source, tclass=["binder"],
                                perms=["call"])
    callees = set()
    for rule in query.results():
        callees |= expand(policy, rule.target)
    return callees


def check_only_callers(policy, server, domains):
    callers = binder_callers(policy, server)
    failures = [f"{other} may call {server} over binder, which only {', '.join(domains)} may"
                for other in sorted(callers - set(domains))]
    if domains[0] not in callers:
        failures.append(f"{domains[0]} may not call {server} over binder")
    return failures


def check_calls_only(policy, domain, targets):
    return [f"{domain} may call {other} over binder, and may call only {', '.join(targets)}"
            for other in sorted(binder_callees(policy, domain) - set(targets))]


def check_no_client(policy, domain, hal):
    failures = []
    servers = f"{hal}_server"
    for target in [servers] + sorted(expand(policy, servers)):
        if domain in allowed_sources(policy, target=target, target_indirect=False,
                                     tclass=["binder"], perms=["call"]):
            failures.append(f"{domain} may call {target} over binder, and is to be no client "
                            f"of {hal}")
    return failures


def chr_file_access(policy, domain):
    access = set()
    query = setools.TERuleQuery(policy, ruletype=["allow"], source=domain, tclass=["chr_file"])
    for rule in query.results():
        for target in expand(policy, rule.target):
            access |= {(target, perm) for perm in rule.perms}
    return access


def check_chr_file_like(policy, domain, probe):
    beyond = chr_file_access(policy, domain) - chr_file_access(policy, probe)
    return [f"{domain} may {perm} chr_file {target}, beyond what the platform gives a domain "
            f"like it" for target, perm in sorted(beyond)]


def check_node(policy, node):
    core = expand(policy, "coredomain")
    query = setools.TERuleQuery(policy, ruletype=["allow"], target=node, tclass=["chr_file"],
                                perms=["open"])
    failures = []
    for rule in query.results():
        for domain in sorted(expand(policy, rule.source) & core):
            failures.append(f"coredomain {domain} may open chr_file {node}")
    return failures


def pair(text):
    left, _, right = text.partition("=")
    if not left or not right:
        raise argparse.ArgumentTypeError(f"{text!r} is not NAME=NAME")
    return left, right


def pair_list(text):
    left, right = pair(text)
    return left, right.split(",")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--policy", required=True)
    parser.add_argument("--service-contexts")
    parser.add_argument("--platform-service-contexts")
    parser.add_argument("--treble-files", nargs="+", default=[])
    parser.add_argument("--only-adder", type=pair, action="append", default=[])
    parser.add_argument("--only-callers", type=pair_list, action="append", default=[])
    parser.add_argument("--calls-only", type=pair_list, action="append", default=[])
    parser.add_argument("--no-client", type=pair, action="append", default=[])
    parser.add_argument("--chr-file-like", type=pair, action="append", default=[])
    parser.add_argument("--node-closed-to-coredomain", action="append", default=[])
    args = parser.parse_args()

    try:
        policy = setools.SELinuxPolicy(args.policy)
        failures = []
        if args.service_contexts:
            failures += check_service_contexts(policy, args.service_contexts,
                                               args.platform_service_contexts)
        failures += check_treble(policy, args.treble_files)
        for service, domain in args.only_adder:
            failures += check_only_adder(policy, service, domain)
        for server, domains in args.only_callers:
            failures += check_only_callers(policy, server, domains)
        for domain, targets in args.calls_only:
            failures += check_calls_only(policy, domain, targets)
        for domain, hal in args.no_client:
            failures += check_no_client(policy, domain, hal)
        for domain, probe in args.chr_file_like:
            failures += check_chr_file_like(policy, domain, probe)
        for node in args.node_closed_to_coredomain:
            failures += check_node(policy, node)
    except (OSError, setools.exception.InvalidSymbol) as e:
        print(f"error: {e}", file=sys.stderr)
        return 2
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
