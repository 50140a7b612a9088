// Bringing the engine core up before the first command and down after the last.
#pragma once

#include <istream>

void startEngineCore();
void shutdownEngineCore();

// The whole program after the streams are set up: options, banner, command loop, shutdown.
int runEngine(std::istream& in);
