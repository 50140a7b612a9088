// Replays every input the fuzzers have found a fault with, and their seed inputs, through the
// same entry points the fuzzers drive. Runs in every build; clang is not needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../../../fuzz/fuzz_targets.h"

namespace {

namespace fs = std::filesystem;

struct Target {
    std::string folder;  // the same name under fuzz_regressions/ and fuzz/corpus/
    std::function<std::string(const std::string&)> run;
};

const std::vector<Target>& targets() {
    static const std::vector<Target> all = {
        {"fen", tarnwick_fuzz::runFenCase},
        {"move_list", tarnwick_fuzz::runMoveListCase},
        {"command_loop", tarnwick_fuzz::runSessionCase},
    };
    return all;
}

std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    if (!fs::is_directory(folder)) return files;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        if (e.is_regular_file()) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void replay(const fs::path& root, bool mustExist) {
    for (const Target& t : targets()) {
        const std::vector<fs::path> files = filesIn(root / t.folder);
        if (mustExist) {
            EXPECT_FALSE(files.empty()) << "no inputs in " << (root / t.folder);
        }
        for (const fs::path& file : files) {
            SCOPED_TRACE(file.string());
            EXPECT_EQ(t.run(contents(file)), "");
        }
    }
}

TEST(FuzzRegressionTest, FoundInputsStayFixed) {
    replay(fs::path(TARNWICK_TEST_DATA) / "fuzz_regressions", false);
}

TEST(FuzzRegressionTest, SeedInputsPass) {
    replay(fs::path(TARNWICK_TEST_DATA) / ".." / ".." / "fuzz" / "corpus", true);
}

}  // namespace
