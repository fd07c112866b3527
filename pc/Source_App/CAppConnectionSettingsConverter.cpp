/*
 * Checks each serial field against the list of values the serial side knows. The converters differ
 * only in that list, the fallback and the texts; all of them go through pass, which returns a
 * known value unchanged and reports any other one before replacing it.
 */
#include "Source_App/CAppConnectionSettingsConverter.h"

#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include <initializer_list>

namespace {

const char* const kSettingsConverterSourceFile = "Source_App\\CAppConnectionSettingsConverter";

// text must hold one %1, which takes the rejected value. A baud rate of 14400, for example, is
// reported as "Unknown Baudrate 14400!" and comes back as 9600.
int pass(int value, std::initializer_list<int> known, int fallback, const char* function, const char* text)
{
    for (int k : known)
        if (k == value)
            return value;
    // The line reported is the same for every converter, so the function name is what tells them
    // apart.
    CMessageHandler::getInstance()->handleException(
        CException(kSettingsConverterSourceFile, function, __LINE__, TOOL_ERROR_GUI_UNEXPECTED_VALUE,
                   QString::fromLatin1(text).arg(value)),
        nullptr, "", 3, true);
    return fallback;
}

} // namespace

CAppConnectionSettingsConverter::~CAppConnectionSettingsConverter() = default;

int CAppConnectionSettingsConverter::convertDataSettings(int value) const
{
    return pass(value, {0, 1}, 0, "convertDataSettings", "Unknown data settings value: %1");
}

int CAppConnectionSettingsConverter::convertParity(int value) const
{
    return pass(value, {0, 1, 2}, 0, "convertParity", "Unknown parity value: %1");
}

int CAppConnectionSettingsConverter::convertStopBit(int value) const
{
    return pass(value, {0, 1}, 0, "convertStopBit", "Unknown stop bit value: %1");
}

int CAppConnectionSettingsConverter::convertFlowControl(int value) const
{
    return pass(value, {0, 1, 2}, 0, "convertFlowControl", "Unknown flow control value: %1");
}

int CAppConnectionSettingsConverter::convertBaudRate(int value) const
{
    return pass(value, {9600, 19200, 38400, 57600, 115200}, kFallbackBaudRate, "convertBaudRate",
                "Unknown Baudrate %1!");
}

int CAppConnectionSettingsConverter::convertSerialProtocolType(int value) const
{
    return pass(value, {0, 1, 2, 3}, 0, "convertSerialProtocolType", "Unknown protocol type: %1");
}
