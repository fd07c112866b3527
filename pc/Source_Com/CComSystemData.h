// Identity numbers of a device as a backend reads them.
#pragma once

#include <QtGlobal>

class CComSystemData
{
public:
    CComSystemData() = default;
    CComSystemData(const CComSystemData& other) = default;
    CComSystemData& operator=(const CComSystemData& other) = default;
    virtual ~CComSystemData() = default;

    qint32 deviceType = 0;       // controller parameter 105
    qint32 softwareVersion = 0;  // controller parameter 396
    qint32 integrationLevel = 0; // controller parameter 15
    qint32 additionalId = 0;     // controller parameter 459; 0 when unknown to the device
    quint32 extendedInfo = 0;    // controller parameter 106, or 621 when 106 cannot be read
};
