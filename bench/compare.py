#!/usr/bin/python3
"""Runs the benchmark workloads through Skalvex and through its peers (Pillow, vips,
ImageMagick), all single-threaded and on the same pictures, and prints one table of medians
with our ratio to each peer. bench/compare builds the programs and then calls this script.

Each round runs every tool once per workload, so slow drifts of a shared machine hit all of
them alike; the table shows the median over the rounds. Whole-process peers are measured net
of a no-op run of the same tool that reads the same input and writes an output of the same size.
With a baseline (our benchmarks built on an older revision's library) its programs run in the
same rounds, and where the workloads report a hash of their result, the hashes must agree.
"""

import argparse
import json
import os
import platform
import re
import statistics
import subprocess
import sys
import tempfile
import time

MAGICK = "/usr/bin/convert-im6.q16"  # `convert` on PATH may be something else
VIPS = "/usr/bin/vips"
PYTHON = "/usr/bin/python3"  # Debian's, which has python3-pil
SINGLE_THREAD = {"MAGICK_THREAD_LIMIT": "1", "OMP_NUM_THREADS": "1", "VIPS_CONCURRENCY": "1"}


class Workload:
    def __init__(self, name, program, src, dst, pillow=None, vips=None, magick=None):
        self.name = name  # the benchmark's name in our program
        self.program = program
        self.src = src
        self.dst = dst
        self.pillow = pillow  # Pillow filter name
        self.vips = vips  # vips resize kernel
        self.magick = magick  # ImageMagick operation arguments


def _resize_args(magick_filter, dst):
    return ["-filter", magick_filter, "-resize", "%dx%d!" % dst]


WORKLOADS = [
    Workload("resample/lanczos3/4000x3000-1000x750", "bench_resample", (4000, 3000), (1000, 750),
             pillow="LANCZOS", vips="lanczos3", magick=_resize_args("Lanczos", (1000, 750))),
    Workload("resample/catmullrom/4000x3000-1000x750", "bench_resample", (4000, 3000), (1000, 750),
             pillow="BICUBIC", vips="cubic", magick=_resize_args("Catrom", (1000, 750))),
    Workload("resample/box/4000x3000-1000x750", "bench_resample", (4000, 3000), (1000, 750),
             pillow="BOX", magick=_resize_args("Box", (1000, 750))),
    # vips enlarges with a bicubic interpolator whatever the kernel, so it has no row here.
    Workload("resample/lanczos3/1000x750-4000x3000", "bench_resample", (1000, 750), (4000, 3000),
             pillow="LANCZOS", magick=_resize_args("Lanczos", (4000, 3000))),
    # Strong shrinks of one axis: windows thousands of samples wide; the last one is the
    # companion across, for comparison. vips refuses reduction factors this large, and
    # ImageMagick's resource policy refuses a pixel cache for 12000x8000.
    Workload("resample/lanczos3/6000x4000-6000x4", "bench_resample", (6000, 4000), (6000, 4),
             pillow="LANCZOS", magick=_resize_args("Lanczos", (6000, 4))),
    Workload("resample/lanczos3/12000x8000-12000x8", "bench_resample", (12000, 8000), (12000, 8),
             pillow="LANCZOS"),
    Workload("resample/lanczos3/6000x4000-4x4000", "bench_resample", (6000, 4000), (4, 4000),
             pillow="LANCZOS", magick=_resize_args("Lanczos", (4, 4000))),
    Workload("retarget/800x600-600x450", "bench_retarget", (800, 600), (600, 450),
             magick=["-liquid-rescale", "600x450!"]),
    Workload("retarget/2048x1536-1536x1152", "bench_retarget", (2048, 1536), (1536, 1152),
             magick=["-liquid-rescale", "1536x1152!"]),
    # A 24-megapixel photo narrowed and lowered by a quarter: liblqr would take minutes a run.
    Workload("retarget/6000x4000-4500x4000", "bench_retarget", (6000, 4000), (4500, 4000)),
    Workload("retarget/6000x4000-6000x3000", "bench_retarget", (6000, 4000), (6000, 3000)),
    # The program's Process road: the pixel adapter in, resampling, the adapter out into a new
    # result image. Pillow's row is the resampling alone.
    Workload("process/lanczos3/6000x4000-4500x3000", "bench_process", (6000, 4000), (4500, 3000),
             pillow="LANCZOS"),
]

