// The one path by which the engine writes to standard output.
#pragma once

#include <functional>
#include <string>

namespace Output {

// Writes the text and a line feed in one write, then flushes. Lines of the search thread and
// of the command thread therefore never mix within a line.
void line(const std::string& text);

// Tests route lines elsewhere; an empty function restores standard output.
void setSink(std::function<void(const std::string&)> sink);

}  // namespace Output
