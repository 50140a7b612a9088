#include "tarnwick/uci/input_buffer.h"

#include <cerrno>
#include <unistd.h>

InputBuffer::InputBuffer(int fd) : descriptor(fd) {
    setg(block, block, block);
}

InputBuffer::int_type InputBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    ssize_t n;
    do {
        n = ::read(descriptor, block, BLOCK);
    } while (n < 0 && errno == EINTR);
    // End of input and a broken descriptor both end the stream; the command loop treats either
    // as "quit".
    if (n <= 0) return traits_type::eof();
    setg(block, block, block + n);
    return traits_type::to_int_type(*gptr());
}
