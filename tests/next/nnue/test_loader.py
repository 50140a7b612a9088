"""The C++ loader (libnext_loader.so) against the trainer's own reference: the same feature
indices as nnue.py for every position it hands out, plain and with king buckets; the same
batches for a seed whatever its threads; every filter counted; damaged files refused."""
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np

sys.path.insert(0, os.environ.get("NNUE_TRAINER", os.path.join(os.path.dirname(__file__), "../../../tools/next/trainer")))
import batches  # noqa: E402
import kernels as kernels_module  # noqa: E402
import nnue  # noqa: E402
import train  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../tools/next/wdl"))
import fit_wdl  # noqa: E402

LOADER = os.environ.get("NNUE_LOADER", "")
DATAGEN = os.environ.get("NNUE_DATAGEN", "")
HAVE = bool(LOADER and os.path.isfile(LOADER) and DATAGEN and os.path.isfile(DATAGEN))

# Both colours to move, castled and uncastled kings on either wing (so both mirrorings and
# several buckets appear), promotions near, bare kings.
FENS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "2kr3r/ppp2ppp/2n5/2b1q3/4n3/2N1B3/PPP1BPPP/R2QK2R b KQ - 0 12",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/8/8/4k3/8/8/8/4K3 b - - 0 1",
    "8/2P5/8/8/8/8/5p2/K6k w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3Q2K1 b - - 0 40",
    "1k6/8/8/8/8/8/8/6K1 w - - 0 1",
    "7k/8/8/8/8/8/8/K7 b - - 0 1",
]


