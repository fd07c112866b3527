// Fuzz target: the update definition reader on mutated definition files.
// Every input is parsed into a fresh updater record, under the controller
// firmware's rules and under the test firmware's (every attribute required,
// numbers as scanf reads them); whatever the outcome, every entry's file
// name is none or a confined name of at most 100 characters, every download
// format is a known one, its presence bit is set exactly for a known one,
// and the preset bits of the header flags and of every mask stay set. Built with
// AddressSanitizer and UndefinedBehaviorSanitizer; under clang with
// libFuzzer, else with the driver of FuzzDriver.h.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "update/CGenericSoftwareUpdaterRecord.h"
#include "update/CUpdateDefinitionEntry.h"
#include "update/UpdateDefs.h"

namespace {

void parseWithRules(const std::uint8_t* data, std::size_t size, bool testFirmwareRules) {
    std::FILE* in = size == 0 ? std::tmpfile() : fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (in == nullptr)
        std::abort();
    CGenericSoftwareUpdater* me = new CGenericSoftwareUpdater();
    me->updateInformationFlags = kUpdateHeaderFlagsPreset;
    me->definitionRules.completeAttributes = testFirmwareRules ? 1 : 0;
    me->definitionRules.scanfNumbers = testFirmwareRules ? 1 : 0;
    CGenericSoftwareUpdater_parseUpdateDefinition(in, me);
    std::fclose(in);
    if ((me->updateInformationFlags & kUpdateHeaderFlagsPreset) != kUpdateHeaderFlagsPreset)
        std::abort();
    for (const CUpdateDefinitionEntry* entry : me->definitionList) {
        if (entry->downloadFormat > eDownloadLocalTarBz)
            std::abort();
        if (entry->fileName != nullptr && (std::strlen(entry->fileName) > kUpdateFileNameMax ||
                                           CGenericSoftwareUpdater_isConfinedFileName(entry->fileName) == 0))
            std::abort();
        if ((entry->presenceMask & kUpdateEntryMaskPreset) != kUpdateEntryMaskPreset)
            std::abort();
        if (((entry->presenceMask & eComponentDownloadFormat) != 0) != (entry->downloadFormat != eDownloadNone))
            std::abort();
    }
    CGenericSoftwareUpdater_clearComponentList(me);
    delete me;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    parseWithRules(data, size, false);
    parseWithRules(data, size, true);
    return 0;
}

#ifndef KM_LIBFUZZER
#include "FuzzDriver.h"

int main(int argc, char** argv) {
    const std::vector<std::string> corpus = {
        "<?xml version=\"1.0\"?>\n<GenericUpdateInformation IntegrationLevel=\"3,4\" SystemDeviceTypeZQ=\"0x10\" "
        "SystemProductCode=\"4711\">\n<Component DeviceTypeZQ=\"0xA01\" ProductCode=\"256\" "
        "requestedHardwareVersion=\"2\" newSoftwareVersion=\"8\" timeoutForErase=\"3000\" timeoutForTransfer=\"500\" "
        "downloadFormat=\"hex\" forceUpdate=\"0\" fileName=\"./UpdateFiles/dsp.hex\" blockSize=\"64\"/>\n"
        "<Component downloadFormat=\"bin\" fileName=\"UpdateFiles/fpga.bin\"/>\n</GenericUpdateInformation>\n"};
    const std::vector<std::string> words = {"<Component ", "/>", "<GenericUpdateInformation ", "fileName=\"",
                                            "-", "+", " ", "0x-", "99999999999", "date=\"", "GeneratorSystemId=\"",
                                            "../", "/etc/", "UpdateFiles/", ":", "\"", "0x", "downloadFormat=\"",
                                            "blockSize=\"", "<!--", "-->", "&amp;", "<![CDATA[", "\xff",
                                            "<!DOCTYPE a [<!ENTITY e \"x\">]>", std::string(120, 'a')};
    return fuzzDriverMain("update_definition_fuzz", argc, argv, corpus, words);
}
#endif
