/* The floor of the serial link layer's receive rate: the simplest program
 * that does the same work on the same port. It opens the port's terminal
 * (raw), reads it in blocks of at most 256 bytes (the port driver's
 * delivery size), follows each request frame byte by byte (start 0xAA,
 * address with odd parity, length n, n payload bytes kept, CRC low, CRC
 * high, end 0x55), checks the CRC-16 (0x1021, start 0xFFFF), and answers a
 * good frame for its address with the ACK and a 2-byte answer frame
 * (0x40 0x01, its CRC computed) in one write. "ready" on standard output
 * once the port is open; it ends when its standard input ends.
 *     serial-frame-floor PORT_PATH SLAVE_ADDRESS                           */
#define _GNU_SOURCE
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

static unsigned short table[256];
/* the request's payload, kept as the link layer keeps it for its handler */
unsigned char payload[256];

static void makeTable(void)
{
    for (int i = 0; i < 256; ++i) {
        unsigned short crc = (unsigned short)(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (unsigned short)((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        table[i] = crc;
    }
}

static unsigned short crcByte(unsigned short crc, unsigned char byte)
{
    return (unsigned short)((crc << 8) ^ table[((crc >> 8) ^ byte) & 0xFF]);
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

static void* watchInput(void* arg)
{
    char buffer[64];
    (void)arg;
    while (read(0, buffer, sizeof buffer) > 0) {
    }
    exit(0);
}

enum { WAIT_START, WAIT_ADDRESS, WAIT_LENGTH, PAYLOAD, CRC_LOW, CRC_HIGH, WAIT_END };

int main(int argc, char** argv)
{
    struct termios settings;
    pthread_t thread;
    unsigned char block[256];
    unsigned char answer[9];
    int state = WAIT_START;
    int length = 0, got = 0, mine = 0;
    unsigned short crc = 0, received = 0;
    unsigned char address;
    int port;
    ssize_t n;
    if (argc < 3)
        return 2;
    address = (unsigned char)atoi(argv[2]);
    makeTable();
    port = open(argv[1], O_RDWR | O_NOCTTY);
    if (port < 0 || tcgetattr(port, &settings) != 0)
        return 1;
    cfmakeraw(&settings);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    if (tcsetattr(port, TCSANOW, &settings) != 0)
        return 1;
    pthread_create(&thread, NULL, watchInput, NULL);
    printf("ready\n");
    fflush(stdout);
    while ((n = read(port, block, sizeof block)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            unsigned char byte = block[i];
            switch (state) {
            case WAIT_START:
                if (byte == 0xAA) {
                    crc = crcByte(0xFFFF, byte);
                    state = WAIT_ADDRESS;
                }
                break;
            case WAIT_ADDRESS:
                mine = (__builtin_popcount(byte) & 1) && (byte & 0x7F) == address;
                crc = crcByte(crc, byte);
                state = mine ? WAIT_LENGTH : WAIT_START;
                break;
            case WAIT_LENGTH:
                crc = crcByte(crc, byte);
                length = byte;
                got = 0;
                state = length == 0 ? WAIT_START : PAYLOAD;
                break;
            case PAYLOAD:
                payload[got++] = byte;
                crc = crcByte(crc, byte);
                if (got == length)
                    state = CRC_LOW;
                break;
            case CRC_LOW:
                received = byte;
                state = CRC_HIGH;
                break;
            case CRC_HIGH:
                received = (unsigned short)(received | (byte << 8));
                state = received == crc ? WAIT_END : WAIT_START;
                break;
            case WAIT_END:
                state = WAIT_START;
                if (byte == 0x55) {
                    unsigned short out = 0xFFFF;
                    answer[0] = 0x06;
                    answer[1] = 0xAA;
                    answer[2] = 0x01;
                    answer[3] = 2;
                    answer[4] = 0x40;
                    answer[5] = 0x01;
                    for (int k = 1; k < 6; ++k)
                        out = crcByte(out, answer[k]);
                    answer[6] = (unsigned char)(out & 0xFF);
                    answer[7] = (unsigned char)(out >> 8);
                    answer[8] = 0x55;
                    if (!writeAll(port, answer, sizeof answer))
                        return 1;
                }
                break;
            }
        }
    }
    return 0;
}
