"""SciPy's zpk2sos as a peer of zq_zp2sos, for tests/matlab/test_zp2sos.m.

    python3 zpk2sos_peer.py IN OUT

IN holds designs one after the other, each as three lines: "z" and then the real and imaginary
parts of each zero; "p" and the same for the poles; "k" and the gain.  OUT gets, per design, a
line with the count of sections L and then L lines of six coefficients, from
scipy.signal.zpk2sos(z, p, k, pairing='nearest') (the gain in section 1), each as repr writes a
double, which reads back as the same double.
"""
import sys

import numpy as np
from scipy import signal


def values(line, tag):
    words = line.split()
    assert words[0] == tag, (tag, line)
    parts = [float(w) for w in words[1:]]
    return np.array(parts[0::2]) + 1j * np.array(parts[1::2])


def main(source, target):
    with open(source) as f:
        lines = [line for line in f.read().splitlines() if line.strip()]
    out = []
    for i in range(0, len(lines), 3):
        z = values(lines[i], "z")
        p = values(lines[i + 1], "p")
        k = float(lines[i + 2].split()[1])
        sos = signal.zpk2sos(z, p, k, pairing="nearest")
        out.append(str(len(sos)))
        out.extend(" ".join(repr(float(c)) for c in row) for row in sos)
    with open(target, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
