#!/usr/bin/env python3
"""Prints the ratios of one benchmark run (Google Benchmark JSON) as Markdown tables.

Every figure is processor time per item, which other processes on the machine disturb less than
wall-clock time."""
import json
import sys
from collections import defaultdict


def load(path):
    """Returns {(group, variant, workload): benchmark} for every timed run in the file."""
    runs = {}
    for run in json.load(open(path))["benchmarks"]:
        if run.get("run_type") != "iteration":
            continue
        parts = run["run_name"].split("/")
        runs[(parts[0], parts[1], "/".join(parts[2:]))] = run
    return runs


def ns_per_item(run):
    return 1e9 / run["items_per_second"]


def ms(run):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[run["time_unit"]]
    return run["cpu_time"] * scale


def fmt(value, digits=2):
    return "-" if value is None else f"{value:.{digits}f}"


def ratio(runs, group, variant, baseline, workload):
    a, b = runs.get((group, variant, workload)), runs.get((group, baseline, workload))
    return ns_per_item(a) / ns_per_item(b) if a and b else None


def vertex_table(runs):
    workloads = sorted({w for g, _, w in runs if g == "VertexRecord"},
                       key=lambda w: (not w.startswith("grid"), w))
    if not workloads:
        return
    print("Vertex table on collapse traces (90% of the vertices collapsed); ratios are time per item "
          "against the flat array, `batch` is the size hint plus whole-buffer resolution.\n")
    print("| trace | record ns (plain / batch) | bytes per record | resolve first x flat (plain / batch) "
          "| resolve again x flat (plain / batch) | remap x flat (plain / batch) "
          "| x unordered_map, again | bookkeeping % of meshopt_simplify (plain / batch) |")
    print("|---|---|---|---|---|---|---|---|")
    for w in workloads:
        rec = runs.get(("VertexRecord", "library", w))
        rec_b = runs.get(("VertexRecord", "library_batch", w))
        meshopt = runs.get(("MeshoptSimplify", "meshoptimizer", w))

        def book(variant):
            r = runs.get(("VertexRecord", variant, w))
            f = runs.get(("VertexResolveFirst", variant, w))
            return 100 * (ms(r) + ms(f)) / ms(meshopt) if r and f and meshopt else None

        pair = lambda group: (f"{fmt(ratio(runs, group, 'library', 'flat_array', w))} / "
                              f"{fmt(ratio(runs, group, 'library_batch', 'flat_array', w))}")
        print(f"| {w} | {fmt(ns_per_item(rec), 1)} / {fmt(ns_per_item(rec_b), 1)} "
              f"| {fmt(rec.get('bytes_per_record'), 1)} "
              f"| {pair('VertexResolveFirst')} | {pair('VertexResolveAgain')} | {pair('VertexRemap')} "
              f"| {fmt(ratio(runs, 'VertexResolveAgain', 'library', 'unordered_map', w))} "
              f"| {fmt(book('library'), 1)} / {fmt(book('library_batch'), 1)} |")
    print()


def edge_table(runs):
    shapes = [(v, w) for g, v, w in runs if g == "EdgeResolve"]
    if not shapes:
        return
    print("Edge table: resolution cost per entry reached.\n")
    print("| history | size | ns per entry | bytes per entry |")
    print("|---|---|---|---|")
    for v, w in sorted(shapes, key=lambda s: (s[0], int(s[1]))):
        run = runs[("EdgeResolve", v, w)]
        print(f"| {v} | {w} | {fmt(ns_per_item(run), 1)} | {fmt(run.get('bytes_per_entry'), 1)} |")
    d10, d40 = runs.get(("EdgeResolve", "diamond", "10")), runs.get(("EdgeResolve", "diamond", "40"))
    if d10 and d40:
        print(f"\nDiamonds: cost per entry at k = 40 over k = 10: {ns_per_item(d40) / ns_per_item(d10):.2f} "
              "(1.00 is linear growth).")
    print()


