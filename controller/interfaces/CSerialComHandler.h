#ifndef C_SERIAL_COM_HANDLER_H
#define C_SERIAL_COM_HANDLER_H

// Builds the two serial interfaces of the service protocol once and keeps
// them configured from their parameters:
//   index 0  service interface  "SerialServiceInterface", "ServiceIFC",
//            application-layer type 2, link layer 0 (port hardware 5),
//            bus log "/tmp/ServiceIfc.busLog", parameters 550..553, 570
//   index 1  customer interface "SerialCustomerInterface", "CustomerIFC",
//            type 3, link layer 1 (hardware 6), "/tmp/CustomerIfc.busLog",
//            parameters 554..557, 571
// Each interface is a chain: service interface object, service application
// layer, serial link layer, bus logger. Line mode texts (550/554):
// "RS232:flex", "RS232:fix", "RS485:flex", "RS485:fix"; "flex" searches the
// master's baud rate, "fix" uses 551/555.
//
// A pre-write observer refuses inconsistent values (an RS232 mode brings
// slave address 2 with it, written only once the mode write went through;
// addresses change only in an RS485 mode; fixed rates are the five standard
// ones); a post-write observer queues the change to the handler's
// statechart, which applies it on its task (the main task by default).
// Refused settings are reported as warnings kErrorServiceIfcSettings/kErrorCustomerIfcSettings (line) and
// kErrorServiceIfcBusLog/kErrorCustomerIfcBusLog (bus log), value 0, source 0.
//
// The service interface object and the bus logger are reached through the
// SerialComParts table, filled by their owners at start; the interface is
// registered with the interface manager (or through the table's own
// registration, when it has one).

#include <atomic>
#include <cstdint>

#include "base/ErrorNumbers.h"
#include "framework/Framework.h"
#include "interfaces/IServiceInterface.h"
#include "model/ParameterTypes.h"

struct CParameterManager;
struct CErrorHandler;
struct CServiceApplicationLayer;
struct CSerialLinkLayer;

// Parameters of the serial interfaces.
constexpr std::uint16_t kParamServiceIfcSetting = 550;
constexpr std::uint16_t kParamServiceIfcFixBaudRate = 551;
constexpr std::uint16_t kParamServiceIfcSlaveAddress = 552;
constexpr std::uint16_t kParamServiceIfcMaxSlaveAddress = 553;
constexpr std::uint16_t kParamCustomerIfcSetting = 554;
constexpr std::uint16_t kParamCustomerIfcFixBaudRate = 555;
constexpr std::uint16_t kParamCustomerIfcSlaveAddress = 556;
constexpr std::uint16_t kParamCustomerIfcMaxSlaveAddress = 557;
constexpr std::uint16_t kParamLogSerialServiceIfc = 570;
constexpr std::uint16_t kParamLogSerialCustomerIfc = 571;
constexpr std::uint16_t kParamLogBusLogFileSize = 573;
// Parameters per interface from the setting on: setting, rate, address, highest address.
constexpr std::uint16_t kSerialIfcParameterStride = 4;

// Warnings of the serial interfaces: kErrorServiceIfcSettings,
// kErrorCustomerIfcSettings, kErrorServiceIfcBusLog, kErrorCustomerIfcBusLog.

constexpr int kSerialInterfaceCount = 2;
constexpr std::uint8_t kSerialNoInterfaceId = 255;

// Bus-log direction codes of a logged line.
constexpr std::int32_t kBusLogIn = 1;
constexpr std::int32_t kBusLogOut = 2;

// The parts of an interface that other units own. Every function gets the
// table's context first. A missing service interface makes the start fail,
// a missing bus logger the logging settings be refused; without
// registerInterface the interface manager registers the interface.
struct SerialComParts {
    void* context;
    // Registers the interface by name: its id, 255 when refused (null:
    // CInterfaceManager_registerInterface).
    std::uint8_t (*registerInterface)(void* context, const char* name, int fixedLevel);
    // Creates and starts the service interface object of the interface:
    // its operation table, null when it could not be made.
    IServiceInterface* (*createServiceInterface)(void* context, std::int32_t interfaceType, const char* name,
                                                 std::uint8_t interfaceId);
    // Bus logger of a file: a logger, null when it could not be made.
    void* (*createBusLogger)(void* context, const char* path);
    // Switches logging on with the size limit in bytes (the file is emptied): 0 done, 1 refused.
    int (*setLogging)(void* context, void* logger, std::uint32_t sizeLimit);
    // Switches logging off: 0.
    int (*stopLogging)(void* context, void* logger);
    // One line of bytes with the direction code (kBusLogIn, kBusLogOut): 0, 1 lost.
    int (*logData)(void* context, void* logger, const std::uint8_t* bytes, std::uint16_t count,
                   std::int32_t direction);
    // Frees a logger of createBusLogger when the handler goes (null: the
    // loggers are left to whoever made them).
    void (*destroyBusLogger)(void* context, void* logger);
    // Ends a service interface of createServiceInterface when the handler
    // goes, after its application layer (null: left to whoever made it).
    void (*endServiceInterface)(void* context, IServiceInterface* serviceInterface);
};

