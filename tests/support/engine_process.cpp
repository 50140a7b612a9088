/*
 * Runs an engine binary as a child process and talks to it through three pipes, with line matchers
 * and checks that report failures through gtest. After start, pump is the one loop that moves
 * data: sending and waiting both run it, and it writes pendingInput while collecting both outputs,
 * so neither side blocks the other. Standard output is cut into allLines, which two independent
 * cursors walk, scanFrom for the waits and returnedLines for takeNewLines. waitForExit closes the
 * input, reads until both outputs close and reaps the child, with kill as the way out when time
 * runs short. runScript chains these steps for a fixed input.
 */
#include "support/engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <regex.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

extern char** environ;

namespace tarnwick_test {

namespace {

// Writing to the pipe of an engine that has already ended must fail with EPIPE, not kill the
// test process.
void ignoreSigpipe() {
    // The initializer of a static local runs once, and the setting then holds for the whole test
    // process; start gives the child the default action back.
    static const bool done = [] {
        ::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)done;
}

// Storing -1 makes a second call harmless and marks the stream as closed for pump, sendRaw and
// waitForExit.
void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Makes carriage returns and tabs visible in failure reports, where a line ending in a stray
// carriage return would otherwise look the same as the expected one.
std::string quoted(const std::string& text) {
    std::string r = "\"";
    for (char c : text) {
        if (c == '\r') {
            r += "\\r";
        } else if (c == '\t') {
            r += "\\t";
        } else if (c == '"' || c == '\\') {
            r += '\\';
            r += c;
        } else {
            r += c;
        }
    }
    return r + "\"";
}

}  // namespace

// After a timeout both parts appear, for example "timed out and killed; signal 9", because kill
// reaps the child and so fills in the signal.
std::string describeExit(const ExitInfo& e) {
    std::ostringstream s;
    if (e.timedOut) s << "timed out and killed; ";
    if (e.exited) {
        s << "exit status " << e.status;
    } else {
        s << "signal " << e.signal;
    }
    return s.str();
}

void expectCleanExit(const ScriptResult& result) {
    EXPECT_TRUE(result.exit.exited && result.exit.status == 0 && !result.exit.timedOut) << describeExit(result.exit);
    EXPECT_EQ(result.err, "");
    // Empty output is accepted, and back() needs at least one character.
    if (!result.out.empty()) {
        EXPECT_EQ(result.out.back(), '\n') << "output ends inside a line";
    }
}

// ---------------------------------------------------------------------------------------------
// Line matching

bool LineMatch::matches(const std::string& line) const {
    switch (kind) {
        case EXACT:
            return line == text;
        case PREFIX:
            // compare cuts the range to the length of the line, so a line shorter than the prefix
            // simply differs.
            return line.compare(0, text.size(), text) == 0;
        case REGEX: {
            // POSIX extended syntax, anchored at both ends so the whole line must match.
            regex_t compiled;
            // The parentheses keep alternatives together: without them "a|b" would become "^a|b$",
            // with each anchor bound to one branch only.
            if (regcomp(&compiled, ("^(" + text + ")$").c_str(), REG_EXTENDED | REG_NOSUB) != 0) {
                ADD_FAILURE() << "bad regular expression /" << text << "/";
                return false;
            }
            // regexec stops at the first zero byte, so a line with one inside could match by its
            // beginning alone; the search for that byte rejects it.
            const bool matched = regexec(&compiled, line.c_str(), 0, nullptr, 0) == 0 &&
                                 line.find('\0') == std::string::npos;
            regfree(&compiled);
            return matched;
        }
    }
    return false;
}

std::string LineMatch::describe() const {
    switch (kind) {
        case EXACT:
            return quoted(text);
        case PREFIX:
            return "a line starting with " + quoted(text);
        case REGEX:
            return "a line matching /" + text + "/";
    }
    return "?";
}

LineMatch exact(const std::string& text) {
    return LineMatch{LineMatch::EXACT, text};
}

LineMatch prefix(const std::string& text) {
    return LineMatch{LineMatch::PREFIX, text};
}

LineMatch matching(const std::string& regex) {
    return LineMatch{LineMatch::REGEX, regex};
}

bool expectLines(const std::vector<std::string>& actual, const std::vector<LineMatch>& expected) {
    bool same = actual.size() == expected.size();
    std::ostringstream report;
    const size_t n = std::max(actual.size(), expected.size());
    for (size_t i = 0; i < n; ++i) {
        if (i >= actual.size()) {
            report << "  line " << i + 1 << ": missing, expected " << expected[i].describe() << "\n";
        } else if (i >= expected.size()) {
            report << "  line " << i + 1 << ": extra " << quoted(actual[i]) << "\n";
        } else if (!expected[i].matches(actual[i])) {
            report << "  line " << i + 1 << ": got " << quoted(actual[i]) << ", expected " << expected[i].describe()
                   << "\n";
            same = false;
        }
    }
    if (!same) {
        std::ostringstream all;
        for (const std::string& line : actual) all << "    " << quoted(line) << "\n";
        ADD_FAILURE() << "output differs:\n" << report.str() << "  whole output:\n" << all.str();
    }
    return same;
}

LineMatch bannerLine() {
    return matching(R"(Tarnwick\. .+ Orvandel\. )");
}

int expectedThreadDefault() {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // With 12 processors online this gives 8; a failed sysconf returns -1, which becomes 1.
    return static_cast<int>(std::clamp<long>(online, 1, 8));
}

// Order and trailing blanks count when this list goes through expectLines, as in "button " with
// its final blank. The thread default depends on the machine running the test.
std::vector<LineMatch> uciReply() {
    const std::string threads = std::to_string(expectedThreadDefault());
    return {
        exact("id name Tarnwick 0.4 TQ"),
        exact("id author Orvandel"),
        exact("option name Hash type spin default 128 min 1 max 4096"),
        exact("option name Threads type spin default " + threads + " min 1 max 8"),
        exact("option name Clear Hash type button "),
        exact("uciok"),
    };
}

// ---------------------------------------------------------------------------------------------
// Whole scripts

ScriptResult runScript(const std::vector<std::string>& input, bool finalLineFeed, milliseconds timeout) {
    EngineProcess engine;
    ScriptResult result;
    // start has already recorded the failure, so the caller gets an empty result.
    if (!engine.start()) return result;
    for (size_t i = 0; i < input.size(); ++i) {
        const bool last = i + 1 == input.size();
        // Without the final line feed, the engine meets end of input in the middle of its last
        // line.
        engine.sendRaw(input[i] + (last && !finalLineFeed ? "" : "\n"));
    }
    // Must come before the output is copied, since it closes the input and reads everything up to
    // the end of both streams.
    result.exit = engine.waitForExit(timeout);
    result.lines = engine.lines();
    result.out = engine.output();
    result.err = engine.errors();
    // A last fragment without a line feed is still output the test should see.
    const size_t lastFeed = result.out.rfind('\n');
    // For output "a\nb" the last feed is at 1 and tail is 2, so "b" is added as a line. Output
    // ending in a feed has tail equal to its size and adds nothing.
    const size_t tail = lastFeed == std::string::npos ? 0 : lastFeed + 1;
    if (tail < result.out.size()) result.lines.push_back(result.out.substr(tail));
    return result;
}

// ---------------------------------------------------------------------------------------------
// Interactive use

EngineProcess::EngineProcess(const std::string& path) : binary(path) {}

EngineProcess::EngineProcess() : EngineProcess(TARNWICK_BINARY) {}

EngineProcess::~EngineProcess() {
    // Kills and reaps a child still running, so that it does not outlive this object.
    if (running()) kill();
    closeFd(inFd);
    closeFd(outFd);
    closeFd(errFd);
}

// Takes effect at the next start, which builds the child's environment from this list.
void EngineProcess::setEnvironment(const std::string& name, const std::string& value) {
    environmentOverrides.push_back(name + "=" + value);
}

bool EngineProcess::start() {
    ignoreSigpipe();
    int inPipe[2], outPipe[2], errPipe[2];
    // Close-on-exec keeps the parent's pipe ends out of the engine. If it inherited the write end
    // of its own input, it would never see end of input.
    if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 do not carry the close-on-exec flag, so just these three descriptors
    // survive into the engine.
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);

