// Standard input read in blocks straight from the file descriptor.
#pragma once

#include <streambuf>

// The standard input stream is unbuffered so that nothing the interface sends waits in a
// buffer; reading it costs one system call per byte, and a line of a megabyte took most of a
// second. This buffer asks the descriptor for whatever is there, up to a block at a time: a read
// returns as soon as any input is available, so a command is still seen the moment it arrives.
class InputBuffer : public std::streambuf {
public:
    explicit InputBuffer(int fd);
    InputBuffer(const InputBuffer&) = delete;
    InputBuffer& operator=(const InputBuffer&) = delete;

protected:
    int_type underflow() override;

private:
    static constexpr int BLOCK = 16384;
    int descriptor;
    char block[BLOCK];
};
