#ifndef ERROR_IMAGE_PLATFORM_H
#define ERROR_IMAGE_PLATFORM_H

// What the error image needs of the platform: the adapter facade with its
// file device, the board's path mapping, the CRC-16 routine and the
// big-endian field helpers. Where a service is not part of the build yet,
// its operations are declared here with the names and signatures of the
// service; the test program links stand-ins for them.

#include <cstdint>
#include <string>

#if __has_include("CAdapter.h") && __has_include("OHardware.h")
#include "CAdapter.h"
#include "OHardware.h"
#else
#define ERROR_IMAGE_ADAPTER_DECLARED 1
struct CAdapter;
typedef int AdapterFd;
typedef int (*AdapterCallbackFkt)(void* callbackInstance, void* data, int length);
constexpr int kHwFile = 4;
CAdapter* OHardware_getAdapter(void);
AdapterFd CAdapter_open(CAdapter* me, int hardware, const char* address, AdapterCallbackFkt callbackFkt,
                        void* callbackInstance);
int CAdapter_close(CAdapter* me, AdapterFd fd);
int CAdapter_read(CAdapter* me, AdapterFd fd, void* buffer, int size);
int CAdapter_write(CAdapter* me, AdapterFd fd, const void* data, int length);
int CAdapter_lseek(CAdapter* me, AdapterFd fd, int offset, int whence);
int CAdapter_getSize(CAdapter* me, AdapterFd fd);
#endif

#if __has_include("SimBoard.h")
#include "SimBoard.h"
#else
#define ERROR_IMAGE_SIM_BOARD_DECLARED 1
std::string simBoardPath(const std::string& boardPath);
#endif

#if __has_include("CCrc16.h")
#include "CCrc16.h"
#else
#define ERROR_IMAGE_CRC_DECLARED 1
std::uint16_t CCrc16_init(void);
std::uint16_t CCrc16_update(std::uint16_t crc, std::uint8_t byte);
std::uint16_t CCrc16_updateBlock(std::uint16_t crc, const void* data, std::uint16_t count);
std::uint16_t CCrc16_finalize(std::uint16_t crc);
#endif

#if __has_include("ByteOrder.h")
#include "ByteOrder.h"
#else
#define ERROR_IMAGE_BYTE_ORDER_DECLARED 1
void putBe32(std::uint8_t* out, std::uint32_t value);
std::uint32_t getBe32(const std::uint8_t* in);
#endif

#endif
