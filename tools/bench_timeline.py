#!/usr/bin/env python3
"""The stage timeline of one install through the core, from the "span" lines of kwcore_install_bench.

    bench_timeline.py CORE_LOG [RESULTS RUN]

Prints, for each stage (request, download, hash, merge, unzip), its busy time (the sum of the time its
threads spent in it), the wall time in which it was active (the union of its spans) and a row of the
timeline; then how much of the merge and hash time ran while a part was being downloaded. With RESULTS and
RUN it appends "<key> RUN <seconds>" lines for the benchmark's medians.
"""
import sys

STAGES = ["request", "download", "hash", "merge", "unzip"]
WIDTH = 72


def union(intervals):
    merged = []
    for begin, end in sorted(intervals):
        if merged and begin <= merged[-1][1]:
            merged[-1][1] = max(merged[-1][1], end)
        else:
            merged.append([begin, end])
    return merged


def length(intervals):
    return sum(end - begin for begin, end in intervals)


def intersection(a, b):
    result, i, j = [], 0, 0
    while i < len(a) and j < len(b):
        begin, end = max(a[i][0], b[j][0]), min(a[i][1], b[j][1])
        if begin < end:
            result.append([begin, end])
        if a[i][1] < b[j][1]:
            i += 1
        else:
            j += 1
    return result


def main():
    spans = {stage: [] for stage in STAGES}
    threads = {stage: {} for stage in STAGES}
    total = install_began = None
    for line in open(sys.argv[1], errors="replace"):
        fields = line.split()
        if line.startswith("core: "):
            total = float(fields[1])
        elif line.startswith("install began "):
            install_began = float(fields[2])
        elif fields and fields[0] == "span" and fields[1] in spans:
            stage, thread, begin, end, busy = fields[1], fields[2], float(fields[3]), float(fields[4]), float(fields[5])
            spans[stage].append((begin, end, busy, thread))
            threads[stage][thread] = threads[stage].get(thread, 0.0) + busy
    if total is None:
        sys.exit("no 'core:' line in " + sys.argv[1])

    active = {stage: union([(b, e) for b, e, _, _ in spans[stage]]) for stage in STAGES}
    busy = {stage: sum(s[2] for s in spans[stage]) for stage in STAGES}
    print("  stage timeline (0 .. %.2f s; '#' active most of a column, '+' part of it; | the install stage begins)" % total)
    marker = None if install_began is None else min(WIDTH - 1, int(install_began / total * WIDTH))
    for stage in STAGES:
        row = []
        for column in range(WIDTH):
            cell = [[column * total / WIDTH, (column + 1) * total / WIDTH]]
            share = length(intersection(cell, active[stage])) / (total / WIDTH)
            row.append("#" if share > 0.5 else "+" if share > 0 else ("|" if column == marker else "."))
        print("  %-9s %s  busy %7.3f s on %d thread(s), active %7.3f s" % (stage, "".join(row), busy[stage],
                                                                        len(threads[stage]), length(active[stage])))

    downloading = active["download"]
    merge_overlap = length(intersection(active["merge"], downloading))
    # Hashing on the download's own thread is part of the transfer; the rest may overlap it.
    download_threads = {s[3] for s in spans["download"]}
    other_hash = union([(b, e) for b, e, _, t in spans["hash"] if t not in download_threads])
    hash_overlap = length(intersection(other_hash, downloading))
    inline_hash = sum(threads["hash"].get(t, 0.0) for t in download_threads)
    print("  merge active %.3f s, of which %.3f s while a part downloaded; after the last transfer %.3f s"
          % (length(active["merge"]), merge_overlap,
             length(intersection(active["merge"], [[downloading[-1][1] if downloading else 0.0, total]]))))
    print("  hashing on the transfer's thread %.3f s; elsewhere active %.3f s, of which %.3f s while a part downloaded"
          % (inline_hash, length(other_hash), hash_overlap))
    if install_began is not None:
        print("  download stage %.3f s, install stage %.3f s" % (install_began, total - install_began))

    if len(sys.argv) == 4:
        with open(sys.argv[2], "a") as results:
            for stage in STAGES:
                results.write("busy_%s %s %.6f\n" % (stage, sys.argv[3], busy[stage]))
                results.write("active_%s %s %.6f\n" % (stage, sys.argv[3], length(active[stage])))
            results.write("merge_while_downloading %s %.6f\n" % (sys.argv[3], merge_overlap))
            results.write("hash_while_downloading %s %.6f\n" % (sys.argv[3], hash_overlap))
            if install_began is not None:
                results.write("download_stage %s %.6f\n" % (sys.argv[3], install_began))
                results.write("install_stage %s %.6f\n" % (sys.argv[3], total - install_began))


if __name__ == "__main__":
    main()
