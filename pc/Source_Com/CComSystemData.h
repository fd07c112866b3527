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

    // Each from the device parameter of Source_Com/ComParameterIndices.h:
    qint32 deviceType = 0;       // kParamDeviceType
    qint32 softwareVersion = 0;  // kParamSoftwareVersion
    qint32 integrationLevel = 0; // kParamIntegrationLevel
    qint32 additionalId = 0;     // kParamAdditionalId; 0 when unknown to the device
    quint32 extendedInfo = 0;    // kParamExtendedInfo, or its fallback when that cannot be read
    quint32 serialNumber = 0;    // kParamSerialNumber; 0 when the device does not give it
};
