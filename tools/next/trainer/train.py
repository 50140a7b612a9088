#!/usr/bin/python3
"""Trains tarnwick-next's evaluation network on self-play shards and writes the quantised net.

  /usr/bin/python3 tools/next/trainer/train.py --out net.nnue SHARD_OR_DIR ...

The loss is the squared distance between sigmoid(eval / K) and a blend of the game result and
sigmoid(search score / K), both from the side to move. The first layer is an EmbeddingBag over
the men on the board (a dense 768-wide layer is slow on a generic BLAS).
"""
import argparse
import glob
import math
import os
import sys
import time

import numpy as np
import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nnue  # noqa: E402


class Net(torch.nn.Module):
    def __init__(self, hidden):
        super().__init__()
        self.hidden = hidden
        self.ft = torch.nn.EmbeddingBag(nnue.INPUTS, hidden, mode="sum")
        self.ft_bias = torch.nn.Parameter(torch.zeros(hidden))
        self.out_weight = torch.nn.Parameter(torch.zeros(nnue.OUTPUT_BUCKETS, 2 * hidden))
        self.out_bias = torch.nn.Parameter(torch.zeros(nnue.OUTPUT_BUCKETS))
        with torch.no_grad():
            self.ft.weight.normal_(0.0, 0.1)
            self.ft_bias.uniform_(0.0, 0.2)
            self.out_weight.uniform_(-1.0 / math.sqrt(2 * hidden), 1.0 / math.sqrt(2 * hidden))

    def forward(self, us, them, offsets, bucket):
        a = torch.clamp(self.ft(us, offsets) + self.ft_bias, 0.0, 1.0)
        b = torch.clamp(self.ft(them, offsets) + self.ft_bias, 0.0, 1.0)
        x = torch.cat([a * a, b * b], dim=1)
        # All buckets' outputs by one product, then each position's own: cheaper than
        # gathering a weight row per position.
        y = torch.mm(x, self.out_weight.t()) + self.out_bias
        return y.gather(1, bucket.view(-1, 1)).view(-1)  # in units of SCALE centipawns

    def clip(self):
        with torch.no_grad():
            self.ft.weight.clamp_(-nnue.FT_LIMIT, nnue.FT_LIMIT)
            self.ft_bias.clamp_(-nnue.FT_LIMIT, nnue.FT_LIMIT)
            self.out_weight.clamp_(-nnue.OUT_LIMIT, nnue.OUT_LIMIT)

    def quantised(self):
        q = lambda t, s: np.round(t.detach().numpy().astype(np.float64) * s)
        return nnue.QuantisedNet(self.hidden, q(self.ft_bias, nnue.QA), q(self.ft.weight, nnue.QA),
                                 np.clip(q(self.out_weight, nnue.QB), -nnue.OUTPUT_WEIGHT_LIMIT, nnue.OUTPUT_WEIGHT_LIMIT),
                                 q(self.out_bias, nnue.QA * nnue.QB))


def shard_paths(inputs):
    """Shard files named directly, and every file of a named folder that starts like a shard
    (except files still being written, *.tmp*)."""
    paths = []
    for item in inputs:
        if os.path.isdir(item):
            for p in sorted(glob.glob(os.path.join(item, "*"))):
                if os.path.isfile(p) and ".tmp" not in os.path.basename(p):
                    with open(p, "rb") as f:
                        if f.read(8) == nnue.DATA_MAGIC:
                            paths.append(p)
        else:
            paths.append(item)
    return sorted(set(paths))


def load(paths, limit):
    parts, total = [], 0
    for p in paths:
        r = nnue.read_shard(p)
        if limit and total + len(r) > limit:
            r = r[:limit - total]
        parts.append(np.array(r))
        total += len(r)
        if limit and total >= limit:
            break
    return np.concatenate(parts) if parts else np.zeros(0, dtype=nnue.RECORD_DTYPE)


def tensors(batch, k, lam):
    us, them, offsets, stm, bucket, valid = nnue.decode(batch)
    score = torch.from_numpy(batch["score"].astype(np.float32))
    result = batch["result"].astype(np.float32) / 2.0
    result = np.where(stm == 1, 1.0 - result, result).astype(np.float32)
    target = lam * torch.from_numpy(result) + (1.0 - lam) * torch.sigmoid(score / k)
    return (torch.from_numpy(us), torch.from_numpy(them), torch.from_numpy(offsets), torch.from_numpy(bucket),
            target, torch.from_numpy(valid))


