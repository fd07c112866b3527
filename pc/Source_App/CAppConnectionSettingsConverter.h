// CAppConnectionSettingsConverter: the serial fields of the connection
// settings turned into the values of the serial configuration record. The
// two sides use the same numbers; a value the serial side does not know is
// reported as program error 20751 through the message handler and replaced
// by the fallback (0, or 9600 for the baud rate). Never throws.
#pragma once

class CAppConnectionSettingsConverter
{
public:
    CAppConnectionSettingsConverter() = default;
    virtual ~CAppConnectionSettingsConverter();

    static constexpr int kFallbackBaudRate = 9600;

    int convertDataSettings(int value) const;       // 0, 1
    int convertParity(int value) const;             // 0, 1, 2
    int convertStopBit(int value) const;            // 0, 1
    int convertFlowControl(int value) const;        // 0, 1, 2
    int convertBaudRate(int value) const;           // 9600, 19200, 38400, 57600, 115200
    int convertSerialProtocolType(int value) const; // 0, 1, 2, 3
};
