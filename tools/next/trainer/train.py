#!/usr/bin/python3
"""Trains tarnwick-next's evaluation network on self-play data and writes the quantised net.

  /usr/bin/python3 tools/next/trainer/train.py --out net.nnue FILE_OR_DIR ...

The data are game files (next_datagen's default) and old shards, read by the C++ loader
(libnext_loader.so, built in build/x64), which filters, shuffles and hands over batches of
feature indices; without the loader, shards alone are read here in Python. The loss is the
squared distance between sigmoid(eval / K) and a blend of the game result and
sigmoid(search score / K), both from the side to move. The net is computed by the loader
library's C++ kernels (kernels.py) where it is built, else by PyTorch with EmbeddingBags over the
men on the board (a dense 768-wide layer is slow on a generic BLAS); --first-layer picks.
"""
import argparse
import glob
import math
import os
import sys
import time
import warnings

import numpy as np
import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import batches  # noqa: E402
import kernels as kernels_module  # noqa: E402
import nnue  # noqa: E402

FIRST_LAYERS = ["whole", "kernel", "sparse", "embedding"]

GAME_MAGIC = b"TWNKGAME"
warnings.filterwarnings("ignore", message="Sparse CSR tensor support is in beta")


class _SparseProduct(torch.autograd.Function):
    """The first layer as a product of the batch's sparse feature matrix with the weights; its
    gradient is the transposed matrix (which the loader builds) times the output's: on CPU far
    cheaper than an EmbeddingBag's backward, which sorts every index of the batch."""

    @staticmethod
    def forward(ctx, weight, matrix, transposed):
        ctx.transposed = transposed
        return torch.sparse.mm(matrix, weight)

    @staticmethod
    def backward(ctx, grad):
        return torch.sparse.mm(ctx.transposed, grad.contiguous()), None, None


class Net(torch.nn.Module):
    def __init__(self, hidden, king_buckets=0):
        super().__init__()
        self.hidden = hidden
        self.king_buckets = king_buckets
        self.ft = torch.nn.EmbeddingBag(nnue.inputs_of(king_buckets), hidden, mode="sum")
        self.ft_bias = torch.nn.Parameter(torch.zeros(hidden))
        self.out_weight = torch.nn.Parameter(torch.zeros(nnue.OUTPUT_BUCKETS, 2 * hidden))
        self.out_bias = torch.nn.Parameter(torch.zeros(nnue.OUTPUT_BUCKETS))
        with torch.no_grad():
            self.ft.weight.normal_(0.0, 0.1)
            self.ft_bias.uniform_(0.0, 0.2)
            self.out_weight.uniform_(-1.0 / math.sqrt(2 * hidden), 1.0 / math.sqrt(2 * hidden))

    def forward(self, us, them, offsets, bucket):
        """The plain formulation, which the faster ones must equal."""
        h = torch.cat([self.ft(us, offsets), self.ft(them, offsets)]) + self.ft_bias
        return self.head(h, len(offsets), bucket)

    def head(self, h, size, bucket):
        """The output from the first layer's sums h [2 size, hidden] (the side to move's views,
        then the other side's)."""
        h = torch.clamp(h, 0.0, 1.0)
        x = torch.cat([h[:size] * h[:size], h[size:] * h[size:]], dim=1)
        # All buckets' outputs by one product, then each position's own: cheaper than
        # gathering a weight row per position.
        y = torch.mm(x, self.out_weight.t()) + self.out_bias
        return y.gather(1, bucket.view(-1, 1)).view(-1)  # in units of SCALE centipawns

    def first_layer(self, how, us, them, offsets, sparse=None, kernels=None):
        """The first layer's sums [2 size, hidden] by one of FIRST_LAYERS but "whole"."""
        if how == "sparse":
            matrix, transposed, _ = sparse
            return _SparseProduct.apply(self.ft.weight, matrix, transposed) + self.ft_bias
        if how == "kernel":
            return kernels_module.FirstLayer.apply(self.ft.weight, self.ft_bias, self.kernel_batch(kernels, us, them,
                                                                                                 offsets, None))
        return torch.cat([self.ft(us, offsets), self.ft(them, offsets)]) + self.ft_bias

    def kernel_batch(self, kernels, us, them, offsets, bucket):
        return kernels.batch(us, them, offsets, bucket, self.ft.weight.shape[0], self.hidden)

    def evaluate(self, how, us, them, offsets, bucket, sparse=None, kernels=None):
        """forward() by one of FIRST_LAYERS: "whole" is the whole net in the C++ kernels,
        "kernel" their first layer with the rest in PyTorch, "sparse" the first layer as a sparse
        product (the transposed matrix from the loader), "embedding" the plain formulation."""
        if how == "whole":
            kb = self.kernel_batch(kernels, us, them, offsets, bucket)
            return kernels_module.WholeNet.apply(self.ft.weight, self.ft_bias, self.out_weight, self.out_bias, kb)
        return self.head(self.first_layer(how, us, them, offsets, sparse, kernels), len(offsets), bucket)

    def clip(self):
        with torch.no_grad():
            self.ft.weight.clamp_(-nnue.FT_LIMIT, nnue.FT_LIMIT)
            self.ft_bias.clamp_(-nnue.FT_LIMIT, nnue.FT_LIMIT)
            self.out_weight.clamp_(-nnue.OUT_LIMIT, nnue.OUT_LIMIT)

    def quantised(self):
        q = lambda t, s: np.round(t.detach().numpy().astype(np.float64) * s)
        return nnue.QuantisedNet(self.hidden, q(self.ft_bias, nnue.QA), q(self.ft.weight, nnue.QA),
                                 np.clip(q(self.out_weight, nnue.QB), -nnue.OUTPUT_WEIGHT_LIMIT, nnue.OUTPUT_WEIGHT_LIMIT),
                                 q(self.out_bias, nnue.QA * nnue.QB), self.king_buckets)

    def load_quantised(self, qnet):
        """Starts from an integer net: its weights divided back into floats."""
        with torch.no_grad():
            self.ft.weight.copy_(torch.from_numpy(qnet.ft_weight.astype(np.float32) / nnue.QA))
            self.ft_bias.copy_(torch.from_numpy(qnet.ft_bias.astype(np.float32) / nnue.QA))
            self.out_weight.copy_(torch.from_numpy(qnet.out_weight.astype(np.float32) / nnue.QB))
            self.out_bias.copy_(torch.from_numpy(qnet.out_bias.astype(np.float32) / (nnue.QA * nnue.QB)))