    // The engine must meet the signal dispositions a fresh process has, not the ones this test
    // process has set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so SIGPIPE has to be reset explicitly.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t noMask;
    sigemptyset(&noMask);
    posix_spawnattr_setsigmask(&attributes, &noMask);
    // Without these flags posix_spawn would disregard the signal set and mask stored above.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        // Names are compared up to the equals sign, so an inherited variable gives way to an
        // override of the same name.
        for (const std::string& o : environmentOverrides) replaced = replaced || o.substr(0, o.find('=')) == name;
        if (!replaced) environment.push_back(entry);
    }
    environment.insert(environment.end(), environmentOverrides.begin(), environmentOverrides.end());
    std::vector<char*> envp;
    // These pointers lead into the strings of environment, which must therefore be complete by now
    // and stay unchanged until the spawn.
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    char* argv[] = {const_cast<char*>(binary.c_str()), nullptr};
    const int rc = posix_spawn(&pid, binary.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // Only the parent's ends are kept. A write end of the output pipes left open here would keep
    // them from ever reaching end of file.
    inFd = inPipe[1];
    outFd = outPipe[0];
    errFd = errPipe[0];
    if (rc != 0) {
        // Marks that there is no child, so waitForExit returns at once and kill sends nothing; to
        // the system call, pid -1 would address every process the caller may signal.
        pid = -1;
        finished = true;
        closeFd(inFd);
        closeFd(outFd);
        closeFd(errFd);
        // posix_spawn returns the error number itself, so rc is used and not errno.
        ADD_FAILURE() << "cannot start " << binary << ": " << std::strerror(rc);
        return false;
    }
    // On a blocking pipe, a write larger than the free space would wait inside write, where pump
    // could no longer empty the outputs.
    for (int fd : {inFd, outFd, errFd}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return true;
}

void EngineProcess::send(const std::string& line) {
    sendRaw(line + "\n");
}

void EngineProcess::sendRaw(const std::string& bytes) {
    if (inFd < 0) {
        ADD_FAILURE() << "input already closed; cannot send " << quoted(bytes);
        return;
    }
    pendingInput += bytes;
    // Keep reading while writing: an engine that answers a long script fills its output pipe
    // and stops reading until someone empties it.
    const Clock::time_point deadline = Clock::now() + DEFAULT_TIMEOUT;
    pump(deadline, [this] { return pendingInput.empty(); });
    // If the engine has closed its input, pump clears the pending bytes and this check passes; the
    // next send then reports the closed input.
    if (!pendingInput.empty() && inFd >= 0) {
        ADD_FAILURE() << "engine did not take its input in time";
        kill();
    }
}

void EngineProcess::closeInput() {
    // Bytes still waiting are offered first, because closing the descriptor would lose them.
    if (!pendingInput.empty() && inFd >= 0) {
        pump(Clock::now() + DEFAULT_TIMEOUT, [this] { return pendingInput.empty(); });
    }
    closeFd(inFd);
}

void EngineProcess::closeOutput() {
    // With its reader gone, the engine's next write to standard output fails or raises SIGPIPE.
    closeFd(outFd);
}

// Returns true only when stopWhen holds; both outputs closed, the deadline and a poll error all
// give false. stopWhen is asked before any reading, so lines already collected are found even with
// no time left.
bool EngineProcess::pump(Clock::time_point deadline, const std::function<bool()>& stopWhen) {
    char buffer[65536];
    while (true) {
        if (stopWhen()) return true;
        if (outFd < 0 && errFd < 0) return false;
        const auto now = Clock::now();
        if (now >= deadline) return false;
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - now).count();

        pollfd fds[3];
        int count = 0;
        int inIndex = -1, outIndex = -1, errIndex = -1;
        // An idle pipe is nearly always writable, so asking for POLLOUT with nothing to send would
        // make poll return at once and the loop spin.
        if (inFd >= 0 && !pendingInput.empty()) {
            inIndex = count;
            fds[count++] = {inFd, POLLOUT, 0};
        }
        if (outFd >= 0) {
            outIndex = count;
            fds[count++] = {outFd, POLLIN, 0};
        }
        if (errFd >= 0) {
            errIndex = count;
            fds[count++] = {errFd, POLLIN, 0};
        }
        // Waits at most a second per round, which also keeps the value within int: 250 ms left
        // waits 250, 10000 ms left waits 1000.
        const int ready = ::poll(fds, count, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready < 0) {
            if (errno == EINTR) continue;
            ADD_FAILURE() << "poll: " << std::strerror(errno);
            return false;
        }
        // Any event counts, not just POLLOUT: when the reader is gone poll reports an error, and
        // the write must still run to get EPIPE.
        if (inIndex >= 0 && fds[inIndex].revents != 0) {
            const ssize_t n = ::write(inFd, pendingInput.data(), pendingInput.size());
            if (n > 0) {
                // A write may take only a part: of 70000 bytes with 65536 accepted, 4464 stay for
                // the next round.
                pendingInput.erase(0, static_cast<size_t>(n));
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                // The engine has closed its input (it ended): nothing more can be sent.
                pendingInput.clear();
                closeFd(inFd);
            }
        }
        // Reads once per round. A hangup also leads here, so data left in the pipe is taken first
        // and the later read of 0 bytes closes the stream.
        auto drain = [&](int& fd, std::string& sink, bool isOut) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                sink.append(buffer, static_cast<size_t>(n));
                if (isOut) splitLines();
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                closeFd(fd);
            }
        };
        if (outIndex >= 0 && fds[outIndex].revents != 0) drain(outFd, outText, true);
        if (errIndex >= 0 && fds[errIndex].revents != 0) drain(errFd, errText, false);
    }
}

