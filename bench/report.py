#!/usr/bin/env python3
"""Prints one table of medians and ratios from the benchmarks' JSON output of one run.

Usage: report.py [--markdown] RESULT.json...

Each comparison divides the project's median by a floor's or a peer's median from the same run
and judges it against its target. A missed target is reported, not fatal: the exit status is 1
only when the run itself is broken (a benchmark failed or is missing, or a file is unreadable).
"""

import argparse
import json
import statistics
import sys

# (what, project, reference, kind, most project / reference may be)
GENERATE = [
    ("floor: same derivation on SHA1_*", "floor_derivation", "floor", 1.10),
    ("floor: SHA-1 alone over 16+N bytes", "floor_sha1", "floor", 1.10),
    ("peer: libuuid uuid_generate_sha1", "libuuid", "peer", 0.50),
    ("peer: Boost name_generator_sha1", "boost", "peer", 0.50),
]
COMPARISONS = [
    (f"generate_uuid, {length}-byte name", f"generate_uuid/project/{length}",
     f"generate_uuid/{reference}/{length}", what, kind, limit)
    for length in (4, 55, 295) for what, reference, kind, limit in GENERATE
] + [
    ("convert_uuid_to_string", "convert_uuid_to_string/project",
     "convert_uuid_to_string/libuuid", "peer: libuuid uuid_unparse_upper", "peer", 1.50),
    ("convert_uuid_to_string", "convert_uuid_to_string/project",
     "convert_uuid_to_string/snprintf", "snprintf of the same format", "info", None),
    ("convert_string_to_uuid", "convert_string_to_uuid/project",
     "convert_string_to_uuid/libuuid", "peer: libuuid uuid_parse", "peer", 0.50),
    ("get_uuid_from_uid, system uid, debug not loggable",
     "get_uuid_from_uid/system_quiet/project", "get_uuid_from_uid/system_quiet/generate_uuid",
     "floor: generate_uuid, 4-byte name", "floor", 2.50),
    ("get_uuid_from_uid, system uid, debug loggable", "get_uuid_from_uid/system/project",
     "get_uuid_from_uid/system_quiet/generate_uuid", "floor: generate_uuid, 4-byte name", "info",
     None),
    ("get_uuid_from_uid, application uid, through the worker",
     "get_uuid_from_uid/application_wall/project",
     "get_uuid_from_uid/application_wall/on_calling_thread",
     "the same lookup asked on the calling thread", "info", None),
    ("get_uuid_from_uid, application uid, through the worker",
     "get_uuid_from_uid/application_wall/project", "round_trip/pingpong",
     "floor: mutex+condvar ping-pong", "info", None),
    ("round trip, system uid", "round_trip/project", "round_trip/pingpong",
     "floor: mutex+condvar ping-pong", "floor", 1.10),
    ("round trip, system uid", "round_trip/project", "round_trip/channel_echo",
     "host channel with a bare echo listener", "info", None),
    ("round trip through the HAL bridge, system uid", "round_trip/bridge_project",
     "round_trip/bridge_echo", "floor: bare echo listener through the same bridge", "floor",
     1.10),
]
# (what, benchmark, counter, most allowed or None when only stated)
ALLOCATIONS = [
    ("get_uuid_from_uid, system uid", "get_uuid_from_uid/system/project", "allocs_per_lookup",
     0),
    ("get_uuid_from_uid, application uid", "get_uuid_from_uid/application/project",
     "allocs_per_lookup", None),
    ("  of which the sample service's request()", "get_uuid_from_uid/application/project",
     "allocs_in_service", None),
]


class BrokenRun(Exception):
    pass


