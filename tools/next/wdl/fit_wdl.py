#!/usr/bin/python3
"""Fits tarnwick-next's win/draw/loss model to self-play data: game files (next_datagen's
default, tools/next/data/game_format.h) and old shards (tools/next/data/shard.h).

The model (src/next/eval/wdl.cpp): with the score s in centipawns from the side to move's view
and the material m on the board (pawn 1, knight and bishop 3, rook 5, queen 9, both sides,
clamped to [MATERIAL_MIN, 78]) as x = m / 78,

    P(win)  = sigmoid(( s - a(x)) / b(x))
    P(loss) = sigmoid((-s - a(x)) / b(x))
    P(draw) = 1 - P(win) - P(loss)

where a (the score at which a win becomes as likely as not) and b (the spread) are cubic
polynomials in x. The fit maximises the likelihood of the games' results over the positions,
and prints the coefficients as the C++ block of wdl.cpp (--write replaces that block).

    /usr/bin/python3 tools/next/wdl/fit_wdl.py FILE_OR_DIR [...] [--max-positions N]
        [--seed S] [--write src/next/eval/wdl.cpp] [--loader PATH|none] [--keep-checks] [--keep-noisy]

Game files are read by the trainer's C++ loader (libnext_loader.so), which replays them into
positions; like the shards, which hold quiet positions only, it leaves out positions with the side
to move in check and those whose move was a capture or promotion unless told to keep them.
Without the loader (--loader none, or none built) shards alone are read, here in Python.
"""
import argparse
import glob
import os
import re
import sys

import numpy as np
import torch

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "trainer"))
import batches  # noqa: E402

HEADER = b"TWNKDATA" + (1).to_bytes(4, "little") + (32).to_bytes(4, "little")
RECORD = np.dtype([
    ("occupancy", "<u8"), ("pieces", "u1", 16), ("score", "<i2"), ("stm", "u1"),
    ("result", "u1"), ("castling", "u1"), ("ep", "u1"), ("halfmove", "u1"), ("ply", "u1"),
])
assert RECORD.itemsize == 32
PIECE_VALUE = np.array([1, 3, 3, 5, 9, 0] * 2 + [0] * 4, dtype=np.int32)
MATERIAL_MAX = 78
MATERIAL_MIN = 10
SCORE_CLAMP = 4000  # beyond this a result is as good as certain; keeps the fit on the middle


def data_paths(arguments):
    paths = []
    for item in arguments:
        if os.path.isdir(item):
            paths.extend(sorted(glob.glob(os.path.join(item, "*.bin")) + glob.glob(os.path.join(item, "*.twg"))))
        else:
            paths.append(item)
    return paths


def read_shard(path):
    with open(path, "rb") as f:
        header = f.read(16)
        if header != HEADER:
            raise ValueError(f"{path}: not a shard of version 1")
        body = f.read()
    if len(body) % 32:
        raise ValueError(f"{path}: ends inside a record")
    return np.frombuffer(body, dtype=RECORD)


def material(records):
    """Material of each record: the piece codes are the first popcount(occupancy) nibbles."""
    occupancy = records["occupancy"]
    count = np.zeros(len(records), dtype=np.int32)
    for shift in range(64):
        count += ((occupancy >> np.uint64(shift)) & np.uint64(1)).astype(np.int32)
    nibbles = np.empty((len(records), 32), dtype=np.uint8)
    nibbles[:, 0::2] = records["pieces"] & 15
    nibbles[:, 1::2] = records["pieces"] >> 4
    values = PIECE_VALUE[nibbles]
    values[np.arange(32)[None, :] >= count[:, None]] = 0
    return values.sum(axis=1)


def read_with_loader(paths, library, keep_checks, keep_noisy):
    """Every position the loader hands out of the files, as shard records."""
    parts = []
    with batches.Loader(paths, library=library, threads=2, batch=65536, shuffle_files=False,
                        skip_in_check=not keep_checks, skip_noisy=not keep_noisy, min_ply=0, score_limit=0,
                        records=True) as loader:
        for b in loader.passes():
            parts.append(np.frombuffer(b.records.copy().tobytes(), dtype=RECORD))
        stats = loader.last_stats
    if stats["filesRefused"]:
        print(f"fit_wdl: {stats['filesRefused']} damaged files skipped", file=sys.stderr)
    return np.concatenate(parts) if parts else np.zeros(0, dtype=RECORD)


def read_records(paths, library, keep_checks=False, keep_noisy=False):
    if library is not None:
        return read_with_loader(paths, library, keep_checks, keep_noisy)
    games = [p for p in paths if not p.endswith(".bin")]
    if games:
        sys.exit(f"fit_wdl: {games[0]}: game files need the loader (build build/x64's next_loader)")
    return np.concatenate([read_shard(p) for p in paths])