# The speed targets: our time at most this multiple of the peer's.
TARGETS = [
    ("resample/lanczos3/4000x3000-1000x750", "Pillow", 0.2),
    ("resample/lanczos3/1000x750-4000x3000", "Pillow", 0.35),
    ("resample/lanczos3/4000x3000-1000x750", "vips", 1.0),
    ("retarget/800x600-600x450", "ImageMagick", 0.12),
    ("retarget/2048x1536-1536x1152", "ImageMagick", 0.12),
]
# A paint of the large image costs at most this multiple of a paint of the small one.
PREVIEW_TARGET = 2.0

# Times Image.resize in-process: one warm-up call, then calls until half a second has passed.
PILLOW_SCRIPT = r"""
import sys, time
from PIL import Image
path, w, h, name = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
kernel = getattr(getattr(Image, "Resampling", Image), name)
im = Image.open(path)
im.load()
im.resize((w, h), kernel)
calls, start = 0, time.perf_counter()
while True:
    im.resize((w, h), kernel)
    calls += 1
    elapsed = time.perf_counter() - start
    if elapsed >= 0.5:
        break
print(elapsed / calls)
"""


def run_benchmark(program, name_filter, out, env, launcher=()):
    """Runs a Google Benchmark program; its iteration records by benchmark name."""
    run_quiet(list(launcher) + [program, "--benchmark_filter=" + name_filter,
                                "--benchmark_out=" + out, "--benchmark_out_format=json"], env)
    with open(out) as f:
        records = json.load(f)["benchmarks"]
    return {re.sub(r"/real_time$", "", b["name"]): b for b in records
            if b["run_type"] == "iteration"}


def posix_escape(text):
    """Escapes for the benchmark library's POSIX regex, which rejects Python's escaped '-'."""
    return re.sub(r"([.^$*+?()\[\]{}|\\])", r"\\\1", text)


