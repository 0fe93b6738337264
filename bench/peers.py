#!/usr/bin/python3
"""make bench-peers: every function timed inside GNU Octave, whole calls as a user makes them, on
both Octave builds (the .mex files through Octave's MEX layer and the native .oct files), beside
Octave's own built-ins doing the same work in the same Octave process, and SciPy/NumPy beside
them; the kernels' own time on the embedded host (the benchmark binary) as a fourth column.

Each time is the best of several timed calls (tic/toc in Octave, perf_counter in Python), each
call a statement as a user writes it, results assigned; the previous results are cleared before
each timed call, outside the timing.  In Octave the two builds and the built-ins take turns, round
after round, and each keeps its best.  Where the source tree has the thread layer (threads/),
each build runs once on one thread (ZQ_NUM_THREADS=1, set in the process between turns; the
functions read it at every call) and once with ZQ_NUM_THREADS unset, and the table shows both."""
import json
import os
import re
import subprocess
import sys
import tempfile

# Every case holds 2^23 elements of X (64 MiB), the 64 x 131072 of the smoothing targets, except
# the small broadcasts.
ELEMENTS = 1 << 23
ROUNDS = 2         # turns of the two builds and the built-ins in the Octave process
BEST_OF = 7        # timed calls per case and turn (or timed blocks of calls, for small cases)
BLOCK_ELEMENTS = 1 << 22   # a timed block of small calls holds at least this many elements

STATESPACE = [(1, 1), (8, 2), (64, 1), (64, 4), (512, 16)]   # (D, K)
SMOOTH = [1, 64, 1024]                                        # D
BCAST = [(op, kind, n) for op in ("plus", "times") for n in (4096, 256) for kind in ("row", "column", "scalar")]


