/* The floor of one request through a serial port's far end: the simplest
 * program that does the same work. Two pseudo-terminal pairs, both raw: the
 * client opens the slave of the first, whose path is printed on a line of
 * its own; two blocking threads relay bytes between the two masters; a
 * responder on the slave of the second reads each frame (start, address,
 * length byte, payload, two CRC bytes, end: length + 6 bytes) and writes
 * the answer given in hex on the command line in one write. It ends when
 * its standard input ends.
 *     serial-relay-floor ANSWER_HEX    ->  "<client path>"               */
#define _GNU_SOURCE
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

static unsigned char answer[512];
static size_t answerSize;

struct Pair {
    int master;
    int slave;
    char path[128];
};

static int openPair(struct Pair* pair)
{
    struct termios settings;
    pair->master = posix_openpt(O_RDWR | O_NOCTTY);
    if (pair->master < 0 || grantpt(pair->master) != 0 || unlockpt(pair->master) != 0 ||
        ptsname_r(pair->master, pair->path, sizeof pair->path) != 0)
        return 0;
    pair->slave = open(pair->path, O_RDWR | O_NOCTTY);
    if (pair->slave < 0 || tcgetattr(pair->slave, &settings) != 0)
        return 0;
    cfmakeraw(&settings);
    return tcsetattr(pair->slave, TCSANOW, &settings) == 0;
}

static int writeAll(int fd, const unsigned char* p, size_t count)
{
    while (count > 0) {
        ssize_t n = write(fd, p, count);
        if (n <= 0)
            return 0;
        p += n;
        count -= (size_t)n;
    }
    return 1;
}

static int relay[2][2];

static void* relayOneWay(void* arg)
{
    int* ends = arg;
    unsigned char buffer[512];
    ssize_t n;
    while ((n = read(ends[0], buffer, sizeof buffer)) > 0)
        if (!writeAll(ends[1], buffer, (size_t)n))
            break;
    return NULL;
}

static int readExactly(int fd, unsigned char* p, size_t count)
{
    while (count > 0) {
        ssize_t n = read(fd, p, count);
        if (n <= 0)
            return 0;
        p += n;
        count -= (size_t)n;
    }
    return 1;
}

static void* respond(void* arg)
{
    int port = *(int*)arg;
    unsigned char frame[300];
    while (readExactly(port, frame, 3) && readExactly(port, frame + 3, (size_t)frame[2] + 3))
        if (!writeAll(port, answer, answerSize))
            break;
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
    struct Pair client, port;
    pthread_t thread;
    const char* hex = argc > 1 ? argv[1] : "06";
    for (; hex[0] != '\0' && hex[1] != '\0' && answerSize < sizeof answer; hex += 2) {
        char byte[3] = {hex[0], hex[1], '\0'};
        answer[answerSize++] = (unsigned char)strtoul(byte, NULL, 16);
    }
    if (!openPair(&client) || !openPair(&port))
        return 1;
    relay[0][0] = client.master;
    relay[0][1] = port.master;
    relay[1][0] = port.master;
    relay[1][1] = client.master;
    pthread_create(&thread, NULL, relayOneWay, relay[0]);
    pthread_create(&thread, NULL, relayOneWay, relay[1]);
    pthread_create(&thread, NULL, respond, &port.slave);
    printf("%s\n", client.path);
    fflush(stdout);
    watchInput(NULL);
    return 0;
}