def data_paths(inputs):
    """Files named directly, and every file of a named folder that starts like a game file or a
    shard (except files still being written, *.tmp*)."""
    paths = []
    for item in inputs:
        if os.path.isdir(item):
            for p in sorted(glob.glob(os.path.join(item, "*"))):
                if os.path.isfile(p) and ".tmp" not in os.path.basename(p):
                    with open(p, "rb") as f:
                        if f.read(8) in (nnue.DATA_MAGIC, GAME_MAGIC):
                            paths.append(p)
        else:
            paths.append(item)
    return sorted(set(paths))


def loss_of(out, score, result, k, lam, valid=None):
    target = lam * result + (1.0 - lam) * torch.sigmoid(score / k)
    err = (torch.sigmoid(out * nnue.SCALE / k) - target) ** 2
    if valid is None:
        return err.mean()
    return (err * valid).sum() / valid.sum().clamp(min=1)


class PythonBatches:
    """Shards read here, without the loader (the tests of builds that have none): the records
    filtered by ply and score, the last share of them held out, batches drawn at random."""

    def __init__(self, paths, args, held_out):
        parts = []
        for p in paths:
            with open(p, "rb") as f:
                if f.read(8) != nnue.DATA_MAGIC:
                    sys.exit(f"{p}: game files need the loader (cmake --build build/x64 --target next_loader)")
            parts.append(np.array(nnue.read_shard(p)))
        data = np.concatenate(parts) if parts else np.zeros(0, dtype=nnue.RECORD_DTYPE)
        self.stored = len(data)
        keep = data["ply"] >= args.min_ply
        if args.score_limit:
            keep &= np.abs(data["score"].astype(np.int32)) < args.score_limit
        data = data[keep]
        n_hold = int(len(data) * args.holdout) if len(data) > 100 else 0
        self.data = data[len(data) - n_hold:] if held_out else data[:len(data) - n_hold]
        self.batch, self.king_buckets = args.batch, args.king_buckets
        self.rng = np.random.default_rng(args.seed)
        self.random_order = not held_out
        self.last_stats = None

    def passes(self):
        n = len(self.data)
        order = self.rng.permutation(n) if self.random_order else np.arange(n)
        for i in range(0, n, self.batch):
            recs = self.data[np.sort(order[i:i + self.batch])]
            us, them, offsets, stm, bucket, valid = nnue.decode(recs, self.king_buckets)
            white = recs["result"].astype(np.float32) / 2.0
            b = argparse.Namespace(size=len(recs), us=us, them=them, offsets=offsets, bucket=bucket,
                                   score=recs["score"].astype(np.float32),
                                   result=np.where(stm == 1, 1.0 - white, white).astype(np.float32),
                                   valid=valid.astype(np.float32), epoch_read=min(n, i + self.batch))
            yield b
        self.last_stats = {"read": n, "kept": n}

    def close(self):
        pass


