#!/usr/bin/python3
"""Times the training step and where its time goes, per batch: waiting for the loader, the first
layer forward, the rest of the forward pass (with the loss), the rest of the backward pass, the
first layer backward, the optimiser (with the clipping). With --first-layer whole the net is one
kernel each way: its forward is counted as the first layer's and its backward likewise.

  taskset -c 13-14 /usr/bin/python3 tools/next/trainer/bench_step.py DATA ... --threads 2 --steps 40
"""
import argparse
import os
import sys
import time

import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import batches  # noqa: E402
import kernels as kernels_module  # noqa: E402
import train  # noqa: E402

PARTS = ["loader", "ft forward", "rest forward", "rest backward", "ft backward", "optimiser"]


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("data", nargs="+")
    ap.add_argument("--hidden", type=int, default=128)
    ap.add_argument("--king-buckets", type=int, default=0, choices=[0, 4, 8])
    ap.add_argument("--batch", type=int, default=16384)
    ap.add_argument("--steps", type=int, default=40, help="timed steps, after --warm-up")
    ap.add_argument("--warm-up", type=int, default=5)
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--loader-threads", type=int, default=1)
    ap.add_argument("--first-layer", default="whole", choices=train.FIRST_LAYERS)
    ap.add_argument("--loader", default=None)
    args = ap.parse_args(argv)

    torch.set_num_threads(args.threads)
    library = batches.find_library(args.loader)
    if library is None:
        sys.exit("no loader library")
    paths = train.data_paths(args.data)
    how = args.first_layer
    kernels = kernels_module.Kernels(library, args.threads)
    net = train.Net(args.hidden, args.king_buckets)
    opt = torch.optim.AdamW(net.parameters(), lr=1e-3)
    totals = dict.fromkeys(PARTS, 0.0)
    positions = 0
    loader = batches.Loader(paths, library=library, threads=args.loader_threads, batch=args.batch,
                            shuffle_buffer=1 << 18, king_buckets=args.king_buckets, transpose=how == "sparse")
    step = 0
    start = None
    while step < args.warm_up + args.steps:
        t = time.perf_counter()
        for b in loader.passes():
            t0 = time.perf_counter()
            if step == args.warm_up:
                totals = dict.fromkeys(PARTS, 0.0)
                positions, start = 0, t
            us, them, offsets, bucket, score, result, _ = train.tensors(b)
            marks = {}
            if how == "whole":
                kb = net.kernel_batch(kernels, us, them, offsets, bucket)
                out = kernels_module.WholeNet.apply(net.ft.weight, net.ft_bias, net.out_weight, net.out_bias, kb)
                seam = out
            else:
                seam = net.first_layer(how, us, them, offsets, train.sparse_of(b), kernels)
            seam.register_hook(lambda g: marks.setdefault("seam", time.perf_counter()) and None)
            t1 = time.perf_counter()
            if how != "whole":
                out = net.head(seam, b.size, bucket)
            loss = train.loss_of(out, score, result, 140.0, 0.4)
            t2 = time.perf_counter()
            opt.zero_grad()
            loss.backward()
            t3 = time.perf_counter()
            opt.step()
            net.clip()
            loss.item()
            t4 = time.perf_counter()
            for part, dt in zip(PARTS, (t0 - t, t1 - t0, t2 - t1, marks["seam"] - t2, t3 - marks["seam"], t4 - t3)):
                totals[part] += dt
            positions += b.size
            step += 1
            t = time.perf_counter()
            if step >= args.warm_up + args.steps:
                break
    wall = time.perf_counter() - start
    loader.close()
    n = args.steps
    split = ", ".join(f"{p} {1000 * totals[p] / n:.1f}" for p in PARTS)
    print(f"hidden {args.hidden} king buckets {args.king_buckets} batch {args.batch} {how} threads {args.threads}: "
          f"{positions / wall:,.0f} positions/s; ms per step: {split}; total {1000 * wall / n:.1f}", flush=True)


if __name__ == "__main__":
    main()
