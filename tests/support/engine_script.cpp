/*
 * Writes a temporary shell script that runs the setup lines and then turns into the engine, and
 * deletes it on destruction; callers check ready before they run path.
 */
#include "support/engine_script.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace tarnwick_test {

EngineScript::EngineScript(const std::string& binary, const std::vector<std::string>& setup,
                           const std::string& arguments) {
    path = ::testing::TempDir() + "tarnwick_script_XXXXXX";
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return;
    path = name.data();
    std::string text = "#!/bin/sh\n";
    for (const std::string& line : setup) text += line + " || exit 97\n";
    // With exec the engine takes over the shell's process, so it keeps the shell's process id and
    // limits; the arguments stay unquoted, so the shell splits them at spaces.
    text += "exec '" + binary + "'" + (arguments.empty() ? "" : " " + arguments) + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    ready = written && ::chmod(path.c_str(), 0700) == 0;
}

EngineScript::~EngineScript() {
    if (!path.empty()) std::remove(path.c_str());
}

std::vector<std::string> ulimitLines(const std::vector<std::string>& limits) {
    std::vector<std::string> lines;
    for (const std::string& limit : limits) lines.push_back("ulimit " + limit);
    return lines;
}

}  // namespace tarnwick_test