def tensors(b):
    t = [torch.from_numpy(np.asarray(x)) for x in (b.us, b.them, b.offsets, b.bucket, b.score, b.result)]
    valid = torch.from_numpy(b.valid) if getattr(b, "valid", None) is not None else None
    return t + [valid]


_ones = torch.ones(0)


def sparse_of(b):
    """The batch's feature matrix and its transpose as compressed sparse rows, when the loader
    gave the transpose."""
    global _ones
    if getattr(b, "transpose_start", None) is None:
        return None
    f = len(b.us)
    if len(_ones) < 2 * f:
        _ones = torch.ones(2 * f)
    rows = torch.from_numpy(np.concatenate([b.offsets, b.offsets + f, [2 * f]]))
    columns = torch.from_numpy(np.concatenate([b.us, b.them]))
    matrix = torch.sparse_csr_tensor(rows, columns, _ones[:2 * f], size=(2 * b.size, b.inputs))
    transposed = torch.sparse_csr_tensor(torch.from_numpy(b.transpose_start), torch.from_numpy(b.transpose_rows),
                                         _ones[:2 * f], size=(b.inputs, 2 * b.size))
    return matrix, transposed, b.size


def first_layer_of(args, library):
    """The way the run computes the net: the C++ kernels where the library is, else PyTorch."""
    how = args.first_layer
    if how == "auto":
        how = "whole" if library else "embedding"
    if how in ("whole", "kernel", "sparse") and not library:
        sys.exit(f"--first-layer {how} needs the loader library")
    return how


def open_data(paths, args, held_out, library):
    if library is None:
        return PythonBatches(paths, args, held_out)
    return batches.Loader(paths, library=library, threads=args.loader_threads, batch=args.batch if not held_out else 65536,
                          shuffle_buffer=0 if held_out else args.shuffle_buffer, seed=args.seed,
                          shuffle_files=not held_out, skip_in_check=not args.keep_checks,
                          skip_noisy=not args.keep_noisy, min_ply=args.min_ply, score_limit=args.score_limit,
                          king_buckets=args.king_buckets, holdout_permille=int(round(args.holdout * 1000)),
                          held_out_part=held_out, transpose=not held_out and args.first_layer == "sparse")


def fit_k(data, limit):
    """The K for which sigmoid(score / K) best predicts the results (least squares), on the
    first `limit` positions of a pass (of a reader of its own, which it closes)."""
    scores, results = [], []
    n = 0
    for b in data.passes():
        scores.append(np.array(b.score, dtype=np.float64))
        results.append(np.array(b.result, dtype=np.float64))
        n += b.size
        if n >= limit:
            break
    data.close()
    if n == 0:
        sys.exit("no positions to fit K on")
    s, r = np.concatenate(scores)[:limit], np.concatenate(results)[:limit]

    def error(k):
        return float(np.mean((1.0 / (1.0 + np.exp(-s / k)) - r) ** 2))

    # Golden-section search on a log scale: the error is smooth and single-dipped in K.
    lo, hi = math.log(20.0), math.log(2000.0)
    g = (math.sqrt(5) - 1) / 2
    a, b = hi - g * (hi - lo), lo + g * (hi - lo)
    ea, eb = error(math.exp(a)), error(math.exp(b))
    for _ in range(60):
        if ea < eb:
            hi, b, eb = b, a, ea
            a = hi - g * (hi - lo)
            ea = error(math.exp(a))
        else:
            lo, a, ea = a, b, eb
            b = lo + g * (hi - lo)
            eb = error(math.exp(b))
    k = math.exp((lo + hi) / 2)
    return k, error(k), len(s)


