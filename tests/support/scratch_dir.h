// A test fixture with a folder of its own for the files a test writes, made before each test
// and removed after it, and the few file helpers such tests share.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "board/zobrist.h"

class ScratchDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        initRandomGenerator();
        initializeZobristKeys();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite, test and process in the name: parallel runs of one suite never share a folder.
        dir = ::testing::TempDir() + info->test_suite_name() + "_" + info->name() + "_" + std::to_string(::getpid());
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        std::filesystem::create_directories(dir, ignored);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    static std::vector<uint8_t> bytesOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    static void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    static bool exists(const std::string& path) {
        struct stat info;
        return ::stat(path.c_str(), &info) == 0;
    }

    std::string dir;
};
