/* CRC-16 (polynomial 0x1021, start 0xFFFF) by slicing-by-8, written apart
 * from the project's routine: the floor of its block throughput. Runs
 * PASSES passes over a block of BYTES bytes (byte i = i * 31 + 7) and prints
 * the nanoseconds of all passes and the last CRC:
 *     crc16-floor-gcc PASSES BYTES      ->  "<ns> <crc>"                   */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static uint16_t table[8][256];

static void makeTables(void)
{
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000u) ? (crc << 1) ^ 0x1021u : crc << 1;
        table[0][i] = (uint16_t)crc;
    }
    for (int k = 1; k < 8; ++k)
        for (unsigned i = 0; i < 256; ++i)
            table[k][i] = (uint16_t)((table[k - 1][i] << 8) ^ table[0][table[k - 1][i] >> 8]);
}

static uint16_t crc16(const uint8_t* p, size_t left)
{
    uint16_t crc = 0xFFFF;
    for (; left >= 8; left -= 8, p += 8)
        crc = (uint16_t)(table[7][p[0] ^ (crc >> 8)] ^ table[6][p[1] ^ (crc & 0xFF)] ^ table[5][p[2]] ^
                         table[4][p[3]] ^ table[3][p[4]] ^ table[2][p[5]] ^ table[1][p[6]] ^ table[0][p[7]]);
    for (; left > 0; --left, ++p)
        crc = (uint16_t)((crc << 8) ^ table[0][((crc >> 8) ^ *p) & 0xFF]);
    return crc;
}

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const long passes = atol(argv[1]);
    const size_t bytes = (size_t)atol(argv[2]);
    uint8_t* block = malloc(bytes ? bytes : 1);
    if (!block || passes <= 0)
        return 2;
    for (size_t i = 0; i < bytes; ++i)
        block[i] = (uint8_t)(i * 31 + 7);
    makeTables();
    volatile uint16_t sink = 0;
    struct timespec from, to;
    clock_gettime(CLOCK_MONOTONIC, &from);
    for (long n = 0; n < passes; ++n) {
        block[0] = (uint8_t)(block[0] ^ sink);  /* each pass depends on the last */
        sink = crc16(block, bytes);
    }
    clock_gettime(CLOCK_MONOTONIC, &to);
    printf("%lld %u\n", (long long)(to.tv_sec - from.tv_sec) * 1000000000LL + (to.tv_nsec - from.tv_nsec),
           (unsigned)sink);
    free(block);
    return 0;
}
