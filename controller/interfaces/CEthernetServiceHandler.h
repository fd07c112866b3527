#ifndef CETHERNET_SERVICE_HANDLER_H
#define CETHERNET_SERVICE_HANDLER_H

// The service protocol over TCP: listens on every local address, port
// 60001, and serves up to five clients at once in five fixed slots. Slot i
// works as the interface registered "EthernetServiceInterface<i>", so access
// level and control access belong to the slot. For each accepted connection
// the handler builds the chain service interface - application layer
// (EthernetIFC) - Ethernet data link layer - bus logger and takes it down
// when the connection ends; then the slot's control access is released and
// its session drops to the default level with a new challenge, so the next
// client in the slot starts fresh. Parameter 572 (on/off) and 573 (size
// limit) drive the slots' bus logs "<kBusLogFolder>/EthernetIfc<i>.busLog".
//
// A plain object without a thread: its code runs in the start-up step, the
// server's accept thread, the link layers' and readers' threads and the
// threads that write 572. `mutex` guards the slot table; accept, close and
// shutdown hold it. `loggerMutex` guards the slots' bus loggers and their
// settings; the 572 observer takes only this one.
//
// Lock order, one for all threads: `mutex`, then a link layer's frameMutex,
// then its applicationMutex, then `loggerMutex`. A connection's request runs
// under its link layer's locks and may write parameters whose observers come
// back here (a parameter reset reaches the 572 observer), so nothing taken
// after the link layer's locks may take `mutex`; nothing is taken while
// `loggerMutex` is held except the loggers' own locks.

#include <cstdint>

#include "base/ErrorNumbers.h"
#include "framework/RiCOS.h"
#include "interfaces/CBusComLogger.h"
#include "interfaces/InterfaceDefs.h"

struct CAdapter;
struct CErrorHandler;
struct CParameterManager;
struct CInterfaceManager;
struct CServiceApplicationLayer;
struct CEthernetDataLinkLayer;
struct IServiceInterface;

constexpr int kEthServiceSlots = 5;
constexpr const char kEthServiceDefaultAddress[] = ":60001";
constexpr std::uint16_t kParamLogEthernetIfc = 572;
constexpr std::uint16_t kParamLogBusLogFilesize = 573;
// Warnings: kErrorEthServerOpen, kErrorEthBusLogSettings.

// How the handler builds, starts and ends the service interface object of a
// slot. The default builds a CServiceInterface; tests may install another.
struct EthServiceInterfaceOps {
    void* (*create)(std::int32_t interfaceType, const char* name, InterfaceId id);
    IServiceInterface* (*serviceInterface)(void* object);
    void (*connect)(void* object, CServiceApplicationLayer* applicationLayer);  // may be null
    int (*start)(void* object);
    void (*terminate)(void* object);  // ends it; it frees itself
    void (*destroy)(void* object);    // frees one that was never started
};

struct CEthernetServiceHandler {
    std::int32_t serverDescriptor;              // -1 when the open failed
    InterfaceId interfaceIds[kEthServiceSlots];
    RiCOSMutex mutex;
    CAdapter* itsAdapter;
    CBusComLogger* busLoggers[kEthServiceSlots];
    CErrorHandler* itsErrorHandler;
    CEthernetDataLinkLayer* linkLayers[kEthServiceSlots];
    CParameterManager* itsParameterManager;
    CServiceApplicationLayer* applicationLayers[kEthServiceSlots];
    void* serviceInterfaces[kEthServiceSlots];
    CInterfaceManager* itsInterfaceManager;
    std::uint16_t boundPort;                    // port the server listens on, 0 when none
    RiCOSMutex loggerMutex;                     // guards busLoggers and their settings
};

// Listening address of handlers created afterwards ("ip:port"; ":0" takes a
// free port, printed once bound). Null restores ":60001".
void CEthernetServiceHandler_setListenAddress(const char* address);
// Service-interface builder of handlers' later connections; null restores
// the default.
void CEthernetServiceHandler_setServiceInterfaceOps(const EthServiceInterfaceOps* ops);

CEthernetServiceHandler* CEthernetServiceHandler_Create(void);
void CEthernetServiceHandler_Init(CEthernetServiceHandler* me);
// Forgets its references and frees; closes neither server nor connections.
void CEthernetServiceHandler_Destroy(CEthernetServiceHandler* me);
// Closes the server and waits until every slot is free (tests and shutdown).
void CEthernetServiceHandler_shutdown(CEthernetServiceHandler* me, long timeoutMs);

// Accept callback of the server: 0 taken, -1 refused (the adapter closes it).
int CEthernetServiceHandler_acceptCallback(void* instance, void* peerAddress, int connectionDescriptor);
void CEthernetServiceHandler_connectionClosedCallback(void* instance, std::uint8_t connectionIndex);
void CEthernetServiceHandler_busLogCallback(void* instance, std::uint8_t connectionIndex, const std::uint8_t* bytes,
                                            std::uint16_t count, std::uint8_t direction,
                                            const std::uint8_t* secretMask);
// Applies 572/573 to slot `which` (0-4) or to all (5). 0 done, 1 refused
// (message and warning kErrorEthBusLogSettings; also when no slot has a logger).
int setEthernetBusComLoggerSettings(CEthernetServiceHandler* me, int which);
int CEthernetServiceHandler_paramObserverCallback(void* context, std::uint16_t index, std::uint8_t subindex,
                                                  void* value, std::int32_t level, std::uint8_t interfaceId);

// Slots in use.
int CEthernetServiceHandler_countConnections(CEthernetServiceHandler* me);
std::uint16_t CEthernetServiceHandler_getBoundPort(const CEthernetServiceHandler* me);

CAdapter* CEthernetServiceHandler_getItsAdapter(const CEthernetServiceHandler* me);
void CEthernetServiceHandler_setItsAdapter(CEthernetServiceHandler* me, CAdapter* adapter);
CErrorHandler* CEthernetServiceHandler_getItsErrorHandler(const CEthernetServiceHandler* me);
void CEthernetServiceHandler_setItsErrorHandler(CEthernetServiceHandler* me, CErrorHandler* errorHandler);
CParameterManager* CEthernetServiceHandler_getItsParameterManager(const CEthernetServiceHandler* me);
void CEthernetServiceHandler_setItsParameterManager(CEthernetServiceHandler* me, CParameterManager* manager);

#endif
