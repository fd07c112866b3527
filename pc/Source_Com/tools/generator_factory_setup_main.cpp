// generator-factory-setup: gives a generator, over its service port, the
// set-up a new generator leaves the factory with, as the factory's service
// PC does: the board's identity (device type, product code, hardware
// version, serial number) and its identity record, the clock, all saved.
// Usage:
//   generator-factory-setup HOST PORT ACCESS_CODE_SETTINGS DEVICE_TYPE PRODUCT_CODE HARDWARE_VERSION SERIAL
// ACCESS_CODE_SETTINGS is the log-on constants' file (the device's
// AccessCode.conf); the numbers are decimal or 0x-hexadecimal. It logs on
// at the factory role, takes control, writes parameters 1, 2, 11 and 3, asks
// the device to write its identity record (460), sets the clock (337) to
// the host's time and saves the parameters. Exit status 0 when done, 1 when
// a step failed (named on the standard error stream with its error code),
// 2 for a usage error.

#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/CComInterfaceConfiguration.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Com/ComParameterIndices.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <functional>

namespace {

// The user role of the factory log-on (access level 4).
constexpr quint32 kFactorySetupRole = 2;
// Exchange and transfer time-outs, ms: a device that is still starting
// answers late.
constexpr int kFactorySetupExchangeMs = 20000;
constexpr int kFactorySetupTransferMs = 10000;

bool factorySetupNumber(const char* text, quint32* value)
{
    bool ok = false;
    *value = QString::fromLocal8Bit(text).toUInt(&ok, 0);
    return ok;
}

CComParamVal factorySetupValue(int index, const CComVariant& value) { return CComParamVal(index, 1, value, 0); }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    quint32 port = 0;
    quint32 deviceType = 0;
    quint32 productCode = 0;
    quint32 hardwareVersion = 0;
    quint32 serial = 0;
    if (argc != 8 || !factorySetupNumber(argv[2], &port) || port == 0 || port > 65535 ||
        !factorySetupNumber(argv[4], &deviceType) || !factorySetupNumber(argv[5], &productCode) ||
        !factorySetupNumber(argv[6], &hardwareVersion) || !factorySetupNumber(argv[7], &serial)) {
        std::fprintf(stderr,
                     "usage: %s HOST PORT ACCESS_CODE_SETTINGS DEVICE_TYPE PRODUCT_CODE HARDWARE_VERSION SERIAL\n",
                     argv[0]);
        return 2;
    }
    CComAsipMaster::setAccessCodeSettingsFile(QString::fromLocal8Bit(argv[3]));
    CComAsipEthernetMaster master;
    master.setInterfaceConfiguration(CComInterfaceEthernetConfiguration(QString::fromLocal8Bit(argv[1]), int(port)));
    master.setExchangeTimeouts(kFactorySetupExchangeMs, kFactorySetupTransferMs);

    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    CComVariant now(CComVariant::tim96);
    now.setTim96(CComTim96{quint64(nowMs / 1000), quint32(nowMs % 1000) * 1000});
    struct Step {
        const char* what;
        std::function<E_ComErrorCode()> run;
    };
    const Step steps[] = {
        {"connect", [&] { return master.connectToDevice(); }},
        {"take control", [&] { return master.takeControl(); }},
        {"factory log-on", [&] { return master.setUserRole(kFactorySetupRole); }},
        {"device type (1)",
         [&] { return master.writeParameter(factorySetupValue(kParamDeviceTypeZq, CComVariant(deviceType, CComVariant::uint32))); }},
        {"product code (2)",
         [&] { return master.writeParameter(factorySetupValue(kParamProductCode, CComVariant(productCode, CComVariant::uint32))); }},
        {"hardware version (11)",
         [&] {
             return master.writeParameter(factorySetupValue(kParamHardwareVersion, CComVariant(hardwareVersion, CComVariant::uint32)));
         }},
        {"serial number (3)",
         [&] { return master.writeParameter(factorySetupValue(kParamSerialNumber, CComVariant(serial, CComVariant::uint32))); }},
        {"identity record (460)",
         [&] { return master.writeParameter(factorySetupValue(kParamWriteDeviceId, CComVariant(quint32(1), CComVariant::uint8))); }},
        {"clock (337)", [&] { return master.writeParameter(factorySetupValue(kParamSystemTime, now)); }},
        {"save", [&] { return master.saveParameters(); }},
    };
    for (const Step& step : steps) {
        const E_ComErrorCode code = step.run();
        if (!comIsSuccess(code)) {
            std::fprintf(stderr, "generator-factory-setup: %s failed with error %d\n", step.what, int(code));
            master.disconnectFromDevice();
            return 1;
        }
    }
    master.releaseControl();
    master.disconnectFromDevice();
    return 0;
}
