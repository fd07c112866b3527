/*
 * Repeats short transfers until the count is reached, moving the buffer forward by what each call
 * took and asking only for the rest.
 */
#include "adapter/AdapterIo.h"

int adapterReadAll(CAdapter* adapter, AdapterFd fd, void* buffer, int count) {
    int done = 0;
    while (done < count) {
        int got = CAdapter_read(adapter, fd, static_cast<char*>(buffer) + done, count - done);
        // -1 replaces the running sum, so the caller cannot tell how many bytes earlier passes
        // moved.
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    return done;
}

int adapterWriteAll(CAdapter* adapter, AdapterFd fd, const void* data, int count) {
    int done = 0;
    while (done < count) {
        int put = CAdapter_write(adapter, fd, static_cast<const char*>(data) + done, count - done);
        if (put < 0) {
            return -1;
        }
        if (put == 0) {
            break;
        }
        done += put;
    }
    return done;
}
