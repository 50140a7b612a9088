/*
 * Writes a file through a temporary one and links it to its final name at commit. open() creates
 * the temporary, write() remembers the first failure, and commit() refuses to publish after one.
 * Whatever ends early goes through discard(), which clears the stream and the temporary name, so
 * calling it twice does no harm.
 */
#include "next/data/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace next::data {

AtomicFile::~AtomicFile() {
    discard();
}

void AtomicFile::discard() {
    if (file) std::fclose(file);
    file = nullptr;
    if (!temporary.empty()) ::unlink(temporary.c_str());
    temporary.clear();
}

bool AtomicFile::open(const std::string& target, std::string& error) {
    discard();
    path = target;
    failed = false;
    struct stat info;
    // lstat() does not follow links, so a symbolic link with no target counts as existing too.
    if (::lstat(path.c_str(), &info) == 0) {
        error = path + " exists already";
        return false;
    }
    // A name of this process alone: two runs aimed at one file never share a temporary.
    temporary = path + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
        error = "cannot create " + temporary + ": " + std::strerror(errno);
        // A file already under this name was not made here; with the name cleared, discard() will
        // not unlink it.
        temporary.clear();
        return false;
    }
    file = ::fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        error = "cannot open " + temporary;
        discard();
        return false;
    }
    return true;
}

bool AtomicFile::write(const void* bytes, size_t size) {
    if (!file || failed) return false;
    if (size > 0 && std::fwrite(bytes, 1, size, file) != size) failed = true;
    return !failed;
}

bool AtomicFile::commit(std::string& error) {
    if (!file) {
        error = "no file open";
        return false;
    }
    // fflush() hands stdio's buffer to the system and fsync() sends that to the disk, so the final
    // name is linked only after the contents.
    if (failed || std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0) {
        error = "cannot write " + temporary + ": " + std::strerror(errno);
        discard();
        return false;
    }
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    if (!closed) {
        error = "cannot close " + temporary;
        discard();
        return false;
    }
    // link() fails when the name exists, so a file that appeared meanwhile is kept.
    if (::link(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot name the file " + path + ": " + std::strerror(errno);
        discard();
        return false;
    }
    ::unlink(temporary.c_str());
    temporary.clear();
    return true;
}

}  // namespace next::data