void EngineProcess::splitLines() {
    size_t feed;
    // splitOffset is the start of the first unfinished line. From "ab\ncd" the line "ab" is stored
    // and the offset becomes 3; "cd" waits for its feed.
    while ((feed = outText.find('\n', splitOffset)) != std::string::npos) {
        allLines.push_back(outText.substr(splitOffset, feed - splitOffset));
        splitOffset = feed + 1;
    }
}

std::optional<std::string> EngineProcess::waitForLine(const std::function<bool(const std::string&)>& predicate,
                                                      milliseconds timeout) {
    std::optional<std::string> found;
    auto scan = [&] {
        while (scanFrom < allLines.size()) {
            // The cursor moves past rejected lines too, so no line is offered to a second wait.
            // Waits must follow the order in which the engine writes.
            const std::string& line = allLines[scanFrom++];
            if (predicate(line)) {
                found = line;
                return true;
            }
        }
        return false;
    };
    if (pump(Clock::now() + timeout, scan)) return found;
    std::ostringstream all;
    for (const std::string& line : allLines) all << "    " << quoted(line) << "\n";
    ADD_FAILURE() << (outFd < 0 ? "engine closed its output" : "timed out") << " before the awaited line; output so far:\n"
                  << all.str() << "  standard error: " << quoted(errText);
    return std::nullopt;
}

