// Reading the update definition (UpdateFileDefinition.xml) with Expat.

#include <expat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "model/CParameterManager.h"
#include "sim/SimBoard.h"
#include "update/CANopenNetworkDefs.h"
#include "update/CGenericSoftwareUpdaterRecord.h"
#include "update/CUpdateDefinitionEntry.h"
#include "update/UpdateDefs.h"

namespace {

constexpr char kRootElement[] = "GenericUpdateInformation";
constexpr char kComponentElement[] = "Component";

// The reader's state that Expat hands to the element handlers.
struct DefinitionReader {
    int depth;
    CGenericSoftwareUpdater* updater;
};

// A number as the definition writes it: after white space "0x" and hex
// digits, or decimal digits; reading stops at the first other character.
// False when no digit follows.
bool readNumber(const char* text, std::uint64_t* out) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' || *text == '\v') {
        ++text;
    }
    int base = 10;
    if (text[0] == '0' && text[1] == 'x') {
        base = 16;
        text += 2;
    }
    std::uint64_t value = 0;
    bool any = false;
    for (;; ++text) {
        int digit;
        const char c = *text;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            break;
        }
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        any = true;
    }
    if (any) {
        *out = value;
    }
    return any;
}

template <typename T>
void readField(const char* text, T* field) {
    std::uint64_t value = 0;
    if (readNumber(text, &value)) {
        *field = static_cast<T>(value);  // cut to the field's width
    }
}

std::uint8_t formatOf(const char* text) {
    if (std::strcmp(text, "bin") == 0) {
        return eDownloadBinary;
    }
    if (std::strcmp(text, "hex") == 0) {
        return eDownloadIntelHex;
    }
    if (std::strcmp(text, "localTarBz") == 0) {
        return eDownloadLocalTarBz;
    }
    return eDownloadNone;
}

void readRoot(CGenericSoftwareUpdater* me, const char** attributes) {
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        const char* name = attributes[i];
        const char* value = attributes[i + 1];
        std::uint64_t number = 0;
        if (std::strcmp(name, "IntegrationLevel") == 0 && readNumber(value, &number)) {
            me->integrationLevel = static_cast<std::uint32_t>(number);
            me->hasIntegrationLevel = 1;
        } else if (std::strcmp(name, "SystemDeviceTypeZQ") == 0 && readNumber(value, &number)) {
            me->systemDeviceTypeZQ = static_cast<std::uint32_t>(number);
            me->hasSystemDeviceTypeZQ = 1;
        } else if (std::strcmp(name, "SystemProductCode") == 0 && readNumber(value, &number)) {
            me->systemProductCode = static_cast<std::uint32_t>(number);
            me->hasSystemProductCode = 1;
        }
    }
}

void readComponent(CGenericSoftwareUpdater* me, const char** attributes) {
    CUpdateDefinitionEntry* entry = CUpdateDefinitionEntry_Create();
    if (entry == nullptr) {
        return;  // out of memory: this component is left out
    }
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        const char* name = attributes[i];
        const char* value = attributes[i + 1];
        if (std::strcmp(name, "DeviceTypeZQ") == 0) {
            readField(value, &entry->deviceTypeZQ);
        } else if (std::strcmp(name, "ProductCode") == 0) {
            readField(value, &entry->productCode);
        } else if (std::strcmp(name, "requestedHardwareVersion") == 0) {
            readField(value, &entry->requestedHardwareVersion);
        } else if (std::strcmp(name, "newSoftwareVersion") == 0) {
            readField(value, &entry->newSoftwareVersion);
        } else if (std::strcmp(name, "timeoutForErase") == 0) {
            readField(value, &entry->timeoutForErase);
        } else if (std::strcmp(name, "timeoutForTransfer") == 0) {
            readField(value, &entry->timeoutForTransfer);
        } else if (std::strcmp(name, "downloadFormat") == 0) {
            entry->downloadFormat = formatOf(value);
        } else if (std::strcmp(name, "forceUpdate") == 0) {
            readField(value, &entry->forceUpdate);
        } else if (std::strcmp(name, "blockSize") == 0) {
            readField(value, &entry->blockSize);
        } else if (std::strcmp(name, "fileName") == 0) {
            // A name outside ./UpdateFiles would let an archive send any file
            // of the controller to a slave: the entry then has no file.
            if (CGenericSoftwareUpdater_isConfinedFileName(value)) {
                CUpdateDefinitionEntry_setFileName(entry, value);
            } else {
                CUpdateDefinitionEntry_setFileName(entry, nullptr);
                std::printf("CGenericSoftwareUpdater: component file name refused (outside ./%s): %.*s\n",
                            kUpdateFilesFolder, static_cast<int>(kUpdateFileNameMax), value);
            }
        }
    }
    me->definitionList.push_back(entry);
}

}  // namespace

