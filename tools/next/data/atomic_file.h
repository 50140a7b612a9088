// A data file written under a temporary name beside its final one, which it gets only when
// complete: an interrupted run leaves no file that looks finished, and an existing file is
// never replaced. The shard and game writers both write through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace next::data {

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();  // without commit(): removes the temporary file
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // False (with the reason) when the file exists already or the temporary cannot be made.
    bool open(const std::string& path, std::string& error);
    // False once any write failed; the file is then never committed.
    bool write(const void* bytes, size_t size);
    // Flushes, syncs and links the temporary to the final name (never over an existing file).
    bool commit(std::string& error);
    bool isOpen() const { return file != nullptr; }
    const std::string& temporaryPath() const { return temporary; }

private:
    void discard();

    std::FILE* file = nullptr;
    std::string path;
    std::string temporary;
    bool failed = false;
};

}  // namespace next::data
