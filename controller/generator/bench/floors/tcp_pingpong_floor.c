/* The floor of a one-parameter read over TCP: the simplest server that does
 * the same work. It listens on a free loopback port, prints that port on a
 * line of its own, and serves every connection in a thread of its own with
 * blocking calls: it reads a request frame (a length byte and that many
 * bytes) and writes an answer frame of ANSWER bytes in all (a length byte
 * ANSWER - 1 and zeros). It ends when its standard input ends.
 *     tcp-pingpong-floor ANSWER        ->  "<port>"                      */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static unsigned char answer[256];
static int answerSize;

static int readExactly(int fd, unsigned char* p, int count)
{
    while (count > 0) {
        ssize_t n = recv(fd, p, (size_t)count, 0);
        if (n <= 0)
            return 0;
        p += n;
        count -= (int)n;
    }
    return 1;
}

static void* serve(void* arg)
{
    int fd = (int)(intptr_t)arg;
    int one = 1;
    unsigned char request[256];
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    while (readExactly(fd, request, 1) && readExactly(fd, request + 1, request[0]))
        if (send(fd, answer, (size_t)answerSize, MSG_NOSIGNAL) != answerSize)
            break;
    close(fd);
    return NULL;
}

static void* watchInput(void* arg)
{
    char buffer[64];
    (void)arg;
    while (read(0, buffer, sizeof buffer) > 0) {
    }
    exit(0);
}

int main(int argc, char** argv)
{
    struct sockaddr_in address;
    socklen_t length = sizeof address;
    pthread_t thread;
    int listener;
    answerSize = argc > 1 ? atoi(argv[1]) : 8;
    if (answerSize < 1 || answerSize > 256)
        return 2;
    answer[0] = (unsigned char)(answerSize - 1);
    listener = socket(AF_INET, SOCK_STREAM, 0);
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener < 0 || bind(listener, (struct sockaddr*)&address, sizeof address) != 0 || listen(listener, 16) != 0 ||
        getsockname(listener, (struct sockaddr*)&address, &length) != 0)
        return 1;
    printf("%u\n", (unsigned)ntohs(address.sin_port));
    fflush(stdout);
    pthread_create(&thread, NULL, watchInput, NULL);
    for (;;) {
        int fd = accept(listener, NULL, NULL);
        if (fd < 0)
            continue;
        if (pthread_create(&thread, NULL, serve, (void*)(intptr_t)fd) != 0)
            close(fd);
        else
            pthread_detach(thread);
    }
}
