#ifndef C_ETHERNET_CUSTOMER_INTERFACE_H
#define C_ETHERNET_CUSTOMER_INTERFACE_H

// The interface "Ethernet" behind the customer protocol (TCP port 60002) and
// its commands. A request payload is a sequence of commands; the answer
// payload holds one answer per command, in order (numbers low byte first):
//
//   1 read   index u16, subindex u8          -> 00 01 index type value
//                                               | FF 01 index error u16
//   2 write  index u16, subindex u8, type u8, value
//                                            -> 00 02 index | FF 02 index error u8
//   3 error status                           -> 00 03 state alarms warnings informations
//   4 error reset                            -> 00 04 | FF 04 error u8
//   other byte n                             -> FE n
//
// Values of 1, 2 and 4 bytes travel as numbers low byte first; values of
// other sizes as the controller's big-endian bytes. Error codes: 5 unknown
// index or request cut short before the subindex, 51 answer would not fit,
// 35/38 access level too low (read/write), 36 any other failure (also: a
// write value cut short or of no size, nothing written; an error reset
// without control access).
//
// Every connection of the protocol works through this one interface: access
// level, log-on and control access of "Ethernet" are shared by all.

#include <cstdint>

#include "interfaces/CFrameBuffer.h"
#include "interfaces/InterfaceDefs.h"

struct CErrorHandler;
struct CInterfaceManager;
struct CParameterManager;

enum CustomerCommand : std::uint8_t {
    kCustomerRead = 1,
    kCustomerWrite = 2,
    kCustomerErrorStatus = 3,
    kCustomerErrorReset = 4,
};

constexpr std::uint8_t kCustomerDone = 0x00;
constexpr std::uint8_t kCustomerFailed = 0xFF;
constexpr std::uint8_t kCustomerUnknownCommand = 0xFE;
constexpr std::uint16_t kCustomerErrorUnknownIndex = 5;
constexpr std::uint16_t kCustomerErrorNoRoom = 51;
constexpr std::uint16_t kCustomerErrorReadLevel = 35;
constexpr std::uint8_t kCustomerErrorWriteLevel = 38;
constexpr std::uint8_t kCustomerErrorOther = 36;
constexpr const char kCustomerInterfaceName[] = "Ethernet";

struct CEthernetCustomerInterface {
    InterfaceId interfaceId;
    CErrorHandler* itsErrorHandler;
    CInterfaceManager* itsInterfaceManager;
    CParameterManager* itsParameterManager;
};

// Registers "Ethernet" with the interface manager (the process's, fetched
// here); null when memory is short.
CEthernetCustomerInterface* CEthernetCustomerInterface_Create(void);
// The same with the interface manager given (tests).
CEthernetCustomerInterface* CEthernetCustomerInterface_CreateWith(CInterfaceManager* interfaceManager);
void CEthernetCustomerInterface_Destroy(CEthernetCustomerInterface* me);

void CEthernetCustomerInterface_setItsErrorHandler(CEthernetCustomerInterface* me, CErrorHandler* errorHandler);
void CEthernetCustomerInterface_setItsParameterManager(CEthernetCustomerInterface* me,
                                                       CParameterManager* parameterManager);

// Decodes a whole request payload into the answer payload.
void CEthernetCustomerInterface_decodeRequest(CEthernetCustomerInterface* me, CFrameBuffer* request,
                                              CFrameBuffer* response);
// One command each; the request's read position stands behind the command byte.
void CEthernetCustomerInterface_readParameter(CEthernetCustomerInterface* me, CFrameBuffer* request,
                                              CFrameBuffer* response);
void CEthernetCustomerInterface_writeParameter(CEthernetCustomerInterface* me, CFrameBuffer* request,
                                               CFrameBuffer* response);
void CEthernetCustomerInterface_getErrorStatus(CEthernetCustomerInterface* me, CFrameBuffer* request,
                                               CFrameBuffer* response);
void CEthernetCustomerInterface_resetErrors(CEthernetCustomerInterface* me, CFrameBuffer* request,
                                            CFrameBuffer* response);

#endif
