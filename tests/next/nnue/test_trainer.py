"""The trainer against the engine: a tiny net trained on a tiny shard this test writes must
evaluate every position exactly as the engine's integer code does, on the same features."""
import argparse
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np

sys.path.insert(0, os.environ.get("NNUE_TRAINER", os.path.join(os.path.dirname(__file__), "../../../tools/next/trainer")))
import nnue  # noqa: E402
import train  # noqa: E402

PROBE = os.environ.get("NNUE_PROBE", "")
# The x64 build names its loader; the builds without one (32-bit, sanitizers) train through the
# trainer's Python reader, so both paths meet the engine.
LOADER = os.environ.get("NNUE_LOADER", "")
LOADER_ARGS = ["--loader", LOADER if LOADER and os.path.isfile(LOADER) else "none"]
HIDDEN = int(os.environ.get("NNUE_HIDDEN", "128"))
# The input layouts the engine loads: plain, and king buckets (mirrored by file) of 4 and 8.
KING_BUCKETS = (0, 4, 8)

# Openings, middlegames with both sides castled or not, promotions near, bare endings, and
# Black to move in mirrored positions, so that both views and all buckets are used.
FENS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/pPppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBP1P/R3K2R b KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "8/8/8/8/8/8/6k1/4K2R w K - 0 1",
    "8/8/8/4k3/8/8/8/4K3 w - - 0 1",
    "8/2P5/8/8/8/8/5p2/K6k b - - 0 1",
    "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",
    "2kr3r/ppp2ppp/2n5/2b1q3/4n3/2N1B3/PPP1BPPP/R2QK2R w KQ - 0 12",
    "6k1/5ppp/8/8/8/8/5PPP/3Q2K1 b - - 0 40",
]