@unittest.skipUnless(HAVE, "NNUE_LOADER and NNUE_DATAGEN name the loader and the generator")
class LoaderMatchesTheTrainer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        rng = np.random.default_rng(3)
        recs = []
        for i in range(40):
            fen = FENS[i % len(FENS)]
            r = nnue.record_from_fen(fen, score=int(rng.integers(-900, 900)), result=int(rng.integers(0, 3)))
            r["ply"] = 20 + i
            recs.append(r)
        cls.shard = os.path.join(cls.dir.name, "fens.bin")
        nnue.write_shard(cls.shard, np.array(recs, dtype=nnue.RECORD_DTYPE))
        cls.games = []
        for seed in (1, 2, 3):
            path = os.path.join(cls.dir.name, f"games-{seed}.twg")
            subprocess.run([DATAGEN, "--seed", str(seed), "--games", "3", "--nodes", "256", "--quiet", "--out", path],
                           check=True, timeout=300)
            cls.games.append(path)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def load(self, paths, **options):
        with batches.Loader(paths, library=LOADER, records=True, **options) as loader:
            out = [(b.us.copy(), b.them.copy(), b.offsets.copy(), b.bucket.copy(), b.score.copy(), b.result.copy(),
                    b.records.copy()) for b in loader.passes()]
            return out, loader.last_stats

    def test_features_buckets_scores_and_results_equal_the_reference(self):
        for king_buckets in (0, 4, 8):
            got, stats = self.load([self.shard] + self.games, king_buckets=king_buckets, batch=7, min_ply=0,
                                   skip_in_check=False, skip_noisy=False, score_limit=0)
            self.assertEqual(stats["kept"], stats["read"])
            n = 0
            for us, them, offsets, bucket, score, result, raw in got:
                recs = np.frombuffer(raw.tobytes(), dtype=nnue.RECORD_DTYPE)
                r_us, r_them, r_off, stm, r_bucket, valid = nnue.decode(recs, king_buckets)
                self.assertTrue(valid.all())
                np.testing.assert_array_equal(offsets, r_off)
                np.testing.assert_array_equal(bucket, r_bucket)
                ends = np.append(offsets[1:], len(us))
                for mine, want in ((us, r_us), (them, r_them)):
                    for start, end in zip(offsets, ends):
                        np.testing.assert_array_equal(mine[start:end], np.sort(want[start:end]))
                np.testing.assert_array_equal(score, recs["score"].astype(np.float32))
                white = recs["result"] / 2.0
                np.testing.assert_array_equal(result, np.where(stm == 1, 1.0 - white, white).astype(np.float32))
                self.assertLess(int(max(us.max(), them.max())), nnue.inputs_of(king_buckets))
                n += len(recs)
            self.assertEqual(n, stats["kept"])
        # With buckets, a king on the other wing sees the mirrored board: the king-side castled
        # position and its mirror image give the same features.
        a = nnue.features_of_fen("6k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 1", 8)
        b = nnue.features_of_fen("1k6/ppp5/8/8/8/8/PPP5/1K6 w - - 0 1", 8)
        self.assertEqual(a, b)
        self.assertNotEqual(nnue.features_of_fen("6k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 1", 0),
                            nnue.features_of_fen("1k6/ppp5/8/8/8/8/PPP5/1K6 w - - 0 1", 0))

    def outputs_and_gradients(self, net, how, b, valid, kernels):
        us, them, offsets, bucket, score, result, _ = train.tensors(b)
        net.zero_grad()
        out = net.evaluate(how, us, them, offsets, bucket, train.sparse_of(b), kernels)
        train.loss_of(out, score, result, 140.0, 0.4, valid).backward()
        return [out.detach().clone()] + [p.grad.clone() for p in net.parameters()]

    def test_every_way_of_computing_the_net_gives_the_plain_formulations_numbers(self):
        import torch
        kernels = kernels_module.Kernels(LOADER, 3)
        # Widths that are and are not whole vectors, with and without king buckets; first-layer
        # weights large enough that many units sit outside [0, 1] on either side; some positions
        # out of the loss (valid 0), which the whole-net kernel skips.
        for hidden, king_buckets in ((32, 0), (128, 4), (40, 8)):
            torch.manual_seed(hidden)
            net = train.Net(hidden, king_buckets)
            with torch.no_grad():
                net.ft.weight.mul_(4.0)
            with batches.Loader(self.games, library=LOADER, batch=100, transpose=True, king_buckets=king_buckets,
                                min_ply=0) as loader:
                b = next(iter(loader.passes()))
                valid = (torch.arange(b.size) % 5 != 0).float()
                want = self.outputs_and_gradients(net, "embedding", b, valid, None)
                acc = net.first_layer("embedding", *train.tensors(b)[:3]).detach()
                self.assertGreater(float((acc < 0).float().mean()), 0.1)
                self.assertGreater(float((acc > 1).float().mean()), 0.1)
                for how in train.FIRST_LAYERS:
                    got = self.outputs_and_gradients(net, how, b, valid, kernels)
                    for name, x, y in zip(["output", "ft weight", "ft bias", "out weight", "out bias"], got, want):
                        torch.testing.assert_close(x, y, rtol=1e-5, atol=1e-6, msg=f"{how} {hidden} {king_buckets} {name}")
                self.assertGreater(float(want[1].abs().sum()), 0.0)
                # The threads split the work without changing any sum's order: the same bits.
                one = self.outputs_and_gradients(net, "whole", b, valid, kernels_module.Kernels(LOADER, 1))
                for x, y in zip(one, self.outputs_and_gradients(net, "whole", b, valid, kernels)):
                    self.assertTrue(torch.equal(x, y))

    def test_kernels_refuse_indices_outside_the_inputs_and_changed_weights(self):
        import torch
        kernels = kernels_module.Kernels(LOADER, 2)
        net = train.Net(32, 0)
        us = torch.tensor([0, 5, 767, 3], dtype=torch.int64)
        offsets = torch.tensor([0, 2], dtype=torch.int64)
        bucket = torch.tensor([0, 7], dtype=torch.int64)
        bad = [("index past the inputs", us.clone().fill_(768), offsets, bucket, ("whole", "kernel")),
               ("negative index", us.clone().fill_(-1), offsets, bucket, ("whole", "kernel")),
               ("offset past the indices", us, torch.tensor([0, 9]), bucket, ("whole", "kernel")),
               ("first offset not 0", us, torch.tensor([1, 2]), bucket, ("whole", "kernel")),
               ("offsets descending", us, torch.tensor([2, 0]), bucket, ("whole", "kernel")),
               ("views of different lengths", us[:3], offsets, bucket, ("whole", "kernel")),
               ("bucket 8", us, offsets, torch.tensor([0, 8]), ("whole",))]
        for what, bad_us, bad_offsets, bad_bucket, ways in bad:
            for how in ways:
                with self.assertRaises(ValueError, msg=f"{how}: {what}"):
                    net.evaluate(how, bad_us, us, bad_offsets, bad_bucket, None, kernels)
        for how in ("whole", "kernel"):
            self.assertEqual(net.evaluate(how, us, us.flip(0), offsets, bucket, None, kernels).shape, (2,))
        # The backward pass works the sums out again from the weights: changed in place between
        # the two passes, they are refused rather than giving a wrong gradient.
        loss = net.evaluate("whole", us, us, offsets, bucket, None, kernels).sum()
        net.clip()
        with self.assertRaises(RuntimeError):
            loss.backward()

    def test_same_seed_same_batches_whatever_the_threads(self):
        options = dict(batch=64, shuffle_buffer=300, min_ply=0)
        one, _ = self.load(self.games + [self.shard], threads=1, seed=7, **options)
        three, _ = self.load(self.games + [self.shard], threads=3, seed=7, **options)
        other, _ = self.load(self.games + [self.shard], threads=3, seed=8, **options)
        self.assertEqual(len(one), len(three))
        for a, b in zip(one, three):
            for x, y in zip(a, b):
                np.testing.assert_array_equal(x, y)
        self.assertFalse(all(np.array_equal(a[6], b[6]) for a, b in zip(one, other)))
        # Every position of the pass once, whatever the shuffle.
        key = lambda passes: sorted(r.tobytes() for p in passes for r in p[6].reshape(-1, 32))
        self.assertEqual(key(one), key(other))

    def test_every_filter_is_counted_and_the_split_divides_the_games(self):
        off = dict(min_ply=0, skip_in_check=False, skip_noisy=False, score_limit=0)
        _, everything = self.load(self.games, **off)
        for name, option, value in (("early", "min_ply", 16), ("inCheck", "skip_in_check", True),
                                    ("noisy", "skip_noisy", True), ("extreme", "score_limit", 300)):
            _, stats = self.load(self.games, **dict(off, **{option: value}))
            self.assertGreater(stats[name], 0, name)
            self.assertEqual(stats["kept"] + stats[name], everything["read"], name)
        _, default = self.load(self.games)
        dropped = sum(default[n] for n in ("early", "inCheck", "noisy", "extreme"))
        self.assertEqual(default["kept"] + dropped, default["read"])
        held, held_stats = self.load(self.games, holdout_permille=300, held_out_part=True, **off)
        rest, rest_stats = self.load(self.games, holdout_permille=300, held_out_part=False, **off)
        self.assertEqual(held_stats["kept"] + rest_stats["kept"], everything["read"])
        self.assertGreater(held_stats["kept"], 0)
        self.assertGreater(rest_stats["kept"], 0)
        self.assertEqual(held_stats["otherPart"], rest_stats["kept"])

    def test_damaged_and_foreign_files(self):
        with open(self.games[0], "rb") as f:
            data = f.read()
        cut = os.path.join(self.dir.name, "cut.twg")
        with open(cut, "wb") as f:
            f.write(data[:-3])
        got, stats = self.load([cut, self.games[1]], min_ply=0)
        self.assertEqual(stats["filesRefused"], 1)
        _, alone = self.load([self.games[1]], min_ply=0)
        self.assertEqual(sum(len(b[3]) for b in got), alone["kept"])
        foreign = os.path.join(self.dir.name, "notes.txt")
        with open(foreign, "w") as f:
            f.write("not data\n")
        for paths, options in (([foreign], {}), ([], {}), ([self.shard], {"king_buckets": 5}),
                               ([self.shard], {"threads": 0}), ([os.path.join(self.dir.name, "missing")], {})):
            with self.assertRaises(ValueError, msg=str((paths, options))):
                batches.Loader(paths, library=LOADER, **options)

    def test_trainer_reads_game_files_and_writes_a_checkpoint_per_epoch(self):
        out = os.path.join(self.dir.name, "net.nnue")
        net, q = train.main(self.games + ["--out", out, "--loader", LOADER, "--epochs", "2", "--batch", "64",
                                          "--threads", "2", "--holdout", "0.3", "--min-ply", "0", "--fit-k"])
        for name in ("net.nnue", "net.nnue.e1", "net.nnue.e1.pt", "net.nnue.e2", "net.nnue.e2.pt"):
            self.assertTrue(os.path.isfile(os.path.join(self.dir.name, name)), name)
        # From the float checkpoint, and from the integer net alone (divided back into floats):
        # one step at a rate of 0 gives the same net again.
        for start in (out + ".e2.pt", out):
            again = os.path.join(self.dir.name, "again.nnue")
            _, q2 = train.main(self.games + ["--out", again, "--loader", LOADER, "--steps", "1", "--lr", "0",
                                             "--init", start, "--checkpoint-every", "0", "--holdout", "0"])
            np.testing.assert_array_equal(q2.ft_weight, q.ft_weight)
            np.testing.assert_array_equal(q2.out_weight, q.out_weight)
            np.testing.assert_array_equal(q2.out_bias, q.out_bias)
        with self.assertRaises(SystemExit):
            train.main(self.games + ["--out", os.path.join(self.dir.name, "x.nnue"), "--loader", LOADER, "--hidden", "64",
                                     "--init", out + ".e2.pt", "--steps", "1"])


