/* The smallest server that does what a start of ctrl_generator does up to its
 * first service answer: bind a TCP port on the loopback, print it as the
 * firmware does ("CEthernetServiceHandler: listening on port P"), accept one
 * client, read one length-prefixed frame and answer it with a fixed frame;
 * it ends when the client closes. The floor of the start-to-first-answer
 * benchmark, built apart from the tree at -O2.
 *     minimal-service-server                                              */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

enum { WAIT_MS = 20000 };

static int readAll(int fd, uint8_t* out, size_t count)
{
    size_t got = 0;
    while (got < count) {
        struct pollfd ready = {fd, POLLIN, 0};
        if (poll(&ready, 1, WAIT_MS) <= 0)
            return 0;
        const ssize_t n = read(fd, out + got, count - got);
        if (n <= 0)
            return 0;
        got += (size_t)n;
    }
    return 1;
}

int main(void)
{
    static const uint8_t answer[] = {0x02, 0x00, 0x00};
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in address = {0};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, (struct sockaddr*)&address, sizeof address) != 0 || listen(listener, 4) != 0 ||
        getsockname(listener, (struct sockaddr*)&address, &length) != 0)
        return 1;
    printf("CEthernetServiceHandler: listening on port %u\n", (unsigned)ntohs(address.sin_port));
    fflush(stdout);
    const int fd = accept4(listener, NULL, NULL, SOCK_CLOEXEC);
    uint8_t frame[256];
    if (fd < 0 || !readAll(fd, frame, 1) || !readAll(fd, frame + 1, frame[0]))
        return 1;
    if (write(fd, answer, sizeof answer) != (ssize_t)sizeof answer)
        return 1;
    readAll(fd, frame, 1); /* until the client closes */
    return 0;
}
