// Result codes of the communication layer (E_ComErrorCode).
//
// One range per layer; a value is a success exactly when its low eight bits
// are zero, so every range's NONE value counts as success. Callers test
// with comIsSuccess() only. A refused parameter item carries
// TOOL_ERROR_PARAM_VALUE_NONE plus the device's status byte, which may be a
// value without a name.
#pragma once

#include <QMetaType>

enum E_ComErrorCode : int {
#define COM_ERROR(value, name) name = value,
#include "Source_Com/ComErrorCodes.def"
#undef COM_ERROR
    // A text that is no number or no valid time text; it has no text key.
    TOOL_ERROR_VARIANT_INVALID_TEXT = 9476
};

Q_DECLARE_METATYPE(E_ComErrorCode)

// True when the code reports success (low eight bits zero).
constexpr bool comIsSuccess(int code) { return (code & 0xFF) == 0; }

// True for a time-out: the device did not answer (the request may have
// reached it all the same); 526 on an older generator's line: nothing came.
constexpr bool comIsNoAnswer(int code)
{
    return code == TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT || code == TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT ||
           code == TOOL_ERROR_SERIAL_TIMEOUT_OR_NOT_ENOUGH_DATA || code == TOOL_ERROR_COM_CONNECTION_TIMEOUT ||
           code == TOOL_ERROR_ETHERNET_CONNECTION_TIMEOUT || code == TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE;
}

// The code of a parameter item that the device answered with the status byte.
constexpr E_ComErrorCode comParamValueError(quint8 deviceStatus)
{
    return static_cast<E_ComErrorCode>(TOOL_ERROR_PARAM_VALUE_NONE + deviceStatus);
}