def seconds(record):
    return record["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[record["time_unit"]]


def run_quiet(cmd, env):
    """Runs a command; its output is shown only when it fails, and then the comparison stops."""
    result = subprocess.run(cmd, env=env, capture_output=True, text=True)
    if result.returncode != 0:
        sys.stderr.write(result.stdout[-2000:] + result.stderr[-2000:])
        sys.exit("failed (exit code %d): %s" % (result.returncode, " ".join(cmd)))
    return result.stdout


def run_timed(cmd, env):
    start = time.perf_counter()
    run_quiet(cmd, env)
    return time.perf_counter() - start


def single_thread_env():
    env = dict(os.environ)
    env.update(SINGLE_THREAD)
    return env


class Runner:
    def __init__(self, bindir, tmp, baseline_bindir=None):
        self.bindir = bindir
        self.baseline_bindir = baseline_bindir
        self.tmp = tmp
        self.env = single_thread_env()
        self.pictures = {}

    def picture(self, size, ext):
        """The test picture of that size as PPM (and as a vips file), made by our generator."""
        key = (size, ext)
        if key not in self.pictures:
            ppm = os.path.join(self.tmp, "%dx%d.ppm" % size)
            if not os.path.exists(ppm):
                run_quiet([os.path.join(self.bindir, "make_picture"), str(size[0]),
                           str(size[1]), ppm], self.env)
            path = ppm
            if ext == "v":
                path = ppm[:-3] + "v"
                run_quiet([VIPS, "copy", ppm, path], self.env)
            self.pictures[key] = path
        return self.pictures[key]

    def ours(self, w, bindir=None):
        """Real time (s), peak and added resident memory (MiB) and result hash (or None) of one
        run of our benchmark, from the baseline's programs when bindir names them."""
        program = os.path.join(bindir or self.bindir, w.program)
        runs = run_benchmark(program, "^%s(/real_time)?$" % posix_escape(w.name),
                             os.path.join(self.tmp, "ours.json"), self.env)
        if list(runs) != [w.name]:
            raise RuntimeError("%s: expected one run of %s, got %s" % (program, w.name, list(runs)))
        b = runs[w.name]
        return seconds(b), b.get("peak_MiB"), b.get("work_MiB"), b.get("hash")

    def pillow(self, w):
        return float(run_quiet([PYTHON, "-c", PILLOW_SCRIPT, self.picture(w.src, "ppm"),
                                str(w.dst[0]), str(w.dst[1]), w.pillow], self.env))

    def vips(self, w):
        src = self.picture(w.src, "v")
        out = os.path.join(self.tmp, "vips-out.v")
        scale = w.dst[0] / w.src[0]
        work = run_timed([VIPS, "resize", src, out, repr(scale), "--vscale",
                          repr(w.dst[1] / w.src[1]), "--kernel", w.vips, "--gap", "0"], self.env)
        noop = run_timed([VIPS, "extract_area", src, out, "0", "0", str(w.dst[0]),
                          str(w.dst[1])], self.env)
        return work, noop

    def magick(self, w):
        src = self.picture(w.src, "ppm")
        out = os.path.join(self.tmp, "magick-out.ppm")
        work = run_timed([MAGICK, src] + w.magick + [out], self.env)
        if w.dst[0] <= w.src[0] and w.dst[1] <= w.src[1]:
            shape = ["-crop", "%dx%d+0+0" % w.dst, "+repage"]
        else:
            shape = ["-extent", "%dx%d" % w.dst]
        noop = run_timed([MAGICK, src] + shape + [out], self.env)
        return work, noop


def median(values):
    return statistics.median(values) if values else None


def measure(runner, w, rounds, log):
    ours, peak, added, hashes = [], [], [], set()
    base, base_peak, base_hashes = [], [], set()
    peers = {"Pillow": [], "vips": [], "vips no-op": [], "ImageMagick": [], "ImageMagick no-op": []}
    for r in range(rounds):
        # Ours and the baseline take turns at going first.
        turns = [None] + ([runner.baseline_bindir] if runner.baseline_bindir else [])
        for bindir in turns if r % 2 == 0 else turns[::-1]:
            if bindir is None:
                t, p, a, h = runner.ours(w)
                ours.append(t)
                if p is not None:
                    peak.append(p)
                if a is not None:
                    added.append(a)
                hashes.add(h)
            elif os.path.exists(os.path.join(bindir, w.program)):
                t, p, _, h = runner.ours(w, bindir)
                base.append(t)
                if p is not None:
                    base_peak.append(p)
                base_hashes.add(h)
        if w.pillow:
            peers["Pillow"].append(runner.pillow(w))
        if w.vips:
            work, noop = runner.vips(w)
            peers["vips"].append(work)
            peers["vips no-op"].append(noop)
        if w.magick:
            work, noop = runner.magick(w)
            peers["ImageMagick"].append(work)
            peers["ImageMagick no-op"].append(noop)
        log("  round %d/%d: ours %.4f s%s" % (r + 1, rounds, ours[-1],
                                           ", baseline %.4f s" % base[-1] if base else ""))
    row = {"ours": median(ours), "peak": median(peak), "added": median(added),
           "baseline": median(base), "baseline peak": median(base_peak)}
    if base and None not in hashes | base_hashes:
        row["same"] = len(hashes) == 1 and hashes == base_hashes
    row["Pillow"] = median(peers["Pillow"])
    for tool in ("vips", "ImageMagick"):
        if peers[tool]:
            row[tool] = median(peers[tool]) - median(peers[tool + " no-op"])
    return row


def fmt_time(seconds):
    return "-" if seconds is None else "%.4f" % seconds


def fmt_ratio(ours, peer):
    return "-" if ours is None or not peer or peer <= 0 else "%.2f" % (ours / peer)


def fmt_memory(peak, added):
    if peak is None:
        return "-"
    return "%.0f" % peak if added is None else "%.0f (+%.0f)" % (peak, added)


def fmt_same(row):
    return {None: "-", True: "yes", False: "NO"}[row.get("same")]


def table(rows, baseline=None):
    head = ["workload", "Skalvex s", "peak MiB (+work)", "Pillow s", "vips s", "ImageMagick s",
            "ours/Pillow", "ours/vips", "ours/ImageMagick"]
    if baseline:
        head += [baseline + " s", baseline + " peak MiB", "ours/" + baseline, "same pixels"]
    lines = [head, ["---"] * len(head)]
    for name, row in rows:
        line = [name, fmt_time(row["ours"]), fmt_memory(row["peak"], row["added"]),
                fmt_time(row.get("Pillow")), fmt_time(row.get("vips")),
                fmt_time(row.get("ImageMagick")),
                fmt_ratio(row["ours"], row.get("Pillow")),
                fmt_ratio(row["ours"], row.get("vips")),
                fmt_ratio(row["ours"], row.get("ImageMagick"))]
        if baseline:
            line += [fmt_time(row["baseline"]), fmt_memory(row["baseline peak"], None),
                     fmt_ratio(row["ours"], row["baseline"]), fmt_same(row)]
        lines.append(line)
    widths = [max(len(line[i]) for line in lines) for i in range(len(head))]
    out = []
    for line in lines:
        cells = [c.ljust(widths[i]) if i == 0 else c.rjust(widths[i]) for i, c in enumerate(line)]
        if line[0] == "---":
            cells = ["-" * widths[i] for i in range(len(head))]
        out.append("| " + " | ".join(cells) + " |")
    return "\n".join(out)


PREVIEW = ["preview/paint/6000x4000", "preview/paint/6000x4000/centre", "preview/paint/600x400"]


def preview(bindir, tmp, rounds, log):
    """Median paint times (s) of the preview pane by benchmark name, under a virtual display."""
    program = os.path.join(bindir, "bench_preview")
    if not os.path.exists(program):
        log("preview: bench_preview is not built yet, skipped")
        return None
    env = single_thread_env()
    env.update({"NO_AT_BRIDGE": "1", "GSETTINGS_BACKEND": "memory", "GDK_BACKEND": "x11"})
    times = {name: [] for name in PREVIEW}
    for r in range(rounds):
        runs = run_benchmark(program, "^preview/", os.path.join(tmp, "preview.json"), env,
                             ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24"])
        for name in PREVIEW:
            times[name].append(seconds(runs[name]))
        log("  preview round %d/%d" % (r + 1, rounds))
    return {name: median(values) for name, values in times.items()}


def machine_line():
    cpu = platform.processor() or "?"
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next(l.split(":", 1)[1].strip() for l in f if l.startswith("model name"))
    except (OSError, StopIteration):
        pass
    when = time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())
    return "%s, %d logical CPUs, %s" % (cpu, os.cpu_count() or 0, when)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", required=True, help="directory of the built benchmark programs")
    parser.add_argument("--rounds", type=int, default=5, help="rounds per workload (default 5)")
    parser.add_argument("--filter", default="", help="only workloads whose name matches this regex")
    parser.add_argument("--baseline", help="name of the baseline revision")
    parser.add_argument("--baseline-bin", help="directory of the baseline's benchmark programs")
    args = parser.parse_args()
    if bool(args.baseline) != bool(args.baseline_bin):
        parser.error("--baseline needs --baseline-bin (bench/compare gives both)")
    if args.rounds < 1:
        parser.error("--rounds must be at least 1")

    def log(text):
        print(text, file=sys.stderr, flush=True)

    rows = []
    with tempfile.TemporaryDirectory(prefix="skalvex-compare-") as tmp:
        runner = Runner(args.bin, tmp, args.baseline_bin)
        for w in WORKLOADS:
            if not re.search(args.filter, w.name):
                continue
            if not os.path.exists(os.path.join(args.bin, w.program)):
                log("%s: %s is not built yet, skipped" % (w.name, w.program))
                continue
            log(w.name)
            rows.append((w.name, measure(runner, w, args.rounds, log)))
        paint = None
        if re.search(args.filter, "preview/paint"):
            paint = preview(args.bin, tmp, args.rounds, log)

    print("Single thread, median of %d rounds; peers net of their no-op run; ratios are our time "
          "divided by the peer's." % args.rounds)
    print(machine_line())
    print()
    print(table(rows, args.baseline))
    checks = []
    for name, peer, limit in TARGETS:
        row = dict(rows).get(name)
        if row and row.get(peer) and row[peer] > 0:
            checks.append(("%s, ours/%s" % (name, peer), row["ours"] / row[peer], limit))
    if paint:
        small = paint["preview/paint/600x400"]
        print()
        print("Preview paint, pane 368x358: 600x400 image %.2f ms; 6000x4000 image %.2f ms at "
              "the top-left, %.2f ms scrolled to the centre" % (
                  small * 1e3, paint["preview/paint/6000x4000"] * 1e3,
                  paint["preview/paint/6000x4000/centre"] * 1e3))
        for where in ("", "/centre"):
            checks.append(("preview paint, 6000x4000%s / 600x400" % where,
                           paint["preview/paint/6000x4000" + where] / small, PREVIEW_TARGET))
    different = [name for name, row in rows if row.get("same") is False]
    if different:
        print()
        print("DIFFERENT PIXELS from %s: %s" % (args.baseline, ", ".join(different)))
    if checks:
        print()
        print("Targets:")
        for what, ratio, limit in checks:
            print("  %-8s %s: %.2f (at most %.2f)" % ("met" if ratio <= limit else "NOT MET",
                                                    what, ratio, limit))


if __name__ == "__main__":
    main()
