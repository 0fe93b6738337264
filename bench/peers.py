#!/usr/bin/python3
"""make bench-peers: the smoothing and broadcast cases of the benchmarks beside the same work done
by GNU Octave (filter along dimension 2, implicit expansion) and by SciPy/NumPy (lfilter along
axis 1, broadcasting), all on this machine in one run; prints peer time over ours."""
import json
import os
import re
import subprocess
import sys
import tempfile

MIN_BYTES = 100e6


def cols_for(d):
    return int(-(-MIN_BYTES // (16 * d)))


SMOOTH = [(d, cols_for(d)) for d in (1, 64, 1024)]
BCAST = [(op, kind, n) for op in ("plus", "times") for n in (4096, 256) for kind in ("row", "column", "scalar")]


def case_names():
    names = ["expsmooth_low/D=%d" % d for d, _ in SMOOTH]
    names += ["bcast_%s/%s/%dx%d" % (op, kind, n, n) for op, kind, n in BCAST]
    return names


def ours(bench):
    """Our times, in seconds per call, from the benchmark binary's JSON output."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([bench, "--benchmark_filter=^ours/(expsmooth_low/D=|bcast_)",
                        "--benchmark_out=" + out.name, "--benchmark_out_format=json"],
                       check=True, stdout=subprocess.DEVNULL)
        report = json.load(open(out.name))
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    times = {}
    for b in report["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        name = re.sub(r"^ours/", "", b["run_name"])
        name = re.sub(r"/iterations:.*$", "", name)
        t = b["real_time"] * scale[b["time_unit"]]
        times[name] = min(t, times.get(name, t))  # the fastest of the repetitions
    return times


def repeats(elements):
    return max(3, int(MIN_BYTES // (16 * elements)))


def octave():
    lines = ["more off; rand('seed', 1);",
             "function t = best(f, n)\n  t = inf;\n  for r = 1:3\n    tic; for i = 1:n, f(); end; "
             "t = min(t, toc / n);\n  end\nend"]
    for d, t in SMOOTH:
        # The state as a row, one value per channel: filter's initial conditions along dimension 2
        # are 1 x D for a first-order filter.
        lines.append("X = rand(%d, %d) * 2 - 1; Z = rand(1, %d); a = 0.9;" % (d, t, d))
        lines.append("printf('expsmooth_low/D=%d %%.9g\\n', best(@() filter(1 - a, [1 -a], X, a * Z, 2), %d));"
                     % (d, repeats(d * t)))
    for op, kind, n in BCAST:
        shape = {"row": "1, %d" % n, "column": "%d, 1" % n, "scalar": "1, 1"}[kind]
        expr = "X + v" if op == "plus" else "X .* v"
        lines.append("X = rand(%d, %d); v = rand(%s);" % (n, n, shape))
        lines.append("printf('bcast_%s/%s/%dx%d %%.9g\\n', best(@() %s, %d));"
                     % (op, kind, n, n, expr, repeats(n * n)))
    return run_peer(["octave-cli", "--no-gui", "--quiet", "--eval", "\n".join(lines)], os.environ)


NUMPY = r"""
import sys, time
import numpy as np
from scipy.signal import lfilter
MIN_BYTES = 100e6
def best(f, n):
    t = float('inf')
    for _ in range(3):
        s = time.perf_counter()
        for _ in range(n):
            f()
        t = min(t, (time.perf_counter() - s) / n)
    return t
def repeats(elements):
    return max(3, int(MIN_BYTES // (16 * elements)))
rng = np.random.default_rng(1)
for d, t in %(smooth)r:
    X = rng.uniform(-1, 1, (d, t)); Z = rng.uniform(-1, 1, (d, 1)); a = 0.9
    print('expsmooth_low/D=%%d %%.9g' %% (d, best(lambda: lfilter([1 - a], [1, -a], X, axis=1, zi=a * Z), repeats(d * t))))
for op, kind, n in %(bcast)r:
    X = np.asfortranarray(rng.uniform(-1, 1, (n, n)))
    v = rng.uniform(-1, 1, {'row': (1, n), 'column': (n, 1), 'scalar': (1, 1)}[kind])
    f = (lambda: X + v) if op == 'plus' else (lambda: X * v)
    print('bcast_%%s/%%s/%%dx%%d %%.9g' %% (op, kind, n, n, best(f, repeats(n * n))))
"""


def numpy():
    env = {k: v for k, v in os.environ.items() if k not in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE")}
    return run_peer(["/usr/bin/python3", "-c", NUMPY % {"smooth": SMOOTH, "bcast": BCAST}], env)


def run_peer(command, env):
    try:
        out = subprocess.run(command, env=env, check=True, capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError) as e:
        print("peer failed: %s: %s" % (command[0], getattr(e, "stderr", e)), file=sys.stderr)
        return {}
    times = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 2:
            times[parts[0]] = float(parts[1])
    return times


def main():
    bench = sys.argv[1] if len(sys.argv) > 1 else "./build/bench/bench/zq_bench"
    # Ours before and after the peers, the faster of the two: the machine is shared.
    mine = ours(bench)
    oct_times = octave()
    np_times = numpy()
    for name, t in ours(bench).items():
        mine[name] = min(t, mine.get(name, t))
    print("\nPeers on the same shapes, this machine, one run: time per call, and peer time over ours")
    print("%-28s %11s %11s %9s %16s %9s" % ("case", "ours ms", "Octave ms", "Oct/ours", "SciPy/NumPy ms", "Py/ours"))
    for name in case_names():
        o = mine.get(name)
        if o is None:
            continue
        def cell(t):
            return ("%11.3f" % (t * 1e3), "%8.2fx" % (t / o)) if t else ("%11s" % "-", "%9s" % "-")
        oc, ocr = cell(oct_times.get(name))
        nc, ncr = cell(np_times.get(name))
        print("%-28s %11.3f %s %s %16s %s" % (name, o * 1e3, oc, ocr, nc.strip().rjust(16), ncr))
    print("(Octave: filter(1-a, [1 -a], X, a*Z, 2) and X + v / X .* v; SciPy: lfilter([1-a], [1, -a], X, axis=1,"
          " zi=a*Z); NumPy: X + v / X * v, each making a new array)")


if __name__ == "__main__":
    main()
