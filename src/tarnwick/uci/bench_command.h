// "tarnwick bench": the search bench from the command line, the way engine-testing tools call
// it.
#pragma once

// Searches every bench position to its depth from a cleared table and writes one line per
// position, then "<nodes> nodes <nps> nps": the node total (the search's signature) and the
// nodes per second of wall-clock time the searches took. Returns the exit status.
int runBenchCommand();
