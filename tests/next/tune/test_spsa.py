"""scripts/next-spsa against a stand-in engine and match (fake_match.mjs): the walk towards a
better value, resuming from the state file, the value bounds, and refusals."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
SPSA = os.path.join(ROOT, "scripts", "next-spsa")
FAKE_MATCH = os.path.join(HERE, "fake_match.mjs")

# RfpMargin and LmrBase are entries of the real table (src/next/search/params.h), which the
# script reads for defaults and ranges; the stand-in engine announces them as a tuning build would.
ENGINE = """#!/bin/sh
while read line; do
  case "$line" in
    uci) echo "option name RfpMargin type spin default 75 min 30 max 150"
         echo "option name LmrBase type spin default 75 min 0 max 200"
         echo "uciok" ;;
    quit) exit 0 ;;
  esac
done
"""


class Spsa(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.engine = os.path.join(self.dir.name, "engine")
        with open(self.engine, "w") as f:
            f.write(ENGINE)
        os.chmod(self.engine, 0o755)
        self.log = os.path.join(self.dir.name, "calls.log")

    def tearDown(self):
        self.dir.cleanup()

    def spsa(self, state, *extra, target=140, params="RfpMargin,LmrBase", fail_at=0, log=None):
        env = dict(os.environ, FAKE_PARAM="RfpMargin", FAKE_TARGET=str(target), FAKE_LOG=log or self.log,
                   FAKE_FAIL_AT=str(fail_at))
        return subprocess.run([sys.executable, SPSA, "--state", state, "--engine", self.engine, "--match", FAKE_MATCH,
                               "--params", params, "--pairs", "1", "--a-fraction", "0.05", *extra],
                              capture_output=True, text=True, env=env, timeout=300)

    def state(self, path):
        with open(path) as f:
            return json.load(f)

    def test_walks_towards_the_value_that_wins_and_stays_in_its_range(self):
        # Every game goes to the engine whose RfpMargin is nearer the target, so it climbs from
        # its default of 75; a target past the top of its range leaves it at 150, never beyond.
        for target, low, high in ((110, 95, 125), (400, 149.5, 150)):
            with self.subTest(target=target):
                path = os.path.join(self.dir.name, f"state-{target}.json")
                run = self.spsa(path, "--iterations", "150", target=target)
                self.assertEqual(run.returncode, 0, run.stderr)
                values = self.state(path)["values"]
                self.assertGreaterEqual(values["RfpMargin"], low)
                self.assertLessEqual(values["RfpMargin"], high)

    def test_a_stopped_run_goes_on_as_if_it_had_not_stopped(self):
        # The same command twice: the first run's sixth match dies, the second goes on from the
        # five iterations the state file holds, and the end is that of a run never stopped.
        whole = os.path.join(self.dir.name, "whole.json")
        split = os.path.join(self.dir.name, "split.json")
        self.assertEqual(self.spsa(whole, "--iterations", "12", log=self.log + ".whole").returncode, 0)
        stopped = self.spsa(split, "--iterations", "12", fail_at=6)
        self.assertNotEqual(stopped.returncode, 0)
        self.assertEqual(self.state(split)["iteration"], 5)
        run = self.spsa(split, "--iterations", "12")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(self.state(split), self.state(whole))
        self.assertEqual(len(self.state(whole)["history"]), 12)
        # Its step schedule is the run's length: going on with another is refused, the state kept.
        longer = self.spsa(split, "--iterations", "20")
        self.assertNotEqual(longer.returncode, 0)
        self.assertIn("is a run of --iterations 12, not 20", longer.stderr)
        self.assertEqual(self.state(split), self.state(whole))
        # Each iteration plays one pair, both colours of an opening of its own.
        with open(self.log) as f:
            calls = f.read().splitlines()
        self.assertEqual(len(calls), 12)
        self.assertTrue(all("--games 2 " in c for c in calls))
        self.assertEqual(len({c.split("--opening-start ")[1].split()[0] for c in calls}), 12)

    def test_print_gives_table_lines(self):
        path = os.path.join(self.dir.name, "state.json")
        self.assertEqual(self.spsa(path, "--iterations", "3").returncode, 0)
        run = self.spsa(path, "--print")
        self.assertEqual(run.returncode, 0, run.stderr)
        lines = run.stdout.splitlines()
        self.assertEqual(len(lines), 2)
        self.assertRegex(lines[0], r"^X\(RfpMargin, \d+, 30, 150\)  // was 75$")

    def test_refuses_what_the_table_or_the_engine_lacks(self):
        path = os.path.join(self.dir.name, "state.json")
        unknown = self.spsa(path, "--iterations", "1", params="RfpMargin,NoSuchParameter")
        self.assertNotEqual(unknown.returncode, 0)
        self.assertIn("unknown parameters: NoSuchParameter", unknown.stderr)
        # A table entry the engine does not announce (not a tuning build, or an older one).
        missing = self.spsa(path, "--iterations", "1", params="RfpMargin,NmpBase")
        self.assertNotEqual(missing.returncode, 0)
        self.assertIn("does not announce: NmpBase", missing.stderr)
        self.assertFalse(os.path.exists(path))


if __name__ == "__main__":
    unittest.main()