// Line settings as passed to a link layer.
struct SerialLineSettings {
    std::uint32_t baudRate;
    std::uint8_t fixedRate;
    std::int32_t rs485;
    std::uint8_t slaveAddress;
    std::uint8_t maxSlaveAddress;
};

struct CSerialComHandler {
    RiCReactive reactive;
    std::atomic<std::uint8_t> customerInterfaceStarted;
    std::atomic<std::uint8_t> serviceInterfaceStarted;
    void* busLoggers[kSerialInterfaceCount];
    CErrorHandler* errorHandler;
    CParameterManager* parameterManager;
    CServiceApplicationLayer* applicationLayers[kSerialInterfaceCount];
    CSerialLinkLayer* linkLayers[kSerialInterfaceCount];
    IServiceInterface* serviceInterfaces[kSerialInterfaceCount];
    SerialComParts parts;
    std::int32_t rootState;  // 0 before the start, 1 ready
    // The settings each link layer last accepted (on the handler's task):
    // the same settings again leave its port open.
    SerialLineSettings appliedLine[kSerialInterfaceCount];
    bool lineApplied[kSerialInterfaceCount];
};

// A handler on the task (null: the main task) with the process's parameter
// manager and error handler; the observers are registered. Null when
// memory is short.
CSerialComHandler* CSerialComHandler_Create(RiCTask* task);
// The same with the parameter manager and error handler given.
CSerialComHandler* CSerialComHandler_CreateWith(RiCTask* task, CParameterManager* parameterManager,
                                                CErrorHandler* errorHandler);
// Frees the handler (what it built lives on). Null ignored.
void CSerialComHandler_Destroy(CSerialComHandler* me);

// Stores the parts table (copied); before the interfaces start.
void CSerialComHandler_setParts(CSerialComHandler* me, const SerialComParts* parts);

// Enters the state ready; 1 when started.
int CSerialComHandler_startBehavior(CSerialComHandler* me);

// Build and start one interface: 0 started; 1 when it was started before,
// a part could not be made, or its line settings were refused (the port
// then stays closed; a refused bus log alone does not fail the start).
int CSerialComHandler_startServiceInterface(CSerialComHandler* me);
int CSerialComHandler_startCustomerInterface(CSerialComHandler* me);

// Applies the line settings of interface 0/1 from its parameters: 0
// applied, 1 refused (message and warning kErrorServiceIfcSettings/kErrorCustomerIfcSettings). Settings equal to
// those the link layer runs with already count as applied and leave its
// port as it is (a parameter reset writes every value again).
int CSerialComHandler_setInterfaceSettings(CSerialComHandler* me, int interfaceIndex);
// Applies the bus-log settings (570/571 and 573): 0 applied, 1 refused
// (message and warning kErrorServiceIfcBusLog/kErrorCustomerIfcBusLog).
int CSerialComHandler_setSerialBusComLoggerSettings(CSerialComHandler* me, int interfaceIndex);

// Parameter observers (context: the handler). The pre-write check returns
// 0 to let the write go on, 1 to refuse it; the post-write reaction queues
// the change to the handler's statechart.
int paramOberserverCallbackForPreWrite(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                       AccessLevel level, std::uint8_t interfaceId);
int paramObserverCallbackForPostWrite(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                      AccessLevel level, std::uint8_t interfaceId);

// Traffic callback of both link layers: direction 0 received, 1 sent. The
// logger's result; 1 without logger or for another direction.
int CSerialComHandler_busLogCallback(void* handler, std::uint8_t interfaceIndex, const std::uint8_t* bytes,
                                     std::uint16_t count, std::int32_t direction);

// Statechart operations for the framework.
int CSerialComHandler_dispatchEvent(void* me, std::int16_t eventId);
void CSerialComHandler_initialTransition(void* me);

#endif
