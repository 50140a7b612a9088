// A shell script that sets the process up (limits, say) and then becomes the engine, so the
// engine starts and answers normally but meets what the script set when it asks for more.
#pragma once

#include <string>
#include <vector>

namespace tarnwick_test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitized engines run many times slower and cannot start under an address-space limit, so
// some tests leave their checks to the plain builds.
inline constexpr bool SANITIZED = true;
#else
inline constexpr bool SANITIZED = false;
#endif

class EngineScript {
public:
    // The setup lines run first; a line that fails ends the script with status 97, so a test
    // can tell a refused setup from the engine's own exit.
    EngineScript(const std::string& binary, const std::vector<std::string>& setup, const std::string& arguments = "");
    ~EngineScript();
    EngineScript(const EngineScript&) = delete;
    EngineScript& operator=(const EngineScript&) = delete;

    std::string path;
    bool ready = false;
};

// The setup lines of "ulimit" arguments ("-s 256", "-v 1048576").
std::vector<std::string> ulimitLines(const std::vector<std::string>& limits);

}  // namespace tarnwick_test