std::optional<std::string> EngineProcess::waitFor(const LineMatch& match, milliseconds timeout) {
    return waitForLine([&match](const std::string& line) { return match.matches(line); }, timeout);
}

std::optional<std::string> EngineProcess::waitForPrefix(const std::string& text, milliseconds timeout) {
    return waitFor(prefix(text), timeout);
}

// Returns what has already been split without reading the pipes. Its own cursor means that lines
// passed by the waits are still included.
std::vector<std::string> EngineProcess::takeNewLines() {
    std::vector<std::string> fresh(allLines.begin() + static_cast<std::ptrdiff_t>(returnedLines), allLines.end());
    returnedLines = allLines.size();
    return fresh;
}

ExitInfo EngineProcess::waitForExit(milliseconds timeout) {
    if (pid <= 0) return exitInfo;
    const Clock::time_point deadline = Clock::now() + timeout;
    closeInput();
    // Output closes when the child (and any thread of it) is gone.
    pump(deadline, [] { return false; });
    // The predicate above never holds, so a stream still open means the time ran out or poll
    // failed.
    if (outFd >= 0 || errFd >= 0) {
        ADD_FAILURE() << "engine did not end within " << timeout.count() << " ms; killed";
        kill();
        // Set separately because reap, called by kill, fills in the exit status and signal but not
        // this flag.
        exitInfo.timedOut = true;
        return exitInfo;
    }
    // Output is closed, so the exit is imminent; still bound the wait.
    while (!finished && Clock::now() < deadline) {
        // The streams can close slightly before the child can be reaped, so it is asked for every
        // millisecond without blocking.
        reap(false);
        if (!finished) ::usleep(1000);
    }
    if (!finished) {
        ADD_FAILURE() << "engine closed its output but did not exit; killed";
        kill();
        exitInfo.timedOut = true;
    }
    return exitInfo;
}

void EngineProcess::kill() {
    if (pid > 0 && !finished) {
        ::kill(pid, SIGKILL);
        // SIGKILL cannot be caught or ignored, so a blocking wait is acceptable here.
        reap(true);
    }
    closeFd(inFd);
    closeFd(outFd);
    closeFd(errFd);
}

void EngineProcess::reap(bool block) {
    // Once reaped, the pid may go to another process; finished keeps reap and kill from using it
    // again.
    if (pid <= 0 || finished) return;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    // With WNOHANG, 0 means the child is still running; then nothing is recorded and a later call
    // can try again.
    if (r != pid) return;
    finished = true;
    // Exit code 3 gives exited true, status 3, signal 0; death by SIGKILL gives exited false,
    // status -1, signal 9.
    exitInfo.exited = WIFEXITED(status);
    exitInfo.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    exitInfo.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

}  // namespace tarnwick_test