void CGenericSoftwareUpdater_xmlStartElement(void* userData, const char* name, const char** attributes) {
    auto* reader = static_cast<DefinitionReader*>(userData);
    if (reader->depth == 0 && std::strcmp(name, kRootElement) == 0) {
        readRoot(reader->updater, attributes);
    } else if (reader->depth == 1 && std::strcmp(name, kComponentElement) == 0) {
        readComponent(reader->updater, attributes);
    }
    ++reader->depth;
}

void CGenericSoftwareUpdater_xmlEndElement(void* userData, const char* /*name*/) {
    --static_cast<DefinitionReader*>(userData)->depth;
}

void CGenericSoftwareUpdater_clearComponentList(CGenericSoftwareUpdater* me) {
    for (CUpdateDefinitionEntry* entry : me->definitionList) {
        CUpdateDefinitionEntry_Destroy(entry);
    }
    me->definitionList.clear();
}

int CGenericSoftwareUpdater_parseUpdateDefinition(std::FILE* file, CGenericSoftwareUpdater* me) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) {
        return -1;
    }
    DefinitionReader reader{0, me};
    XML_SetUserData(parser, &reader);
    XML_SetElementHandler(parser, CGenericSoftwareUpdater_xmlStartElement, CGenericSoftwareUpdater_xmlEndElement);
    std::vector<char> block(kUpdateDefinitionBlock);
    int result = 0;
    for (;;) {
        const std::size_t count = std::fread(block.data(), 1, block.size(), file);
        if (std::ferror(file) != 0) {
            result = -1;
            break;
        }
        const int final = count < block.size() ? 1 : 0;
        if (XML_Parse(parser, block.data(), static_cast<int>(count), final) == XML_STATUS_ERROR) {
            result = -1;
            break;
        }
        if (final != 0) {
            break;
        }
    }
    XML_ParserFree(parser);
    return result;
}

int CGenericSoftwareUpdater_readUpdateDefinition(CGenericSoftwareUpdater* me, const char* path) {
    CGenericSoftwareUpdater_clearComponentList(me);
    // Nothing of an earlier definition may stand in for an attribute this one lacks.
    me->integrationLevel = 0;
    me->systemDeviceTypeZQ = 0;
    me->systemProductCode = 0;
    me->hasIntegrationLevel = 0;
    me->hasSystemDeviceTypeZQ = 0;
    me->hasSystemProductCode = 0;
    if (path == nullptr) {
        return -EINVAL;
    }
    std::FILE* file = std::fopen(simBoardPath(path).c_str(), "r");
    if (file == nullptr) {
        return -errno;
    }
    const int result = CGenericSoftwareUpdater_parseUpdateDefinition(file, me);
    std::fclose(file);
    return result;
}

int CGenericSoftwareUpdater_isDefinitionForThisSystem(CGenericSoftwareUpdater* me) {
    if (me->hasSystemDeviceTypeZQ == 0 || me->hasSystemProductCode == 0) {
        return 0;
    }
    std::uint32_t deviceType = 0;
    std::uint32_t productCode = 0;
    if (CParameterManager_getValue(me->itsCParameterManager, kParamDeviceTypeZQ, 1, &deviceType, sizeof deviceType) != 0 ||
        CParameterManager_getValue(me->itsCParameterManager, kParamProductCodeOwn, 1, &productCode,
                                   sizeof productCode) != 0) {
        return 0;
    }
    return deviceType == me->systemDeviceTypeZQ && productCode == me->systemProductCode ? 1 : 0;
}

int CGenericSoftwareUpdater_isConfinedFileName(const char* name) {
    // A ':' would end the path in the file device's address ("path:flags:mode").
    if (name == nullptr || name[0] == '/' || std::strchr(name, ':') != nullptr) {
        return 0;
    }
    // Segments between '/'; "." is passed over, ".." refused; the first real
    // segment must be the update folder and something must follow it.
    std::string text(name);
    std::size_t start = 0;
    int real = 0;
    bool inFolder = false;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string segment = text.substr(start, end - start);
        start = end + 1;
        if (segment.empty() || segment == ".") {
            continue;
        }
        if (segment == "..") {
            return 0;
        }
        if (real == 0) {
            inFolder = segment == kUpdateFilesFolder;
        }
        ++real;
    }
    return inFolder && real >= 2 ? 1 : 0;
}