def drawn_shard(directory, n, seed, score_range, result_of):
    """A shard of n copies of FENS[2] (White to move) with scores drawn in +-score_range and each
    result (White's: 0, 1, 2) drawn by result_of(scores, uniforms); its path and records."""
    rng = np.random.default_rng(seed)
    recs = np.repeat(nnue.record_from_fen(FENS[2]).reshape(1), n)
    scores = rng.integers(-score_range, score_range, n)
    recs["score"] = scores
    recs["result"] = result_of(scores, rng.random(n))
    recs["ply"] = 30
    path = os.path.join(directory, "drawn.bin")
    nnue.write_shard(path, recs)
    return path, recs


@unittest.skipUnless(HAVE, "NNUE_LOADER names the loader")
class FitK(unittest.TestCase):
    def test_fit_finds_the_scale_the_results_were_drawn_with(self):
        with tempfile.TemporaryDirectory() as d:
            n = 40000
            path, _ = drawn_shard(d, n, 11, 800, lambda s, u: np.where(u < 1.0 / (1.0 + np.exp(-s / 180.0)), 2, 0))
            with batches.Loader([path], library=LOADER, batch=4096) as loader:
                k, err, used = train.fit_k(loader, n)
            self.assertEqual(used, n)
            self.assertLess(abs(k - 180.0), 18.0, k)


