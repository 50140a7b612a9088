// Bringing the engine core up before the first command and down after the last.
#pragma once

#include <cstdint>
#include <istream>
#include <vector>

class UciOption;

// Random keys, then the search agent (whose board needs the keys at once).
void startEngineCore();
// Releases the agent's current table, after any running search has ended.
void shutdownEngineCore();

// The processors online, capped at 8 and at least 1: what "Threads" announces.
int32_t defaultThreadCount();

// The three options, newly allocated, in the order "uci" announces them; the Uci owns them
// once they are handed over with setOptions.
std::vector<UciOption*> createEngineOptions();

// The whole program after the streams are set up: core start-up, options, banner, command
// loop, shutdown. Returns the exit status.
int runEngine(std::istream& in);
