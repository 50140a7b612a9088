// Stands in for the match tool in the SPSA tests: takes its options, plays no game, and gives
// every game to the side whose FAKE_PARAM lies nearer FAKE_TARGET (draws when both are as near),
// so a run's values have a known best to walk to. Each call is appended to FAKE_LOG; the call
// numbered FAKE_FAIL_AT (from 1) fails as a killed match would, leaving no result.
import { appendFileSync, existsSync, readFileSync, writeFileSync } from "node:fs";

const argv = process.argv.slice(2);
const value = (flag) => argv[argv.indexOf(flag) + 1];
const option = (flag, name) => {
  for (let i = 0; i < argv.length; ++i) {
    if (argv[i] === flag && argv[i + 1].startsWith(name + "=")) return Number(argv[i + 1].slice(name.length + 1));
  }
  throw new Error(`no ${flag} ${name}`);
};
const name = process.env.FAKE_PARAM;
const target = Number(process.env.FAKE_TARGET);
const games = Number(value("--games"));
const a = Math.abs(option("--a-opt", name) - target);
const b = Math.abs(option("--b-opt", name) - target);
const w = a < b ? games : 0;
const l = a > b ? games : 0;
const log = process.env.FAKE_LOG;
const calls = log && existsSync(log) ? readFileSync(log, "utf8").split("\n").filter((l) => l).length : 0;
if (calls + 1 === Number(process.env.FAKE_FAIL_AT)) process.exit(1);
if (log) appendFileSync(log, argv.join(" ") + "\n");
writeFileSync(value("--json"), JSON.stringify({ summary: { w, d: games - w - l, l } }));
