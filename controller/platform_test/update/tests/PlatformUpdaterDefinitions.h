#ifndef PLATFORM_UPDATER_DEFINITIONS_H
#define PLATFORM_UPDATER_DEFINITIONS_H

// Update definitions for the update manager of the test firmware, shared by
// its tests and benchmarks: the header of this system and Component rows.

#include <cstdint>
#include <string>

// The definition's header for this system (parameters 1 and 2: 0x96, 4711).
constexpr char kPlatformUpdaterHeader[] =
    "date=\"2026-12-14\" author=\"km\" version=\"0.1\" IntegrationLevel=\"3\" SystemDeviceTypeZQ=\"0x96\" "
    "SystemProductCode=\"4711\" SoftwareVersion=\"0x01020304\" GeneratorSystemId=\"2\"";

// A Component row: identity, new version, format, file, force, block size.
inline std::string platformUpdaterEntry(std::uint32_t deviceType, std::uint32_t productCode, std::uint32_t hardware,
                                        std::uint32_t newVersion, const char* format, const std::string& file,
                                        int force = 0, unsigned blockSize = 64) {
    return "<Component DeviceTypeZQ=\"" + std::to_string(deviceType) + "\" ProductCode=\"" +
           std::to_string(productCode) + "\" requestedHardwareVersion=\"" + std::to_string(hardware) +
           "\" newSoftwareVersion=\"" + std::to_string(newVersion) +
           "\" timeoutForErase=\"3000\" timeoutForTransfer=\"500\" downloadFormat=\"" + format + "\" fileName=\"" +
           file + "\" forceUpdate=\"" + std::to_string(force) + "\" blockSize=\"" + std::to_string(blockSize) +
           "\"/>\n";
}

// A complete Component of the file name, device type and format.
inline std::string platformUpdaterComponent(const std::string& fileName, std::uint32_t deviceType = 0xA01,
                                            const char* format = "hex") {
    return "<Component DeviceTypeZQ=\"" + std::to_string(deviceType) +
           "\" ProductCode=\"256\" requestedHardwareVersion=\"2\" newSoftwareVersion=\"8\" timeoutForErase=\"3000\" "
           "timeoutForTransfer=\"500\" downloadFormat=\"" + format + "\" fileName=\"" + fileName +
           "\" forceUpdate=\"0\" blockSize=\"64\"/>\n";
}

inline std::string platformUpdaterDefinition(const std::string& header, const std::string& components) {
    return "<?xml version=\"1.0\"?>\n<GenericUpdateInformation " + header + ">\n" + components +
           "</GenericUpdateInformation>\n";
}

#endif