def load(paths):
    """Returns ({benchmark: {"time": ns, counters...}}, context of the first file)."""
    runs = {}
    context = None
    for path in paths:
        try:
            with open(path, encoding="utf-8") as handle:
                data = json.load(handle)
        except (OSError, ValueError) as error:
            raise BrokenRun(f"{path}: {error}") from error
        context = context or data.get("context", {})
        for entry in data.get("benchmarks", []):
            name = entry.get("run_name", entry["name"])
            if entry.get("error_occurred"):
                raise BrokenRun(f"{name}: {entry.get('error_message', 'failed')}")
            wall = name.endswith("/real_time")
            name = name[: -len("/real_time")] if wall else name
            aggregate = entry.get("aggregate_name")
            # Single-threaded work is judged by its CPU time; round trips span two threads.
            time = entry["real_time" if wall else "cpu_time"]
            if aggregate == "cv":
                runs.setdefault(name, {"median": None, "samples": []})["cv"] = time
                continue
            if entry.get("run_type") == "aggregate" and aggregate != "median":
                continue
            time *= {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[entry.get("time_unit", "ns")]
            counters = {key: value for key, value in entry.items()
                        if key.startswith("allocs") or key == "ctx_switches"}
            slot = runs.setdefault(name, {"median": None, "samples": []})
            sample = dict(counters, time=time)
            if aggregate == "median":
                slot["median"] = sample
            else:
                slot["samples"].append(sample)
    result = {}
    for name, slot in runs.items():
        if slot["median"] is not None:
            result[name] = slot["median"]
        elif slot["samples"]:
            samples = slot["samples"]
            result[name] = {key: statistics.median(sample[key] for sample in samples)
                            for key in samples[0]}
        else:
            raise BrokenRun(f"benchmark {name} has no median")
        result[name]["cv"] = slot.get("cv")
    return result, context


def need(runs, name):
    if name not in runs:
        raise BrokenRun(f"benchmark {name} is missing from the results")
    return runs[name]


def show_time(run):
    ns = run["time"]
    if ns >= 1e6:
        text = f"{ns / 1e6:.2f} ms"
    elif ns >= 1e4:
        text = f"{ns / 1e3:.1f} µs"
    elif ns >= 1e3:
        text = f"{ns / 1e3:.2f} µs"
    else:
        text = f"{ns:.1f} ns"
    # The spread of the repetitions, as their coefficient of variation.
    return text if run.get("cv") is None else f"{text} ±{100 * run['cv']:.0f}%"


def cpu_model():
    model, virtual = "unknown CPU", False
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as handle:
            for line in handle:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                elif line.startswith("flags"):
                    virtual = "hypervisor" in line.split()
    except OSError:
        pass
    return f"{model} (virtual machine)" if virtual else model


def rows(runs):
    table = []
    for what, project, reference, against, kind, limit in COMPARISONS:
        mine = need(runs, project)
        theirs = need(runs, reference)
        ratio = mine["time"] / theirs["time"]
        if limit is None:
            target, verdict = "-", "info"
        else:
            target, verdict = f"≤ {limit:.2f}", "pass" if ratio <= limit else "MISS"
        table.append([what, show_time(mine), against, show_time(theirs), f"{ratio:.2f}",
                      target, verdict])
    for what, name, counter, limit in ALLOCATIONS:
        run = need(runs, name)
        if counter not in run:
            raise BrokenRun(f"benchmark {name} reported no counter {counter}")
        count = run[counter]
        shown = f"{count:.2f}".rstrip("0").rstrip(".")
        if limit is None:
            target, verdict = "stated", "info"
        else:
            target, verdict = f"= {limit}", "pass" if count <= limit else "MISS"
        time = show_time(run) if counter == "allocs_per_lookup" else ""
        table.append([what, time, "heap allocations per lookup", shown, "", target, verdict])
    return table


def render(table, markdown):
    header = ["measured", "project", "against", "reference", "ratio", "target", "result"]
    if markdown:
        lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
        lines += ["| " + " | ".join(row) + " |" for row in table]
        return "\n".join(lines)
    widths = [max(len(row[i]) for row in table + [header]) for i in range(len(header))]
    def line(row):
        return "  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip()
    return "\n".join([line(header), line(["-" * w for w in widths])] + [line(r) for r in table])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--markdown", action="store_true", help="print a Markdown table")
    parser.add_argument("--quick", action="store_true",
                        help="label the table as a smoke run whose numbers mean nothing")
    parser.add_argument("results", nargs="+")
    options = parser.parse_args()
    try:
        runs, context = load(options.results)
        table = rows(runs)
    except BrokenRun as error:
        print(f"report.py: broken run: {error}", file=sys.stderr)
        return 1

    load_average = ", ".join(f"{value:.1f}" for value in context.get("load_avg", []))
    print(f"Machine: {cpu_model()}, {context.get('num_cpus', '?')} CPUs at "
          f"{context.get('mhz_per_cpu', '?')} MHz; load average {load_average or '?'}; "
          f"libbenchmark {context.get('library_build_type', '?')} build.")
    print("Medians of the repetitions (± their coefficient of variation); times are CPU time per "
          "call, round trips wall time; ratio = project ÷ reference.")
    if options.quick:
        print("Quick run: one short pass to prove the suite runs; the numbers are not "
              "measurements.")
    print()
    print(render(table, options.markdown))
    missed = [row for row in table if row[-1] == "MISS"]
    print()
    print(f"{len(table) - len(missed) - sum(r[-1] == 'info' for r in table)} targets met, "
          f"{len(missed)} missed.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