def cases():
    """(name, D or rows, T or columns, detail) of the grid, in the order of the table."""
    out = []
    for d, k in STATESPACE:
        out.append(("statespace/D=%d/K=%d" % (d, k), d, ELEMENTS // d, k))
    for high in (False, True):
        for d in SMOOTH:
            out.append(("expsmooth_%s/D=%d" % ("high" if high else "low", d), d, ELEMENTS // d, None))
    for op, kind, n in BCAST:
        out.append(("bcast_%s/%s/%dx%d" % (op, kind, n, n), n, n, (op, kind)))
    return out


def calls_per_block(rows, cols):
    return max(1, BLOCK_ELEMENTS // (rows * cols))


def thread_settings():
    """The values of ZQ_NUM_THREADS to run with ("" for unset): both when the functions have
    threads, one thread only otherwise."""
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    return ["1", ""] if os.path.isdir(os.path.join(root, "threads")) else ["1"]


def thread_label(setting):
    return "one thread" if setting == "1" else "threads (ZQ_NUM_THREADS unset)"


# --- the kernels' own time: the benchmark binary, calls on the embedded host ---------------------

def bench_elements(name):
    """Elements of X in the benchmark binary's case of that name (bench/cases.cpp)."""
    m = re.match(r"(statespace|expsmooth_low|expsmooth_high)/D=(\d+)", name)
    if m:
        d = int(m.group(2))
        return d * int(-(-100e6 // (16 * d)))
    m = re.match(r"bcast_\w+/\w+/(\d+)x(\d+)", name)
    return int(m.group(1)) * int(m.group(2)) if m else None


def with_threads(setting):
    env = dict(os.environ)
    env.pop("ZQ_NUM_THREADS", None)
    if setting:
        env["ZQ_NUM_THREADS"] = setting
    return env


def kernels(bench, setting):
    """Seconds per element of X, per case, from the benchmark binary's JSON output: its one-thread
    cases (ours/1/...) for ZQ_NUM_THREADS=1, its warm ones (ours/warm/..., the threads each call
    chooses, blocks reused) otherwise."""
    mode = "1" if setting == "1" else "warm"
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([bench, "--no-sweep", "--benchmark_filter=^ours/%s/(statespace|expsmooth_|bcast_)" % mode,
                        "--benchmark_out=" + out.name, "--benchmark_out_format=json"],
                       check=True, stdout=subprocess.DEVNULL, env=with_threads(setting))
        report = json.load(open(out.name))
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    per_element = {}
    for b in report["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        name = re.sub(r"^ours/[^/]+/", "", b["run_name"])
        name = re.sub(r"/iterations:.*$", "", name)
        n = bench_elements(name)
        if not n:
            continue
        t = b["real_time"] * scale[b["time_unit"]] / n
        per_element[name] = min(t, per_element.get(name, t))   # the fastest of the repetitions
    return per_element


# --- Octave -------------------------------------------------------------------------------------

def octave_statements(name, rows, cols, detail):
    """(setup, ours, built-in, outputs to clear) for one case, in the MATLAB language."""
    if name.startswith("statespace"):
        k = detail
        setup = ("den = poly(0.5 * ones(1, %d)); num = [sum(den), zeros(1, %d)]; "
                 "[A, b, c, d] = zq_tf2ss(num, den); X = rand(%d, %d) * 2 - 1; Z = zeros(%d, %d);"
                 % (k, k, rows, cols, rows, k))
        return (setup, "[Y, Zf] = zq_statefilter_stream(A, b, c, d, X, Z);",
                "[Y, Zf] = filter(num, den, X, Z.', 2);", "Y Zf")
    if name.startswith("expsmooth"):
        high = "high" in name
        setup = "a = 0.99; X = rand(%d, %d) * 2 - 1; Z = rand(%d, 1);" % (rows, cols, rows)
        ours = "[Y, Sf] = zq_expsmooth_%s(a, X, Z);" % ("high" if high else "low")
        peer = "[S, Sf] = filter(1 - a, [1 -a], X, a * Z.', 2);" + (" Y = X - S;" if high else " Y = S;")
        return setup, ours, peer, "Y S Sf"
    op, kind = detail
    shape = {"row": "1, %d" % cols, "column": "%d, 1" % rows, "scalar": "1, 1"}[kind]
    setup = "X = rand(%d, %d); v = rand(%s);" % (rows, cols, shape)
    return (setup, "Y = zq_bcast_%s(X, v);" % op, "Y = X %s v;" % ("+" if op == "plus" else ".*"), "Y")


def octave_script(folders, settings):
    """The Octave program: each round, each build under each thread setting in turn, then the
    built-ins."""
    lines = ["more off; rand('seed', 1);",
             "names = {'zq_statefilter_stream', 'zq_expsmooth_low', 'zq_expsmooth_high', "
             "'zq_bcast_plus', 'zq_bcast_times'};",
             "folders = {%s};" % ", ".join("'%s'" % f for f in folders),
             "best = struct();"]

    def timed(key, statement, clear, n):
        # The best of BEST_OF timed calls (or blocks of n calls), kept over the rounds.
        lines.append("t = inf; for r = 1:%d, clear %s; tic; for i = 1:%d, %s end; t = min(t, toc / %d); end"
                     % (BEST_OF, clear, n, statement, n))
        lines.append("if ~isfield(best, '%s') || t < best.%s, best.%s = t; end" % (key, key, key))

    lines.append("for round = 1:%d" % ROUNDS)
    for b, folder in enumerate(folders):
        lines.append("  addpath(folders{%d}); clear(names{:});" % (b + 1))
        lines.append("  for k = 1:numel(names), w = which(names{k}); "
                     "if ~strncmp(w, [folders{%d} '/'], numel(folders{%d}) + 1), "
                     "error('%%s is %%s, not in %%s', names{k}, w, folders{%d}); end, end"
                     % (b + 1, b + 1, b + 1))
        for t, setting in enumerate(settings):
            lines.append("  setenv('ZQ_NUM_THREADS', '%s');" % setting if setting else "  unsetenv('ZQ_NUM_THREADS');")
            for i, (name, rows, cols, detail) in enumerate(cases()):
                setup, ours, _, clear = octave_statements(name, rows, cols, detail)
                lines.append("  " + setup)
                timed("c%d_b%d_t%d" % (i, b, t), ours, clear, calls_per_block(rows, cols))
        lines.append("  rmpath(folders{%d}); clear(names{:});" % (b + 1))
    lines.append("  addpath(folders{1});")   # zq_tf2ss for the built-ins' coefficients
    for i, (name, rows, cols, detail) in enumerate(cases()):
        setup, _, peer, clear = octave_statements(name, rows, cols, detail)
        lines.append("  " + setup)
        timed("c%d_peer" % i, peer, clear, calls_per_block(rows, cols))
    lines.append("  rmpath(folders{1});")
    lines.append("end")
    lines.append("keys = fieldnames(best); for k = 1:numel(keys), printf('%s %.9g\\n', keys{k}, best.(keys{k})); end")
    return "\n".join(lines) + "\n"


def octave(folders, settings):
    """{(case, (build index, thread setting) or 'peer'): seconds per call}."""
    with tempfile.NamedTemporaryFile("w", suffix=".m", delete=False) as f:
        f.write(octave_script(folders, settings))
        script = f.name
    try:
        out = run_peer(["octave-cli", "--norc", "--no-history", "--no-window-system", "--quiet",
                        "--eval", "source('%s');" % script], os.environ)
    finally:
        os.unlink(script)
    names = [c[0] for c in cases()]
    times = {}
    for key, t in out.items():
        m = re.match(r"c(\d+)_(b(\d+)_t(\d+)|peer)$", key)
        if m:
            who = (int(m.group(3)), settings[int(m.group(4))]) if m.group(3) else "peer"
            times[(names[int(m.group(1))], who)] = t
    return times


# --- SciPy and NumPy ----------------------------------------------------------------------------

NUMPY = r"""
import time
import numpy as np
from scipy.signal import lfilter
def best(f, n):
    t = float('inf')
    for _ in range(%(best_of)d):
        s = time.perf_counter()
        for _ in range(n):
            f()
        t = min(t, (time.perf_counter() - s) / n)
    return t
rng = np.random.default_rng(1)
for name, rows, cols, detail, n in %(cases)r:
    if name.startswith('statespace'):
        den = np.poly(0.5 * np.ones(detail)); num = np.r_[den.sum(), np.zeros(detail)]
        X = rng.uniform(-1, 1, (rows, cols)); Z = np.zeros((rows, detail))
        f = lambda: lfilter(num, den, X, axis=1, zi=Z)
    elif name.startswith('expsmooth'):
        X = rng.uniform(-1, 1, (rows, cols)); Z = rng.uniform(-1, 1, (rows, 1)); a = 0.99
        if 'high' in name:
            def f():
                S, Sf = lfilter([1 - a], [1, -a], X, axis=1, zi=a * Z)
                return X - S, Sf
        else:
            f = lambda: lfilter([1 - a], [1, -a], X, axis=1, zi=a * Z)
    else:
        op, kind = detail
        X = np.asfortranarray(rng.uniform(-1, 1, (rows, cols)))
        v = rng.uniform(-1, 1, {'row': (1, cols), 'column': (rows, 1), 'scalar': (1, 1)}[kind])
        f = (lambda: X + v) if op == 'plus' else (lambda: X * v)
    print('%%s %%.9g' %% (name, best(f, n)))
"""


def numpy():
    env = {k: v for k, v in os.environ.items() if k not in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE")}
    grid = [c + (calls_per_block(c[1], c[2]),) for c in cases()]
    return run_peer(["/usr/bin/python3", "-c", NUMPY % {"cases": grid, "best_of": BEST_OF}], env)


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
            try:
                times[parts[0]] = float(parts[1])
            except ValueError:
                pass
    return times


# --- the table ----------------------------------------------------------------------------------

def ms(t):
    return "%10.3f" % (t * 1e3) if t else "%10s" % "-"


def ratio(a, b):
    return "%8.2fx" % (a / b) if a and b else "%9s" % "-"


def table(setting, oct_times, np_times, own):
    print("\nWhole calls in GNU Octave, %s, this machine, one run: ms per call, and ratios of times"
          % thread_label(setting))
    print("%-28s %10s %10s %10s %10s %9s %9s %9s %10s %9s" %
          ("case", "MEX ms", "native ms", "built-in", "kernels", "blt/nat", "blt/MEX", "MEX/nat", "Py ms", "Py/nat"))
    for name, rows, cols, _ in cases():
        mex = oct_times.get((name, (0, setting)))
        nat = oct_times.get((name, (1, setting)))
        peer = oct_times.get((name, "peer"))
        kern = own[name] * rows * cols if name in own else None
        py = np_times.get(name)
        print("%-28s %s %s %s %s %s %s %s %s %s" %
              (name, ms(mex), ms(nat), ms(peer), ms(kern), ratio(peer, nat), ratio(peer, mex), ratio(mex, nat),
               ms(py), ratio(py, nat)))


def targets(setting, oct_times):
    threaded = setting != "1"
    print("\nTargets, %s: native over Octave's built-in" % thread_label(setting))
    for prefix, rows_wanted, goal in (("bcast_", 4096, 4.0 if threaded else 1.2),
                                      ("expsmooth_", 64, 10.0 if threaded else 5.0)):
        for name, rows, cols, _ in cases():
            if not name.startswith(prefix) or rows != rows_wanted:
                continue
            nat, peer = oct_times.get((name, (1, setting))), oct_times.get((name, "peer"))
            if nat and peer:
                print("  %-28s %7.2fx  (target %.1fx: %s)"
                      % (name, peer / nat, goal, "met" if peer / nat >= goal else "NOT met"))
    slower = []
    for name, _, _, _ in cases():
        mex, nat = oct_times.get((name, (0, setting))), oct_times.get((name, (1, setting)))
        if mex and nat and nat > mex:
            slower.append(name)
    print("  native never slower than MEX: %s" % ("met" if not slower else "NOT met: " + ", ".join(slower)))


# --- the shape sweep in Octave ------------------------------------------------------------------
#
# The filters over the channel counts users have, whole calls on the native build, X of
# SWEEP_ELEMENTS elements (D x SWEEP_ELEMENTS/D), one thread and the threads each call chooses
# taking turns call by call in one process; Octave's blocks are malloc's, 16 bytes past a line.
# Run under Octave's default allocator (every large output in fresh pages, the users' case) and
# under one that keeps freed blocks (mapped pages, the kernels alone).

SWEEP_ELEMENTS = 1 << 22
SWEEP_BEST_OF = 5
SWEEP_D = [1, 2, 3, 8, 16, 19, 24, 32, 48, 60, 64, 128, 256, 384, 1024]
SWEEP_K = [0, 1, 2, 4, 8, 16]           # 0: zq_expsmooth_low
SWEEP_QUICK_D = [8, 19, 64, 1024]
SWEEP_QUICK_K = [0, 2, 8]
KEEP_BLOCKS = "glibc.malloc.mmap_max=0:glibc.malloc.trim_threshold=4294967296"


def sweep_label(k):
    return "expsmooth_low" if k == 0 else "statespace K=%d" % k


def sweep_script(folder, shapes):
    lines = ["more off; rand('seed', 1); addpath('%s');" % folder]
    for i, (d, k) in enumerate(shapes):
        cols = SWEEP_ELEMENTS // d
        if k == 0:
            lines.append("a = 0.99; X = rand(%d, %d) * 2 - 1; Z = rand(%d, 1);" % (d, cols, d))
            call, clear = "[Y, Sf] = zq_expsmooth_low(a, X, Z);", "Y Sf"
        else:
            lines.append("den = poly(0.5 * ones(1, %d)); num = [sum(den), zeros(1, %d)]; "
                         "[A, b, c, d] = zq_tf2ss(num, den); X = rand(%d, %d) * 2 - 1; Z = zeros(%d, %d);"
                         % (k, k, d, cols, d, k))
            call, clear = "[Y, Zf] = zq_statefilter_stream(A, b, c, d, X, Z);", "Y Zf"
        lines.append("t1 = inf; tn = inf; for r = 0:%d, "
                     "setenv('ZQ_NUM_THREADS', '1'); clear %s; tic; %s t = toc; if r > 0, t1 = min(t1, t); end, "
                     "unsetenv('ZQ_NUM_THREADS'); clear %s; tic; %s t = toc; if r > 0, tn = min(tn, t); end, end"
                     % (SWEEP_BEST_OF, clear, call, clear, call))
        lines.append("printf('s%d %%.9g %%.9g\\n', t1, tn); clear X Z;" % i)
    return "\n".join(lines) + "\n"


def octave_sweep(folder, shapes, keep_blocks):
    env = dict(os.environ)
    env.pop("ZQ_NUM_THREADS", None)
    if keep_blocks:
        env["GLIBC_TUNABLES"] = KEEP_BLOCKS
    with tempfile.NamedTemporaryFile("w", suffix=".m", delete=False) as f:
        f.write(sweep_script(folder, shapes))
        script = f.name
    try:
        out = subprocess.run(["octave-cli", "--norc", "--no-history", "--no-window-system", "--quiet",
                              "--eval", "source('%s');" % script], env=env, check=True, capture_output=True,
                             text=True).stdout
    finally:
        os.unlink(script)
    times = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[0].startswith("s"):
            times[shapes[int(parts[0][1:])]] = (float(parts[1]), float(parts[2]))
    return times


def sweep(folder, quick):
    ds, ks = (SWEEP_QUICK_D, SWEEP_QUICK_K) if quick else (SWEEP_D, SWEEP_K)
    shapes = [(d, k) for k in ks for d in ds]
    runs = [("default allocator", octave_sweep(folder, shapes, False)),
            ("blocks kept (GLIBC_TUNABLES=%s)" % KEEP_BLOCKS, octave_sweep(folder, shapes, True))]
    print("\nShape sweep in GNU Octave, native build, X of 2^22 elements (D x 2^22/D), best of %d, one thread"
          " and threads taking turns; ns per element" % SWEEP_BEST_OF)
    print("%-16s %5s | %9s %9s %6s | %9s %9s %6s" % ("function", "D", "1 thread", "threads", "ratio",
                                                     "1 thr kept", "thr kept", "ratio"))
    for d, k in shapes:
        cells = []
        for _, times in runs:
            t = times.get((d, k))
            if t:
                n = (SWEEP_ELEMENTS // d) * d
                cells.append("%9.4f %9.4f %6.2f" % (t[0] * 1e9 / n, t[1] * 1e9 / n, t[1] / t[0]))
            else:
                cells.append("%9s %9s %6s" % ("-", "-", "-"))
        print("%-16s %5d | %s | %s" % (sweep_label(k), d, cells[0], cells[1]))
    print("(ratio: threads over one thread; kept: Octave's allocator keeping freed blocks)")
    print("Shapes where threads lose (ratio above 1.05):")
    losses = 0
    for what, times in runs:
        for d, k in shapes:
            t = times.get((d, k))
            if t and t[1] > 1.05 * t[0]:
                n = (SWEEP_ELEMENTS // d) * d
                print("  LOSS %-16s D=%d, %s: threads %.4f ns/el, one thread %.4f (x%.2f)"
                      % (sweep_label(k), d, what, t[1] * 1e9 / n, t[0] * 1e9 / n, t[1] / t[0]))
                losses += 1
    if losses == 0:
        print("  none")


def main():
    # --sweep-only: the shape sweep alone; --sweep-quick: a subset of it; --no-sweep: without it.
    flags = [a for a in sys.argv[1:] if a.startswith("--")]
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    bench = args[0] if len(args) > 0 else "./build/bench/bench/zq_bench"
    mex_dir = os.path.abspath(args[1] if len(args) > 1 else "./build/bench/octave")
    oct_dir = os.path.abspath(args[2] if len(args) > 2 else "./build/bench/octave-native")
    if "--sweep-only" in flags:
        sweep(oct_dir, "--sweep-quick" in flags)
        return
    settings = thread_settings()
    own = {setting: kernels(bench, setting) for setting in settings}
    oct_times = octave([mex_dir, oct_dir], settings)
    np_times = numpy()
    for setting in settings:
        table(setting, oct_times, np_times, own[setting])
    print("(MEX: the .mex files through Octave's MEX layer; native: the .oct files; built-in: Octave's"
          " filter(num, den, X, Z.', 2), filter(1-a, [1 -a], X, a*Z.', 2) (X minus it for high), X + v, X .* v;"
          " kernels: the kernels' own time, whole calls on the embedded host (zq_bench), per element, times"
          " the elements of the case; Py: SciPy's lfilter along axis 1 with zi, NumPy's X + v, X * v."
          " Octave best of %d over %d rounds, Python best of %d; the built-ins and Python on one table"
          " are the same figures.)" % (BEST_OF, ROUNDS, BEST_OF))
    for setting in settings:
        targets(setting, oct_times)
    if "--no-sweep" not in flags and len(settings) > 1:
        sweep(oct_dir, "--sweep-quick" in flags)


if __name__ == "__main__":
    main()
