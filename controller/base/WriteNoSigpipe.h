#ifndef WRITE_NO_SIGPIPE_H
#define WRITE_NO_SIGPIPE_H

#include <sys/types.h>

#include <cstddef>

// write(2) that never raises SIGPIPE: a pipe or FIFO whose reader has gone
// makes it return -1 with errno EPIPE instead of ending the process.
ssize_t writeNoSigpipe(int fd, const void* data, std::size_t length);

#endif