def refine_buckets(weight, from_buckets, to_buckets):
    """A net's first-layer rows as a net with finer king buckets: each new bucket takes the rows
    of the old bucket that holds all its squares, so the new net evaluates as the old one did. A
    plain net is one bucket holding every square, so its rows go into every bucket (exactly the
    plain net's evaluation with the king on files a-d, and as the plain net sees the mirrored
    board with it on e-h): a start that little data can refine. None when the new layout does
    not split the old one's buckets (from 8 to 4)."""
    old, new = nnue.king_bucket_table(from_buckets), nnue.king_bucket_table(to_buckets)
    parent = {}
    for sq in range(64):
        if parent.setdefault(int(new[sq]), int(old[sq])) != int(old[sq]):
            return None
    rows = weight.view(max(1, from_buckets), nnue.INPUTS, -1)
    return torch.cat([rows[parent[b]] for b in range(to_buckets)]).contiguous()


def widen(weights, hidden, wider):
    """A net's float weights [hidden units] as a net of `wider` units that evaluates alike: the
    new units get small random input weights and no output weight, so the output is the old
    net's until training gives them a use. The output row holds the side to move's units, then
    the other side's, so each half gets its own new units."""
    extra = wider - hidden
    w = dict(weights)
    ft = w["ft.weight"]
    w["ft.weight"] = torch.cat([ft, torch.empty(ft.shape[0], extra).normal_(0.0, 0.01)], dim=1)
    w["ft_bias"] = torch.cat([w["ft_bias"], torch.zeros(extra)])
    out = w["out_weight"]
    zeros = torch.zeros(out.shape[0], extra)
    w["out_weight"] = torch.cat([out[:, :hidden], zeros, out[:, hidden:], zeros], dim=1)
    return w


def init_net(net, path):
    """Starts from a float checkpoint (.pt) or, failing that, a quantised net. A plain net's
    weights also start a net with king buckets, a bucketed net's one with finer buckets (both
    refine_buckets), and a narrower net's a wider one (widen); no start changes what the net
    says."""
    try:
        state = torch.load(path, map_location="cpu")
    except Exception:
        state = None
    if isinstance(state, dict) and "state" in state:
        weights, hidden, king_buckets, what = dict(state["state"]), state.get("hidden"), state.get("king_buckets", 0), "checkpoint"
    else:
        try:
            q = nnue.QuantisedNet.read(path)
        except (OSError, ValueError) as e:
            sys.exit(f"{path}: neither a checkpoint nor a net file ({e})")
        start = Net(q.hidden, q.king_buckets)
        start.load_quantised(q)
        weights, hidden, king_buckets, what = start.state_dict(), q.hidden, q.king_buckets, "quantised net"
    refused = f"{path}: hidden {hidden}, king buckets {king_buckets}; this run has {net.hidden}, {net.king_buckets}"
    if (hidden is None or hidden > net.hidden or king_buckets not in (0, *nnue.KING_BUCKET_LAYOUTS)
            or (king_buckets != 0 and net.king_buckets == 0)):
        sys.exit(refused)
    if king_buckets != net.king_buckets:
        refined = refine_buckets(weights["ft.weight"], king_buckets, net.king_buckets)
        if refined is None:
            sys.exit(refused)
        weights["ft.weight"] = refined
        what = (f"plain {what}, tiled over {net.king_buckets} king buckets" if king_buckets == 0
                else f"{what} of {king_buckets} king buckets, split into {net.king_buckets}")
    if hidden < net.hidden:
        weights = widen(weights, hidden, net.hidden)
        what += f", widened from {hidden} to {net.hidden} units"
    net.load_state_dict(weights)
    return what


def save(net, path, args, epoch):
    net.quantised().write(path)
    torch.save({"state": net.state_dict(), "hidden": net.hidden, "king_buckets": net.king_buckets,
                "epoch": epoch, "args": vars(args)}, path + ".pt")