def fit(records):
    """The model's coefficients (a, b) and mean negative log-likelihood on the records."""
    score = np.clip(records["score"].astype(np.float64), -SCORE_CLAMP, SCORE_CLAMP)
    # The result from the side to move's view: 0 loss, 1 draw, 2 win.
    outcome = np.where(records["stm"] == 0, records["result"], 2 - records["result"]).astype(np.int64)
    x = np.clip(material(records), MATERIAL_MIN, MATERIAL_MAX) / MATERIAL_MAX

    s = torch.tensor(score)
    xt = torch.tensor(x)
    y = torch.tensor(outcome)
    powers = torch.stack([xt ** k for k in range(4)], dim=1)
    # Start from a flat model: a win is as likely as not at +150 cp, spread 100 cp.
    coeff_a = torch.tensor([150.0, 0, 0, 0], dtype=torch.float64, requires_grad=True)
    coeff_b = torch.tensor([100.0, 0, 0, 0], dtype=torch.float64, requires_grad=True)
    optimizer = torch.optim.LBFGS([coeff_a, coeff_b], lr=1, max_iter=500, tolerance_grad=1e-9,
                                  tolerance_change=1e-12, history_size=50, line_search_fn="strong_wolfe")

    def loss_of():
        a = powers @ coeff_a
        b = torch.nn.functional.softplus(powers @ coeff_b - 1) + 1  # at least 1 cp
        log_win = torch.nn.functional.logsigmoid((s - a) / b)
        log_loss = torch.nn.functional.logsigmoid((-s - a) / b)
        p_draw = (1 - torch.exp(log_win) - torch.exp(log_loss)).clamp_min(1e-12)
        log_p = torch.stack([log_loss, torch.log(p_draw), log_win], dim=1)
        return -log_p.gather(1, y[:, None]).mean()

    def closure():
        optimizer.zero_grad()
        value = loss_of()
        value.backward()
        return value

    for _ in range(4):
        optimizer.step(closure)
    return coeff_a.detach().numpy(), coeff_b.detach().numpy(), float(loss_of()), np.bincount(outcome, minlength=3)


def centre_and_spread(a_values, b_values, material_count):
    """a and b at this much material, as the C++ module computes them."""
    x = np.clip(material_count, MATERIAL_MIN, MATERIAL_MAX) / MATERIAL_MAX
    return np.polyval(a_values[::-1], x), np.log1p(np.exp(np.polyval(b_values[::-1], x) - 1)) + 1


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("data", nargs="+", help="game files, shards, or folders of them")
    parser.add_argument("--max-positions", type=int, default=4_000_000,
                        help="a uniform sample of at most this many positions (default 4000000)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the sample (default 1)")
    parser.add_argument("--write", help="wdl.cpp whose fitted block is replaced")
    parser.add_argument("--loader", help="libnext_loader.so (default: $NEXT_LOADER or build/x64's); none: shards alone")
    parser.add_argument("--keep-checks", action="store_true", help="keep positions with the side to move in check")
    parser.add_argument("--keep-noisy", action="store_true", help="keep positions whose move was a capture or promotion")
    args = parser.parse_args(argv)

    paths = data_paths(args.data)
    if not paths:
        sys.exit("fit_wdl: no data files")
    library = None if args.loader == "none" else batches.find_library(args.loader)
    if args.loader not in (None, "none") and library is None:
        sys.exit(f"fit_wdl: no loader at {args.loader}")
    records = read_records(paths, library, args.keep_checks, args.keep_noisy)
    total = len(records)
    rng = np.random.default_rng(args.seed)
    if total > args.max_positions:
        records = records[np.sort(rng.choice(total, args.max_positions, replace=False))]
    if len(records) < 1000:
        sys.exit(f"fit_wdl: only {len(records)} positions")

    a_values, b_values, nll, counts = fit(records)

    print(f"fit_wdl: {len(records)} of {total} positions from {len(paths)} files; "
          f"losses {counts[0]}, draws {counts[1]}, wins {counts[2]} (side to move); "
          f"mean negative log-likelihood {nll:.5f}", file=sys.stderr)
    for m in np.linspace(MATERIAL_MIN, MATERIAL_MAX, 9):
        a, b = centre_and_spread(a_values, b_values, m)
        print(f"fit_wdl: material {m:5.1f}: a {a:7.1f} b {b:6.1f}", file=sys.stderr)

    def cpp(values):
        return ", ".join(f"{v:.6g}" for v in values)

    block = (f"// BEGIN FITTED (tools/next/wdl/fit_wdl.py: {len(records)} of {total} positions, "
             f"{len(paths)} files, sample seed {args.seed}; mean negative log-likelihood {nll:.5f})\n"
             f"constexpr double CENTRE[4] = {{{cpp(a_values)}}};\n"
             f"constexpr double SPREAD[4] = {{{cpp(b_values)}}};\n"
             f"// END FITTED")
    print(block)
    if args.write:
        with open(args.write) as f:
            source = f.read()
        pattern = re.compile(r"// BEGIN FITTED.*?// END FITTED", re.S)
        if not pattern.search(source):
            sys.exit(f"fit_wdl: no fitted block in {args.write}")
        with open(args.write, "w") as f:
            f.write(pattern.sub(lambda _: block, source, count=1))
        print(f"fit_wdl: wrote {args.write}", file=sys.stderr)
    return a_values, b_values, nll


if __name__ == "__main__":
    main()