@unittest.skipUnless(HAVE, "NNUE_LOADER and NNUE_DATAGEN name the loader and the generator")
class FitWdl(unittest.TestCase):
    def test_the_model_the_results_were_drawn_from_is_found_through_either_reader(self):
        with tempfile.TemporaryDirectory() as d:
            centre, spread = 120.0, 70.0

            def model(s, u):
                win = 1 / (1 + np.exp(-(s - centre) / spread))
                loss = 1 / (1 + np.exp(-(-s - centre) / spread))
                return np.where(u < win, 2, np.where(u < win + loss, 0, 1))

            path, recs = drawn_shard(d, 30000, 5, 600, model)
            material = int(fit_wdl.material(np.frombuffer(recs[:1].tobytes(), dtype=fit_wdl.RECORD))[0])
            found = {}
            for loader in (LOADER, "none"):
                a, b, _ = fit_wdl.main([path, "--loader", loader])
                found[loader] = fit_wdl.centre_and_spread(a, b, material)
            for a, b in found.values():
                self.assertLess(abs(a - centre), 10.0, (a, b))
                self.assertLess(abs(b - spread), 8.0, (a, b))
            np.testing.assert_allclose(found[LOADER], found["none"], rtol=1e-4)

    def test_game_files_need_the_loader(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "games-1.twg")
            subprocess.run([DATAGEN, "--seed", "4", "--games", "30", "--nodes", "256", "--quiet", "--out", path],
                           check=True, timeout=300)
            a, b, nll = fit_wdl.main([d, "--loader", LOADER])
            self.assertTrue(np.all(np.isfinite(a)) and np.all(np.isfinite(b)) and 0 < nll < 1.2, (a, b, nll))
            with self.assertRaises(SystemExit):
                fit_wdl.main([path, "--loader", "none"])


if __name__ == "__main__":
    unittest.main()
