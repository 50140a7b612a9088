// Standard input as the engine reads it: blocks from the descriptor, lines as the interface
// wrote them, whatever the writes' boundaries.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <istream>
#include <string>
#include <thread>
#include <vector>

#include "tarnwick/uci/input_buffer.h"

namespace {

std::vector<std::string> readLines(std::istream& in) {
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Writes the pieces one write at a time into a pipe, so lines arrive split across reads, several
// in one read, or a megabyte long, and returns what getline makes of them.
std::vector<std::string> linesThroughPipe(const std::vector<std::string>& pieces) {
    int fds[2];
    if (::pipe(fds) != 0) return {"pipe failed"};
    std::thread writer([&pieces, fd = fds[1]] {
        for (const std::string& piece : pieces) {
            size_t done = 0;
            while (done < piece.size()) {
                const ssize_t n = ::write(fd, piece.data() + done, piece.size() - done);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
        }
        ::close(fd);
    });
    InputBuffer buffer(fds[0]);
    std::istream in(&buffer);
    std::vector<std::string> lines = readLines(in);
    writer.join();
    ::close(fds[0]);
    return lines;
}

TEST(InputBufferTest, LinesComeOutWholeWhateverTheWritesLookLike) {
    const std::string megabyte(1 << 20, 'x');
    const std::string blanks = std::string(70000, ' ') + "isready";
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"one line per write", {"uci\n", "isready\n"}, {"uci", "isready"}},
        {"several lines in one write", {"uci\nisready\ngo depth 2\n"}, {"uci", "isready", "go depth 2"}},
        {"a line split across writes", {"go dep", "th 2", "\nstop\n"}, {"go depth 2", "stop"}},
        {"a last line without a line feed", {"isready\nquit"}, {"isready", "quit"}},
        {"empty lines and carriage returns stay", {"\n\r\nisready\r\n"}, {"", "\r", "isready\r"}},
        {"NUL bytes are ordinary characters", {std::string("a\0b\n", 4)}, {std::string("a\0b", 3)}},
        {"a megabyte line between two short ones", {"isready\n", megabyte, "\nisready\n"},
         {"isready", megabyte, "isready"}},
        {"a line longer than a block, in one write", {blanks + "\n"}, {blanks}},
        {"no input at all", {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(linesThroughPipe(c.pieces), c.lines) << c.name;
    }
}

TEST(InputBufferTest, ALineIsReadBeforeTheWriterIsDone) {
    // An interface keeps its end open and waits for the answer: the first line must be
    // delivered while the rest has not been written yet.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    InputBuffer buffer(fds[0]);
    std::istream in(&buffer);
    ASSERT_EQ(::write(fds[1], "isready\n", 8), 8);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "isready");
    ASSERT_EQ(::write(fds[1], "quit\n", 5), 5);
    ::close(fds[1]);
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "quit");
    EXPECT_FALSE(std::getline(in, line));
    ::close(fds[0]);
}

TEST(InputBufferTest, ABrokenDescriptorEndsTheInput) {
    const int fd = ::open("/dev/null", O_WRONLY);  // reading a write-only descriptor fails
    ASSERT_GE(fd, 0);
    InputBuffer buffer(fd);
    std::istream in(&buffer);
    std::string line;
    EXPECT_FALSE(std::getline(in, line));
    ::close(fd);
}

}  // namespace
