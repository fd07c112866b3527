// Stand-in of the CSV export description until the data-file package
// comes: the target file and the device written into the header. Goes when
// its part comes.
#pragma once

#include "Source_Com/CComDeviceIdentification.h"

#include <QFileInfo>

class CAppDataToCsvInfo
{
public:
    CAppDataToCsvInfo(const QFileInfo& target, const CComDeviceInfo& device) : m_target(target), m_device(device) {}

    const QFileInfo& getTarget() const { return m_target; }
    const CComDeviceInfo& getDeviceInfo() const { return m_device; }

private:
    QFileInfo m_target;
    CComDeviceInfo m_device;
};