def counts_line(stats):
    if not stats or "games" not in stats:
        return f"{stats['kept'] if stats else 0} positions"
    return (f"{stats['files']} files ({stats['filesRefused']} refused), {stats['games']} games, {stats['read']} positions "
            f"read, {stats['kept']} kept; dropped: {stats['otherPart']} other part of the split, {stats['early']} early "
            f"plies, {stats['inCheck']} in check, {stats['noisy']} captures or promotions, {stats['extreme']} extreme scores")


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("data", nargs="+", help="game files, shards, or folders of them")
    ap.add_argument("--out", required=True, help="net file to write")
    ap.add_argument("--hidden", type=int, default=128)
    ap.add_argument("--king-buckets", type=int, default=0, choices=[0, 4, 8],
                    help="inputs per king square bucket, board mirrored to the king's half (the engine reads 0, 4 and 8)")
    ap.add_argument("--epochs", type=int, default=8, help="passes over the training positions")
    ap.add_argument("--batch", type=int, default=16384)
    ap.add_argument("--lr", type=float, default=1e-3)
    ap.add_argument("--wd", type=float, default=0.0, help="AdamW's weight decay")
    ap.add_argument("--lr-drop-at", type=float, default=0.75, help="share of the training after which ...")
    ap.add_argument("--lr-drop", type=float, default=0.1, help="... the rate is multiplied by this")
    ap.add_argument("--k", type=float, default=140.0, help="centipawns per unit of the logistic")
    ap.add_argument("--fit-k", action="store_true", help="fit K to the data's scores and results first, and use it")
    ap.add_argument("--fit-k-positions", type=int, default=2000000)
    ap.add_argument("--lam", type=float, default=0.4, help="weight of the game result in the target")
    ap.add_argument("--holdout", type=float, default=0.02, help="share of the games held out")
    ap.add_argument("--min-ply", type=int, default=16, help="skip positions before this ply of their game")
    ap.add_argument("--score-limit", type=int, default=10000, help="skip |score| at or above this (0: none)")
    ap.add_argument("--keep-checks", action="store_true", help="keep positions with the side to move in check")
    ap.add_argument("--keep-noisy", action="store_true", help="keep positions whose move was a capture or promotion")
    ap.add_argument("--threads", type=int, default=0,
                    help="threads of the C++ kernels and of PyTorch (0: PyTorch's default, at most the cores this "
                         "process may run on)")
    ap.add_argument("--loader-threads", type=int, default=2, help="the loader's decoding threads")
    ap.add_argument("--shuffle-buffer", type=int, default=1 << 21, help="positions in the loader's shuffle buffer")
    ap.add_argument("--loader", default=None,
                    help="libnext_loader.so (default: $NEXT_LOADER or build/x64's); none: read shards in Python")
    ap.add_argument("--first-layer", default="auto", choices=["auto"] + FIRST_LAYERS,
                    help="how the net is computed (auto: whole, the C++ kernels, where the loader library is; "
                         "else embedding, PyTorch alone); all give the same numbers")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--init", default=None, help="start from a checkpoint (.pt) or a net file")
    ap.add_argument("--steps", type=int, default=0, help="stop after this many batches (tests)")
    ap.add_argument("--checkpoint-every", type=int, default=1, help="write OUT.eN and OUT.eN.pt every this many epochs; 0: never")
    args = ap.parse_args(argv)

    if args.threads > 0:
        torch.set_num_threads(args.threads)
    else:
        # PyTorch counts the machine's cores, not those taskset leaves us: more threads than
        # cores spin against each other.
        torch.set_num_threads(max(1, min(torch.get_num_threads(), len(os.sched_getaffinity(0)))))
    torch.manual_seed(args.seed)
    paths = data_paths(args.data)
    if not paths:
        sys.exit("no data files found")
    library = None if args.loader == "none" else batches.find_library(args.loader)
    if args.loader and args.loader != "none" and library is None:
        sys.exit(f"no loader at {args.loader}")
    args.first_layer = first_layer_of(args, library)
    kernels = kernels_module.Kernels(library, torch.get_num_threads()) if library else None
    try:
        train = open_data(paths, args, False, library)
        hold = open_data(paths, args, True, library) if args.holdout > 0 else None
    except ValueError as e:
        sys.exit(str(e))
    print(f"{len(paths)} files, {train.stored} positions stored; reader: {library or 'Python (shards only)'}; "
          f"first layer: {args.first_layer}", flush=True)

    k = args.k
    if args.fit_k:
        k, err, n = fit_k(open_data(paths, args, False, library), args.fit_k_positions)
        print(f"fitted K {k:.1f} on {n} positions: error {err:.5f} against the results", flush=True)
        if args.epochs == 0:
            return None, None

    net = Net(args.hidden, args.king_buckets)
    if args.init:
        print(f"starting from {args.init} ({init_net(net, args.init)})", flush=True)
    opt = torch.optim.AdamW(net.parameters(), lr=args.lr, weight_decay=args.wd)

    held_out_how = "embedding" if args.first_layer == "sparse" else args.first_layer  # no transpose held out

    def held_out_loss():
        if hold is None:
            return float("nan")
        total, n = 0.0, 0
        with torch.no_grad():
            for b in hold.passes():
                us, them, offsets, bucket, score, result, valid = tensors(b)
                out = net.evaluate(held_out_how, us, them, offsets, bucket, None, kernels)
                total += loss_of(out, score, result, k, 1.0, valid).item() * b.size
                n += b.size
        return total / n if n else float("nan")

    step, start, dropped = 0, time.time(), False
    for epoch in range(1, max(1, args.epochs) + 1):
        t0, waited, positions, running, count = time.time(), 0.0, 0, 0.0, 0
        t_fetch = time.time()
        for b in train.passes():
            waited += time.time() - t_fetch
            progress = step / args.steps if args.steps else (epoch - 1 + b.epoch_read / max(1, train.stored)) / args.epochs
            if not dropped and progress >= args.lr_drop_at:
                dropped = True
                for g in opt.param_groups:
                    g["lr"] *= args.lr_drop
                print(f"learning rate {opt.param_groups[0]['lr']:.2e} from here", flush=True)
            us, them, offsets, bucket, score, result, valid = tensors(b)
            out = net.evaluate(args.first_layer, us, them, offsets, bucket, sparse_of(b), kernels)
            loss = loss_of(out, score, result, k, args.lam, valid)
            opt.zero_grad()
            loss.backward()
            opt.step()
            net.clip()
            running += loss.item()
            count += 1
            positions += b.size
            step += 1
            if step % 100 == 0:
                dt = time.time() - t0
                print(f"step {step} epoch {epoch} loss {running / count:.5f} lr {opt.param_groups[0]['lr']:.2e} "
                      f"{positions / dt:.0f} positions/s trained, {100 * waited / dt:.0f}% of the time waiting for data",
                      flush=True)
                running, count = 0.0, 0
            t_fetch = time.time()
            if args.steps and step >= args.steps:
                break
        dt = max(time.time() - t0, 1e-9)
        stats = train.last_stats
        if positions == 0:
            sys.exit("no positions to train on after the filters: " + counts_line(stats))
        if stats:
            print(f"epoch {epoch}: {counts_line(stats)}", flush=True)
            print(f"epoch {epoch}: {stats['read'] / dt:.0f} positions/s read, {positions / dt:.0f} trained, "
                  f"{100 * waited / dt:.0f}% of {dt:.1f} s waiting for the loader", flush=True)
        last = (args.steps and step >= args.steps) or epoch == args.epochs
        if args.checkpoint_every > 0 and epoch % args.checkpoint_every == 0:
            save(net, args.out + f".e{epoch}", args, epoch)
            if not last:
                print(f"epoch {epoch}: held-out error (result only) {held_out_loss():.5f}; wrote {args.out}.e{epoch}",
                      flush=True)
        if last:
            break

    q = net.quantised()
    q.write(args.out)
    print(f"held-out error (result only) {held_out_loss():.5f}; wrote {args.out} "
          f"(architecture {nnue.architecture_id(args.hidden, args.king_buckets):#x}) after {step} steps, "
          f"{time.time() - start:.0f} s", flush=True)
    train.close()
    if hold is not None:
        hold.close()
    return net, q


if __name__ == "__main__":
    main()