def sparse_table(runs):
    workloads = sorted({w for g, _, w in runs if g == "SparseRecord"})
    if not workloads:
        return
    print("Sparse traces (the 500k grid's trace with its indices scattered over the whole 32-bit range, "
          "and the same trace with eight pairs of indices near 2^32 mixed in), against the same walk "
          "over a plain absl::flat_hash_map.\n")
    print("| trace | record ns (library / hash map) | bytes per record (library / hash map) "
          "| resolve first x hash map (plain / batch) | resolve again x hash map (plain / batch) |")
    print("|---|---|---|---|---|")
    for w in workloads:
        lib, base = runs.get(("SparseRecord", "library", w)), runs.get(("SparseRecord", "hash_map", w))
        pair = lambda group: (f"{fmt(ratio(runs, group, 'library', 'hash_map', w))} / "
                              f"{fmt(ratio(runs, group, 'library_batch', 'hash_map', w))}")
        print(f"| {w} | {fmt(ns_per_item(lib), 1)} / {fmt(ns_per_item(base), 1)} "
              f"| {fmt(lib.get('bytes_per_record'), 1)} / {fmt(base.get('bytes_per_record'), 1)} "
              f"| {pair('SparseResolveFirst')} | {pair('SparseResolveAgain')} |")
    print()


def constraint_table(runs):
    workloads = sorted({w for g, v, w in runs if g == "ConstraintQuery"},
                       key=lambda w: (int(w.split("/")[0]), w))
    if not workloads:
        return
    print("Constraint query: a forbidden-edge query through the list's index (lists of up to four "
          "entries are scanned), per query, that matches nothing or matches a stored edge; beside it, "
          "what a scan costs: two bare absl::flat_hash_map finds per stored entry.\n")
    print("| stored edges / merged vertices | ns per query, no match | ns per query, match | "
          "scan: ns per query |")
    print("|---|---|---|---|")
    for w in workloads:
        miss = runs.get(("ConstraintQuery", "library", w))
        hit = runs.get(("ConstraintQuery", "library_match", w))
        scan = runs.get(("ConstraintQuery", "two_finds", w))
        stored = int(w.split("/")[0])
        print(f"| {w} | {fmt(ns_per_item(miss), 1)} | {fmt(ns_per_item(hit), 1)} | "
              f"{fmt(ns_per_item(scan) * stored, 0)} |")
    logged, unlogged = runs.get(("RecordLog", "logged", "1M")), runs.get(("RecordLog", "unlogged", "1M"))
    if logged and unlogged:
        print(f"\nRecording 1M merges: {ns_per_item(unlogged):.2f} ns per record without the log, "
              f"{ns_per_item(logged):.2f} ns with it (+{ns_per_item(logged) - ns_per_item(unlogged):.2f} ns).")
    print()


def candidate_table(runs):
    workloads = sorted({w for g, _, w in runs if g == "CandidateCheck"},
                       key=lambda w: (w.split("/")[1], w.startswith("triangles"),
                                      int("".join(c for c in w.split("/")[0] if c.isdigit()))))
    if not workloads:
        return
    print("Candidate collapse judged against random forbidden edges or triangles, ns per candidate: "
          "by the partners of its two vertices, and by one query for every edge or face the "
          "collapse would make once `involves` lets a vertex through.\n")
    print("| constraints / mesh | by partners | by every question | x faster |")
    print("|---|---|---|---|")
    for w in workloads:
        partners = runs.get(("CandidateCheck", "partners", w))
        questions = runs.get(("CandidateCheck", "every_question", w))
        print(f"| {w} | {fmt(ns_per_item(partners), 0)} | {fmt(ns_per_item(questions), 0)} "
              f"| {fmt(1 / ratio(runs, 'CandidateCheck', 'partners', 'every_question', w), 1)} |")
    print()


def main():
    runs = load(sys.argv[1])
    vertex_table(runs)
    sparse_table(runs)
    edge_table(runs)
    constraint_table(runs)
    candidate_table(runs)


if __name__ == "__main__":
    main()