class TrainerMatchesEngine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        rng = np.random.default_rng(5)
        recs = [nnue.record_from_fen(f, score=int(rng.integers(-600, 600)), result=int(rng.integers(0, 3)))
                for f in FENS * 8]
        cls.shard = os.path.join(cls.dir.name, "tiny.shard")
        nnue.write_shard(cls.shard, np.array(recs, dtype=nnue.RECORD_DTYPE))
        # One tiny net for every architecture the engine's loader accepts: plain inputs and 4 or 8
        # king buckets. Stronger first-layer weights than a fresh start, so that many units leave
        # [0, 1] and the clipping is part of what is compared.
        cls.nets = {}
        for buckets in KING_BUCKETS:
            path = os.path.join(cls.dir.name, f"tiny-{buckets}.nnue")
            float_net, qnet = train.main([cls.shard, "--out", path, "--hidden", str(HIDDEN), "--king-buckets",
                                          str(buckets), "--steps", "12", "--batch", "32", "--lr", "0.01", "--threads",
                                          "2", "--holdout", "0", "--checkpoint-every", "0", "--min-ply", "0"]
                                         + LOADER_ARGS)
            cls.nets[buckets] = (path, float_net, qnet)
        cls.net_path, cls.float_net, cls.qnet = cls.nets[0]

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def probe(self, net_path, fens):
        out = subprocess.run([PROBE, net_path], input="\n".join(fens) + "\n", capture_output=True, text=True,
                             timeout=120)
        return out

    def test_shard_round_trip_and_training_moved_the_weights(self):
        recs = nnue.read_shard(self.shard)
        self.assertEqual(len(recs), len(FENS) * 8)
        self.assertEqual(os.path.getsize(self.shard), 16 + 32 * len(recs))
        again = nnue.QuantisedNet.read(self.net_path)
        self.assertEqual(again.hidden, HIDDEN)
        self.assertTrue(np.array_equal(again.ft_weight, self.qnet.ft_weight))
        self.assertTrue(np.array_equal(again.out_bias, self.qnet.out_bias))
        self.assertGreater(np.abs(self.qnet.out_bias).max(), 0)

    @unittest.skipUnless(PROBE, "NNUE_PROBE names the engine's probe")
    def test_engine_evaluation_equals_quantised_forward_pass_and_features_agree(self):
        recs = np.array([nnue.record_from_fen(f) for f in FENS], dtype=nnue.RECORD_DTYPE)
        for buckets, (path, _, qnet) in self.nets.items():
            with self.subTest(king_buckets=buckets):
                self.assertEqual(qnet.king_buckets, buckets)
                out = self.probe(path, FENS)
                self.assertEqual(out.returncode, 0, out.stderr + out.stdout)
                lines = out.stdout.strip().split("\n")
                self.assertEqual(len(lines), len(FENS))
                expected = nnue.forward_quantised(qnet, recs)
                self.assertGreater(len(set(expected.tolist())), len(FENS) // 2, "the evaluations should differ")
                for fen, line, want in zip(FENS, lines, expected):
                    parts = line.split("|")
                    self.assertEqual(int(parts[0]), int(want), fen)
                    white, black = nnue.features_of_fen(fen, buckets)
                    self.assertEqual([int(x) for x in parts[1].split()], white, fen)
                    self.assertEqual([int(x) for x in parts[2].split()], black, fen)

    def test_quantised_net_follows_the_float_net(self):
        import torch
        recs = np.array([nnue.record_from_fen(f) for f in FENS], dtype=nnue.RECORD_DTYPE)
        us, them, offsets, _, bucket, _ = nnue.decode(recs)
        with torch.no_grad():
            y = self.float_net(torch.from_numpy(us), torch.from_numpy(them), torch.from_numpy(offsets),
                               torch.from_numpy(bucket)).numpy() * nnue.SCALE
        got = nnue.forward_quantised(self.qnet, recs)
        want = np.clip(y, -nnue.EVAL_LIMIT, nnue.EVAL_LIMIT)
        # Rounding each weight to its integer unit moves the score by a few per cent at most.
        self.assertTrue(np.all(np.abs(got - want) <= 10 + 0.03 * np.abs(want)), (got, want))

    def test_a_plain_net_starts_a_bucketed_one_that_evaluates_alike(self):
        # Kings on files a-d: the bucketed net's features are the plain ones shifted into a
        # bucket; the same men mirrored by file (kings on e-h) are read mirrored, so they get
        # the first position's evaluation too. Both starts, float checkpoint and quantised net.
        fens = ["2kr4/ppp5/8/8/8/8/PPP5/1K1R4 w - - 0 1", "4rk2/5ppp/8/8/8/8/5PPP/4R1K1 w - - 0 1",
                "1k6/pp3q2/8/8/8/8/2PPP3/2K4Q b - - 0 1", "6k1/2q3pp/8/8/8/8/3PPP2/Q4K2 b - - 0 1"]
        recs = np.array([nnue.record_from_fen(f) for f in fens], dtype=nnue.RECORD_DTYPE)
        plain = nnue.forward_quantised(self.qnet, recs)
        checkpoint = os.path.join(self.dir.name, "plain.pt")
        train.save(self.float_net, os.path.join(self.dir.name, "plain"), argparse.Namespace(), 0)
        os.replace(os.path.join(self.dir.name, "plain.pt"), checkpoint)
        for buckets in (4, 8):
            for start in (self.net_path, checkpoint):
                with self.subTest(king_buckets=buckets, start=os.path.basename(start)):
                    net = train.Net(HIDDEN, buckets)
                    self.assertIn("tiled", train.init_net(net, start))
                    got = nnue.forward_quantised(net.quantised(), recs)
                    for a, b in ((0, 0), (1, 0), (2, 2), (3, 2)):
                        self.assertEqual(got[a], plain[b], fens[a])
        with self.assertRaises(SystemExit):  # the other way round there is nothing to tile
            train.init_net(train.Net(HIDDEN, 0), self.nets[4][0])

    def test_a_bucketed_net_starts_one_with_finer_buckets_that_evaluates_alike(self):
        # Kings on every kind of square of both layouts (the back rank's corners and centre, the
        # second and third ranks, further up), either side to move and mirrored.
        fens = FENS + ["2kr4/ppp5/8/8/8/8/PPP5/1K1R4 w - - 0 1", "4rk2/5ppp/8/8/8/8/5PPP/4R1K1 b - - 0 1",
                       "8/2k5/8/8/8/3K4/8/R7 w - - 0 1", "8/8/8/4k3/8/8/5K2/7r b - - 0 1",
                       "r6k/8/8/8/1K6/8/8/8 w - - 0 1"]
        recs = np.array([nnue.record_from_fen(f) for f in fens], dtype=nnue.RECORD_DTYPE)
        path, float_net, qnet = self.nets[4]
        checkpoint = os.path.join(self.dir.name, "four")
        train.save(float_net, checkpoint, argparse.Namespace(), 0)
        for start in (path, checkpoint + ".pt"):
            with self.subTest(start=os.path.basename(start)):
                net = train.Net(HIDDEN, 8)
                self.assertIn("split into 8", train.init_net(net, start))
                self.assertTrue(np.array_equal(nnue.forward_quantised(net.quantised(), recs),
                                               nnue.forward_quantised(qnet, recs)))
        # Eight buckets do not fold into four: a start that would change the net is refused.
        eight = os.path.join(self.dir.name, "eight")
        train.save(net, eight, argparse.Namespace(), 0)
        with self.assertRaises(SystemExit):
            train.init_net(train.Net(HIDDEN, 4), eight + ".pt")
        # A checkpoint naming a bucket count no layout has is refused, not read.
        import torch
        state = torch.load(eight + ".pt")
        state["king_buckets"] = 5
        torch.save(state, eight + "-odd.pt")
        with self.assertRaises(SystemExit):
            train.init_net(train.Net(HIDDEN, 8), eight + "-odd.pt")

    def test_a_narrower_net_starts_a_wider_one_that_evaluates_alike(self):
        # The new units have input weights but no output weight, so every position keeps the
        # evaluation the start gives at its own width; from a plain net to a bucketed wider one
        # both changes at once.
        recs = np.array([nnue.record_from_fen(f) for f in FENS], dtype=nnue.RECORD_DTYPE)
        checkpoint = os.path.join(self.dir.name, "narrow")
        for buckets, wider_buckets in ((0, 0), (4, 4), (0, 4)):
            path, float_net, _ = self.nets[buckets]
            train.save(float_net, checkpoint, argparse.Namespace(), 0)
            for start in (path, checkpoint + ".pt"):
                with self.subTest(king_buckets=buckets, to=wider_buckets, start=os.path.basename(start)):
                    same = train.Net(HIDDEN, wider_buckets)
                    train.init_net(same, start)
                    net = train.Net(HIDDEN + 64, wider_buckets)
                    self.assertIn(f"widened from {HIDDEN} to {HIDDEN + 64}", train.init_net(net, start))
                    wide = net.quantised()
                    self.assertTrue(np.any(wide.ft_weight[:, HIDDEN:] != 0), "the new units should have inputs")
                    self.assertTrue(np.array_equal(nnue.forward_quantised(wide, recs),
                                                   nnue.forward_quantised(same.quantised(), recs)))
        with self.assertRaises(SystemExit):  # a wider start has no place in a narrower net
            train.init_net(train.Net(HIDDEN // 2, 0), self.net_path)

    @unittest.skipUnless(PROBE, "NNUE_PROBE names the engine's probe")
    def test_engine_refuses_damaged_and_foreign_files(self):
        with open(self.net_path, "rb") as f:
            data = f.read()
        with open(self.shard, "rb") as f:
            shard = f.read()
        bad = {
            "flipped": data[:500] + bytes([data[500] ^ 1]) + data[501:],
            "cut": data[:-3],
            "other width": data[:12] + nnue.architecture_id(HIDDEN // 2).to_bytes(4, "little") + data[16:],
            "shard": shard,
        }
        for what, content in bad.items():
            path = os.path.join(self.dir.name, "bad.nnue")
            with open(path, "wb") as f:
                f.write(content)
            out = self.probe(path, FENS[:1])
            self.assertEqual(out.returncode, 1, what)
            self.assertTrue(out.stdout.startswith("refused"), what)


if __name__ == "__main__":
    unittest.main()
