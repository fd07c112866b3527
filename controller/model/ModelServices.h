#ifndef MODEL_SERVICES_H
#define MODEL_SERVICES_H

// What the parameters and the parameter manager need of the subsystems above
// the model: the error handler and the logging manager (system), the
// interface manager (interfaces), the CANopen fronts (canopen) and the
// network managers (update). Each of these subsystems fills its table with
// its own operations and installs it once at start (the system in
// OSystemServicesPackage_init, the others in their package initialisers);
// the model never includes their headers.
//
// Without a table the model sees no such service: the getters answer null,
// reports and log entries are dropped (a report answers 1, "not queued"),
// every interface has level 1 and none holds control access, no CAN line
// exists.

#include <atomic>
#include <cstdint>

struct CErrorHandler;
struct CLoggingManager;
struct CInterfaceManager;

// Class of an error report (signed 32-bit): 0 warning, 1 alarm, 3 information.
// Any other value is accepted and counted as information.
typedef std::int32_t ErrorClass;
constexpr ErrorClass kErrorClassWarning = 0;
constexpr ErrorClass kErrorClassAlarm = 1;
constexpr ErrorClass kErrorClassInformation = 3;

// The error handler and the logging manager, installed by the system.
struct ModelSystemServices {
    CErrorHandler* (*getErrorHandler)(void);  // CErrorHandler_getInstance
    // CErrorHandler_reportError / _unreportError: 0 queued, 1 not
    int (*reportError)(CErrorHandler* me, ErrorClass errorClass, std::uint32_t errorNumber, std::uint32_t value,
                       std::uint32_t source);
    int (*unreportError)(CErrorHandler* me, ErrorClass errorClass, std::uint32_t errorNumber, std::uint32_t value,
                         std::uint32_t source);
    CLoggingManager* (*getLoggingManager)(void);  // CLoggingManager_getInstance
    void (*logEvent)(CLoggingManager* me, std::uint32_t code, std::int32_t value1, std::int32_t value2);
    void (*logParameterChange)(CLoggingManager* me, std::int32_t interfaceId, std::int32_t accessLevel,
                               std::uint16_t index, std::uint8_t subindex);
};

// The interface manager, installed by the interfaces.
struct ModelInterfaceServices {
    CInterfaceManager* (*getInterfaceManager)(void);  // CInterfaceManager_getInstance
    // 1 when the interface does not hold control access, 0 when it does
    int (*isNotInControl)(CInterfaceManager* me, std::uint8_t interfaceId);
    // access level 1..5 of the interface's session
    int (*getAccessLevel)(CInterfaceManager* me, std::uint8_t interfaceId);
};

// Installs a table (null removes it). The table must outlive its use.
void ModelServices_setSystem(const ModelSystemServices* table);
void ModelServices_setInterfaces(const ModelInterfaceServices* table);

// Calls through the installed tables, with the answers above when a table is missing.
CErrorHandler* ModelServices_getErrorHandler(void);
int ModelServices_reportError(CErrorHandler* handler, ErrorClass errorClass, std::uint32_t errorNumber,
                              std::uint32_t value, std::uint32_t source);
int ModelServices_unreportError(CErrorHandler* handler, ErrorClass errorClass, std::uint32_t errorNumber,
                                std::uint32_t value, std::uint32_t source);
CLoggingManager* ModelServices_getLoggingManager(void);
void ModelServices_logEvent(CLoggingManager* manager, std::uint32_t code, std::int32_t value1, std::int32_t value2);
void ModelServices_logParameterChange(CLoggingManager* manager, std::int32_t interfaceId, std::int32_t accessLevel,
                                      std::uint16_t index, std::uint8_t subindex);
CInterfaceManager* ModelServices_getInterfaceManager(void);
int ModelServices_isNotInControl(CInterfaceManager* manager, std::uint8_t interfaceId);
int ModelServices_getAccessLevel(CInterfaceManager* manager, std::uint8_t interfaceId);

#endif
