// Runs the built engine as a child process on pipes, the way a chess interface does.
//
// Two ways to use it:
//  - runScript: write a whole script, close standard input, collect everything the engine
//    writes and its exit status;
//  - EngineProcess: send lines one at a time and wait for replies (for searches, where the
//    next command depends on what the engine has said).
// Every wait has a deadline: a child that does not answer in time is killed and the current
// test fails, so a hung engine never hangs the test run.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick_test {

using std::chrono::milliseconds;

// Long enough for sanitizer builds on a loaded two-core machine; a healthy engine answers the
// protocol commands within milliseconds.
inline constexpr milliseconds DEFAULT_TIMEOUT{60000};

// How the child ended.
struct ExitInfo {
    bool exited = false;    // ended by exit or return from main
    int status = -1;        // exit status when exited
    int signal = 0;         // terminating signal otherwise
    bool timedOut = false;  // killed by us because a deadline passed
};

struct ScriptResult {
    std::vector<std::string> lines;  // standard output, split at line feeds
    std::string out;                 // standard output as written
    std::string err;                 // standard error as written
    ExitInfo exit;
};

// Writes each input line followed by a line feed (the last one without it when
// finalLineFeed is false), closes the engine's standard input and reads until it exits.
ScriptResult runScript(const std::vector<std::string>& input, bool finalLineFeed = true,
                       milliseconds timeout = DEFAULT_TIMEOUT);

// "exit status 0", "signal 9", ... for failure messages.
std::string describeExit(const ExitInfo& exit);

// The engine ended by itself with status 0, wrote nothing on standard error (where sanitizer
// builds report their findings) and ended its output with a line feed.
void expectCleanExit(const ScriptResult& result);

// One expected output line: exact text, a prefix, or a POSIX extended regular expression that
// must match the whole line (use [0-9] rather than \d).
struct LineMatch {
    enum Kind { EXACT, PREFIX, REGEX };
    Kind kind;
    std::string text;

    bool matches(const std::string& line) const;
    std::string describe() const;
};

LineMatch exact(const std::string& text);
LineMatch prefix(const std::string& text);
LineMatch matching(const std::string& regex);

// Compares line by line and reports every difference (missing, extra or different lines).
// Returns true when they agree.
bool expectLines(const std::vector<std::string>& actual, const std::vector<LineMatch>& expected);

// The line the engine writes first.
LineMatch bannerLine();

// Threads default the way the engine computes it.
int expectedThreadDefault();

// The complete reply to "uci".
std::vector<LineMatch> uciReply();

class EngineProcess {
public:
    explicit EngineProcess(const std::string& binary);
    EngineProcess();  // the engine under test
    ~EngineProcess();  // kills the child if it still runs

    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    // Sets a variable in the child's environment (before start); the rest is inherited.
    void setEnvironment(const std::string& name, const std::string& value);

    // Starts the child; false (and a test failure) when it cannot be started.
    bool start();

    // Writes the text and a line feed. Output that arrives meanwhile is collected.
    void send(const std::string& line);
    // Writes the bytes exactly as given.
    void sendRaw(const std::string& bytes);
    // Closes the engine's standard input (end of input).
    void closeInput();
    // Stops reading the engine's standard output, as an interface that went away would; the
    // engine's later writes fail.
    void closeOutput();

    // Waits until a line that satisfies the predicate has been read (including lines already
    // read but not yet returned by an earlier wait) and returns it; nullopt and a test failure
    // on timeout or when the engine ends first.
    std::optional<std::string> waitForLine(const std::function<bool(const std::string&)>& predicate,
                                           milliseconds timeout = DEFAULT_TIMEOUT);
    std::optional<std::string> waitFor(const LineMatch& match, milliseconds timeout = DEFAULT_TIMEOUT);
    std::optional<std::string> waitForPrefix(const std::string& text, milliseconds timeout = DEFAULT_TIMEOUT);

    // Every complete line read so far.
    const std::vector<std::string>& lines() const { return allLines; }
    // Lines read since the previous call.
    std::vector<std::string> takeNewLines();

    // Closes input if still open and waits for the exit, reading all remaining output; kills
    // the child and fails the test when the deadline passes.
    ExitInfo waitForExit(milliseconds timeout = DEFAULT_TIMEOUT);

    const std::string& output() const { return outText; }
    const std::string& errors() const { return errText; }
    bool running() const { return pid > 0 && !finished; }
    pid_t processId() const { return pid; }

private:
    using Clock = std::chrono::steady_clock;

    // Moves data between the pipes until the deadline, or until stopWhen is true (checked
    // after each read), or until the child has closed its output. Returns true when stopWhen
    // held.
    bool pump(Clock::time_point deadline, const std::function<bool()>& stopWhen);
    void splitLines();
    void kill();
    void reap(bool block);

    std::string binary;
    std::vector<std::string> environmentOverrides;  // "NAME=value"
    pid_t pid = -1;
    int inFd = -1;
    int outFd = -1;
    int errFd = -1;
    bool finished = false;
    ExitInfo exitInfo;

    std::string pendingInput;
    std::string outText;
    std::string errText;
    size_t splitOffset = 0;
    std::vector<std::string> allLines;
    size_t returnedLines = 0;  // lines handed out by takeNewLines
    size_t scanFrom = 0;       // lines already consumed by waits
};

}  // namespace tarnwick_test