def loss_of(net, batch, k, lam):
    us, them, offsets, bucket, target, valid = tensors(batch, k, lam)
    out = net(us, them, offsets, bucket)
    pred = torch.sigmoid(out * nnue.SCALE / k)
    err = (pred - target) ** 2
    return (err * valid).sum() / valid.sum().clamp(min=1)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("data", nargs="+", help="shard files or folders of shards")
    ap.add_argument("--out", required=True, help="net file to write")
    ap.add_argument("--hidden", type=int, default=128)
    ap.add_argument("--epochs", type=float, default=8, help="passes over the training positions")
    ap.add_argument("--batch", type=int, default=16384)
    ap.add_argument("--lr", type=float, default=1e-3)
    ap.add_argument("--final-lr", type=float, default=2e-5, help="the rate decays geometrically to this ...")
    ap.add_argument("--decay-share", type=float, default=0.5, help="... over this last share of the steps")
    ap.add_argument("--k", type=float, default=140.0, help="centipawns per unit of the logistic")
    ap.add_argument("--lam", type=float, default=0.4, help="weight of the game result in the target")
    ap.add_argument("--limit", type=int, default=0, help="use at most this many positions")
    ap.add_argument("--holdout", type=float, default=0.02, help="share of positions (a final block) held out")
    ap.add_argument("--threads", type=int, default=0)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--steps", type=int, default=0, help="stop after this many batches (tests)")
    ap.add_argument("--checkpoint-every", type=float, default=1.0, help="write the net (OUT.eN) every this many epochs; 0: never")
    args = ap.parse_args(argv)

    if args.threads > 0:
        torch.set_num_threads(args.threads)
    torch.manual_seed(args.seed)
    rng = np.random.default_rng(args.seed)

    paths = shard_paths(args.data)
    if not paths:
        sys.exit("no shards found")
    data = load(paths, args.limit)
    # The held-out block is the end of the last shards: other games than the training ones,
    # apart from one game at the seam.
    n_hold = int(len(data) * args.holdout) if len(data) > 100 else 0
    train, hold = data[:len(data) - n_hold], data[len(data) - n_hold:]
    if len(train) == 0:
        sys.exit("no positions to train on")
    print(f"{len(paths)} shards, {len(train)} training and {len(hold)} held-out positions", flush=True)

    net = Net(args.hidden)
    opt = torch.optim.Adam(net.parameters(), lr=args.lr)
    batch = min(args.batch, len(train))
    per_epoch = max(1, len(train) // batch)
    total = args.steps if args.steps else max(1, int(args.epochs * per_epoch))
    decay_from = int(total * (1.0 - args.decay_share))
    decay = (args.final_lr / args.lr) ** (1.0 / max(1, total - decay_from))
    step, start, running = 0, time.time(), 0.0
    next_checkpoint = args.checkpoint_every * per_epoch

    def held_out_loss():
        if len(hold) == 0:
            return float("nan")
        with torch.no_grad():
            parts = [loss_of(net, hold[i:i + 65536], args.k, 1.0).item() * len(hold[i:i + 65536])
                     for i in range(0, len(hold), 65536)]
        return sum(parts) / len(hold)

    while step < total:
        order = rng.permutation(len(train))
        for b in range(per_epoch):
            if step >= total:
                break
            idx = np.sort(order[b * batch:(b + 1) * batch])
            loss = loss_of(net, train[idx], args.k, args.lam)
            opt.zero_grad()
            loss.backward()
            opt.step()
            net.clip()
            if step >= decay_from:
                for g in opt.param_groups:
                    g["lr"] *= decay
            running += loss.item()
            step += 1
            if step % 100 == 0 or step == total:
                print(f"step {step}/{total} epoch {step / per_epoch:.2f} loss {running / (100 if step % 100 == 0 else step % 100):.5f} "
                      f"lr {opt.param_groups[0]['lr']:.2e} {time.time() - start:.0f} s", flush=True)
                running = 0.0
            if args.checkpoint_every > 0 and step >= next_checkpoint and step < total:
                net.quantised().write(args.out + f".e{step / per_epoch:.0f}")
                print(f"held-out error (result only) {held_out_loss():.5f}; checkpoint written", flush=True)
                next_checkpoint += args.checkpoint_every * per_epoch

    q = net.quantised()
    q.write(args.out)
    print(f"held-out error (result only) {held_out_loss():.5f}; wrote {args.out} "
          f"(architecture {nnue.architecture_id(args.hidden):#x}) after {step} steps, {time.time() - start:.0f} s", flush=True)
    return net, q


if __name__ == "__main__":
    main()
