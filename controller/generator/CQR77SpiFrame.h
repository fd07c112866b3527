#ifndef CQR77_SPI_FRAME_H
#define CQR77_SPI_FRAME_H

// The 12-byte frame exchanged with the master DSP board: six 16-bit words,
// each stored most significant byte first (explicit stores and loads, never
// a copy of host memory). Request: header 0x0104, control word, nominal PI,
// nominal PR, 0, check word. Reply: header 0x0204, status word, actual PI,
// actual PR, a word the controller does not use, check word. The check word
// is the XOR of words 0 to 4.

#include <cstdint>

constexpr int kSpiFrameLength = 12;  // bytes
constexpr int kSpiFrameWords = 6;
constexpr std::uint16_t kSpiRequestHeader = 0x0104;
constexpr std::uint16_t kSpiReplyHeader = 0x0204;

enum QR77SpiFrameWord : int {
    eSpiWordHeader = 0,
    eSpiWordControl = 1,  // request: control word; reply: status word
    eSpiWordValuePI = 2,  // request: nominal PI; reply: actual PI
    eSpiWordValuePR = 3,  // request: nominal PR; reply: actual PR
    eSpiWordSpare = 4,
    eSpiWordCheck = 5
};

struct CQR77SpiFrame {
    std::uint8_t bytes[kSpiFrameLength];
};

// Word n (0..5) of the frame.
std::uint16_t CQR77SpiFrame_getWord(const CQR77SpiFrame* me, int n);
// Stores word n (0..5), most significant byte first.
void CQR77SpiFrame_setWord(CQR77SpiFrame* me, int n, std::uint16_t value);
// XOR of words 0 to 4.
std::uint16_t CQR77SpiFrame_computeCheckWord(const CQR77SpiFrame* me);
// Builds a request: header, the three values, 0, check word.
void CQR77SpiFrame_buildRequest(CQR77SpiFrame* me, std::uint16_t controlWord, std::uint16_t nominalPI,
                                std::uint16_t nominalPR);
// 1 when the check word matches words 0 to 4.
int CQR77SpiFrame_checkWordValid(const CQR77SpiFrame* me);
// 1 when `length` bytes at `data` are a reply the board can have sent:
// 12 bytes, a right check word and the reply header.
int CQR77SpiFrame_isValidReply(const void* data, int length);

#endif
