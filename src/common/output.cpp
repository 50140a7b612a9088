#include "common/output.h"

#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace Output {

namespace {

std::mutex& outputMutex() {
    static std::mutex m;
    return m;
}

std::function<void(const std::string&)>& sinkSlot() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

void writeAll(const std::string& text) {
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(STDOUT_FILENO, data, left);
        if (n <= 0) return;  // a closed pipe must not stop the engine
        data += n;
        left -= static_cast<size_t>(n);
    }
}

}  // namespace

void line(const std::string& text) {
    std::lock_guard<std::mutex> lock(outputMutex());
    if (sinkSlot()) {
        sinkSlot()(text);
        return;
    }
    std::string whole = text;
    whole.push_back('\n');
    // Anything the stdio layer still holds goes first, so order is kept.
    std::fflush(stdout);
    writeAll(whole);
}

void setSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> lock(outputMutex());
    sinkSlot() = std::move(sink);
}

}  // namespace Output
