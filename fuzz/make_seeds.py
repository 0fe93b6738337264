#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets: one input per accepted shape class and one per
refusal message of each family, in the byte layout that fuzz_<family>.cpp decodes.

    python3 fuzz/make_seeds.py        (rewrites fuzz/corpus/<family>/)
"""
import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))

# Kind bytes of decode_input (sel % 32).
DOUBLE, SINGLE, INT32, LOGICAL, CHAR, COMPLEX, SPARSE, SPARSE_LOGICAL, HUGE = 0, 21, 22, 23, 24, 25, 26, 27, 28
ROW_MORE, COL_MORE = 29, 30
# Value bytes: indexes into the table of special values, or 144 + 8 v for a small exact v.
ZERO, NEG_ZERO, ONE, NEG_ONE, HALF = 0, 1, 2, 3, 4
DENORM, NEG_DENORM, INF, NEG_INF, NAN, NEG_NAN, SNAN = 16, 17, 20, 21, 22, 23, 24
MAX = 12


def v(x):
    return 144 + int(x * 8)


def values(n, start=0):
    """n values, mostly ordinary numbers with a special value every fourth."""
    plain = [v(1.5), v(-2), v(0.25), v(3), v(-0.75), v(2.5), v(-1.25), v(5), v(0.125), v(-3.5), v(7)]
    special = [NEG_ZERO, DENORM, NAN, INF, ZERO, NEG_INF, MAX, SNAN, NEG_DENORM, NEG_NAN]
    out = []
    for i in range(start, start + n):
        out.append(special[(i // 4) % len(special)] if i % 4 == 3 else plain[i % len(plain)])
    return out


def inp(rows, cols, kind=DOUBLE, start=0, huge=0, vals=None):
    """Bytes of decode_input for a canonical rows x cols input."""
    if vals is not None:
        return [kind] + vals
    if kind == HUGE:
        return [HUGE, huge] + values(16, start)
    if kind in (SPARSE, SPARSE_LOGICAL):
        return [kind, 1] + [7] * 8
    if kind == ROW_MORE:
        rows += 1
    if kind == COL_MORE:
        cols += 1
    n = rows * cols
    if kind in (DOUBLE, ROW_MORE, COL_MORE):
        return [kind] + values(n, start)
    if kind == COMPLEX:
        return [kind] + values(2 * n, start)
    width = {SINGLE: 4, INT32: 4, LOGICAL: 1, CHAR: 2}[kind]
    return [kind] + ([0x41, 0x42, 0x43, 0x44] * n * width)[:n * width]


# The first byte of every seed is the host byte of decode_host: bit 0 set for non-null 0-byte
# blocks, 6 or 7 for the ordinary host (passed as zero_null below).


def counts(nrhs=None, nlhs=None):
    i = 1 if nrhs is None else (nrhs << 3)
    o = 1 if nlhs is None else (nlhs << 3)
    return [i, o]


def statespace(name, K, D, T, kinds=None, gains=(0, 0), direct=3, nrhs=None, nlhs=None, zero_null=0, huge=0,
               z_vals=None):
    kinds = kinds or {}
    k = lambda pos: kinds.get(pos, DOUBLE)
    gain_shape = {0: (1, K), 1: (K, 1), 2: (K + 1, 2), 3: (1, max(K - 1, 0)), 4: (3, 3)}
    direct_shape = {0: (0, 0), 1: (1, 3), 2: (2, 2), 3: (1, 1)}
    b = [zero_null] + counts(nrhs, nlhs) + [K, D, T]
    b += inp(K, K, k(0), 1, huge)
    for pos, g in zip((1, 2), gains):
        b += [g] + inp(*gain_shape[g], k(pos), 2 + pos, huge)
    b += [direct] + inp(*direct_shape[direct], k(3), 5, huge)
    b += inp(D, T, k(4), 6, huge)
    b += inp(D, K, k(5), 7, huge, z_vals)
    return name, bytes(b)


def expsmooth(name, D, T, a_shape=3, z_shape=4, kinds=None, nrhs=None, nlhs=None, zero_null=0, huge=0,
              z_vals=None):
    kinds = kinds or {}
    k = lambda pos: kinds.get(pos, DOUBLE)
    a_shapes = {0: (0, 0), 1: (1, 3), 2: (2, 2), 3: (1, 1)}
    z_shapes = {0: (1, D), 1: (D, 2), 2: (0, 0), 3: (D, 0), 4: (D, 1)}
    b = [zero_null] + counts(nrhs, nlhs) + [D, T]
    b += [a_shape] + inp(*a_shapes[a_shape], k(0), 3, huge)
    b += inp(D, T, k(1), 0, huge)
    b += [z_shape] + inp(*z_shapes[z_shape], k(2), 5, huge, z_vals)
    return name, bytes(b)


def bcast(name, M, N, operand, kinds=None, nrhs=None, nlhs=None, zero_null=0, huge=0):
    kinds = kinds or {}
    k = lambda pos: kinds.get(pos, DOUBLE)
    shapes = {0: (1, N), 2: (M, 1), 4: (1, 1), 6: (N, 1), 7: (1, M), 8: (M, N), 9: (0, 0), 10: (1, 0), 11: (0, 1)}
    b = [zero_null] + counts(nrhs, nlhs) + [M, N]
    b += inp(M, N, k(0), 0, huge)
    b += [operand] + inp(*shapes[operand], k(1), 4, huge)
    return name, bytes(b)


SEEDS = {
    "statespace": [
        statespace("ok_general", 2, 3, 4),
        statespace("ok_general_ordinary_host", 2, 3, 4, zero_null=6),
        statespace("ok_order_one", 1, 1, 3),
        statespace("ok_order_zero", 0, 3, 2),
        statespace("ok_no_channels", 2, 0, 3),
        statespace("ok_no_samples", 3, 2, 0, z_vals=[NEG_ZERO, SNAN, NEG_NAN, DENORM, v(1.5), NEG_INF]),
        statespace("ok_gains_as_columns", 2, 2, 2, gains=(1, 1), zero_null=1),
        statespace("ok_gains_as_matrices", 2, 2, 2, gains=(2, 4), direct=2),
        statespace("ok_huge_gain", 2, 2, 2, kinds={1: HUGE}, huge=0),
        statespace("msg_input_count", 2, 2, 2, nrhs=5),
        statespace("msg_output_count", 2, 2, 2, nlhs=1),
        statespace("msg_transition_class", 2, 2, 2, kinds={0: SINGLE}),
        statespace("msg_input_gain_class", 2, 2, 2, kinds={1: COMPLEX}),
        statespace("msg_output_gain_class", 2, 2, 2, kinds={2: SPARSE}),
        statespace("msg_direct_gain_class", 2, 2, 2, kinds={3: INT32}),
        statespace("msg_x_class", 2, 2, 2, kinds={4: LOGICAL}),
        statespace("msg_z_class", 2, 2, 2, kinds={5: CHAR}),
        statespace("msg_transition_too_large", 2, 2, 2, kinds={0: HUGE}, huge=0),
        statespace("msg_x_too_large", 2, 2, 2, kinds={4: HUGE}, huge=1),
        statespace("msg_z_too_large", 2, 2, 2, kinds={5: HUGE}, huge=6),
        statespace("msg_transition_not_square", 2, 2, 2, kinds={0: ROW_MORE}),
        statespace("msg_z_rows", 2, 2, 2, kinds={5: ROW_MORE}),
        statespace("msg_z_cols", 2, 2, 2, kinds={5: COL_MORE}),
        statespace("msg_input_gain_short", 3, 2, 2, gains=(3, 0)),
        statespace("msg_output_gain_short", 3, 2, 2, gains=(0, 3)),
        statespace("msg_direct_gain_empty", 2, 2, 2, direct=0),
    ],
    "expsmooth": [
        expsmooth("ok_general", 3, 4),
        expsmooth("ok_general_ordinary_host", 3, 4, zero_null=7),
        expsmooth("ok_one_channel", 1, 5),
        expsmooth("ok_no_channels", 0, 3, zero_null=1),
        expsmooth("ok_no_samples", 3, 0, z_vals=[NEG_ZERO, SNAN, NEG_NAN]),
        expsmooth("ok_coefficient_matrix", 2, 2, a_shape=2),
        expsmooth("ok_coefficient_empty", 2, 2, a_shape=0),
        expsmooth("ok_coefficient_int32", 2, 2, kinds={0: INT32}),
        expsmooth("ok_coefficient_huge", 2, 2, kinds={0: HUGE}, huge=1),
        expsmooth("msg_input_count", 2, 2, nrhs=4),
        expsmooth("msg_output_count", 2, 2, nlhs=0),
        expsmooth("msg_x_class", 2, 2, kinds={1: SINGLE}),
        expsmooth("msg_z_class", 2, 2, kinds={2: COMPLEX}),
        expsmooth("msg_x_too_large", 2, 2, kinds={1: HUGE}, huge=0),
        expsmooth("msg_z_too_large", 2, 2, kinds={2: HUGE}, huge=2),
        expsmooth("msg_z_rows", 3, 2, z_shape=0),
        expsmooth("msg_z_cols", 3, 2, z_shape=1),
        expsmooth("msg_z_cols_no_channels", 0, 2, z_shape=2),
    ],
    "bcast": [
        bcast("ok_row", 3, 4, 0),
        bcast("ok_row_ordinary_host", 3, 4, 0, zero_null=6),
        bcast("ok_column", 3, 4, 2),
        bcast("ok_scalar", 3, 4, 4),
        bcast("ok_scalar_single_column", 5, 1, 4),
        bcast("ok_scalar_single_row", 1, 5, 4),
        bcast("ok_square_both_ways", 4, 4, 6),
        ("ok_same_array_twice", bcast("", 1, 4, 0)[1] + bytes([7, 1, 0])),
        bcast("ok_empty_rows", 0, 3, 0, zero_null=1),
        bcast("ok_empty_columns", 3, 0, 2),
        bcast("ok_row_of_none", 3, 0, 10),
        bcast("msg_input_count", 3, 4, 0, nrhs=3),
        bcast("msg_output_count", 3, 4, 0, nlhs=2),
        bcast("msg_x_class", 3, 4, 0, kinds={0: SPARSE_LOGICAL}),
        bcast("msg_v_class", 3, 4, 0, kinds={1: CHAR}),
        bcast("msg_x_too_large", 3, 4, 0, kinds={0: HUGE}, huge=5),
        bcast("msg_v_too_large", 3, 4, 0, kinds={1: HUGE}, huge=2),
        bcast("msg_shape_matrix", 3, 4, 8),
        bcast("msg_shape_transposed", 3, 4, 6),
        bcast("msg_shape_empty", 3, 4, 9),
    ],
}

if __name__ == "__main__":
    for family, seeds in SEEDS.items():
        folder = os.path.join(HERE, "corpus", family)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for name, data in seeds:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
