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

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

int digitOf(char c, int base) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (base == 16 && c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (base == 16 && c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The digits at text in the base; reading stops at the first other
// character. False when there is none. A value beyond 64 bits saturates.
bool readDigits(const char* text, int base, std::uint64_t* out) {
    std::uint64_t value = 0;
    bool any = false;
    for (int digit = digitOf(*text, base); digit >= 0; digit = digitOf(*++text, base)) {
        const std::uint64_t next = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        value = next / static_cast<unsigned>(base) == value ? next : UINT64_MAX;
        any = true;
    }
    if (any) {
        *out = value;
    }
    return any;
}

// A number as the definition writes it, by the updater's rules
// (UpdateDefinitionRules::scanfNumbers). False when the text holds none.
bool readNumber(const char* text, bool scanfNumbers, std::uint32_t* out) {
    std::uint64_t value = 0;
    if (!scanfNumbers) {
        while (isBlank(*text)) {
            ++text;
        }
        if (text[0] == '0' && text[1] == 'x') {
            if (!readDigits(text + 2, 16, &value)) {
                return false;
            }
        } else if (!readDigits(text, 10, &value)) {
            return false;
        }
        *out = static_cast<std::uint32_t>(value);  // the low 32 bits
        return true;
    }
    // "0x%lx" first, then "%lu", with the unsigned long of the controller:
    // after "0x" (or in place of it) blanks and a sign may come
    const bool hex = text[0] == '0' && text[1] == 'x';
    const char* digits = hex ? text + 2 : text;
    while (isBlank(*digits)) {
        ++digits;
    }
    bool negative = false;
    if (*digits == '+' || *digits == '-') {
        negative = *digits == '-';
        ++digits;
    }
    if (!readDigits(digits, hex ? 16 : 10, &value)) {
        if (!hex) {
            return false;
        }
        *out = 0;  // "0x" without digits: "%lu" reads the 0
        return true;
    }
    std::uint32_t number = value > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(value);
    if (negative && value <= UINT32_MAX) {
        number = static_cast<std::uint32_t>(0u - number);
    }
    *out = number;
    return true;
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

// One attribute of the header: its bit, and where a number goes (none for
// a text of which only the presence counts, or a number that is only checked).
struct HeaderAttribute {
    const char* name;
    std::uint16_t bit;
    bool number;
    std::uint32_t CGenericSoftwareUpdater::*field;
    std::uint8_t CGenericSoftwareUpdater::*has;
};

const HeaderAttribute kHeaderAttributes[] = {
    {"date", eHeaderDate, false, nullptr, nullptr},
    {"author", eHeaderAuthor, false, nullptr, nullptr},
    {"version", eHeaderVersion, false, nullptr, nullptr},
    {"IntegrationLevel", eHeaderIntegrationLevel, true, &CGenericSoftwareUpdater::integrationLevel,
     &CGenericSoftwareUpdater::hasIntegrationLevel},
    {"SystemDeviceTypeZQ", eHeaderSystemDeviceTypeZQ, true, &CGenericSoftwareUpdater::systemDeviceTypeZQ,
     &CGenericSoftwareUpdater::hasSystemDeviceTypeZQ},
    {"SystemProductCode", eHeaderSystemProductCode, true, &CGenericSoftwareUpdater::systemProductCode,
     &CGenericSoftwareUpdater::hasSystemProductCode},
    {"SoftwareVersion", eHeaderSoftwareVersion, true, nullptr, nullptr},
    {"GeneratorSystemId", eHeaderGeneratorSystemId, true, nullptr, nullptr},
};

void readRoot(CGenericSoftwareUpdater* me, const char** attributes) {
    const bool scanfNumbers = me->definitionRules.scanfNumbers != 0;
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        const char* value = attributes[i + 1];
        for (const HeaderAttribute& attribute : kHeaderAttributes) {
            if (std::strcmp(attributes[i], attribute.name) != 0) {
                continue;
            }
            std::uint32_t number = 0;
            if (attribute.number && !readNumber(value, scanfNumbers, &number)) {
                break;  // not a number: field and bit stay
            }
            if (attribute.field != nullptr) {
                me->*attribute.field = number;
                me->*attribute.has = 1;
            }
            me->updateInformationFlags = static_cast<std::uint16_t>(me->updateInformationFlags | attribute.bit);
            break;
        }
    }
}

// Stores a number into a field of the entry, cut to the field's width.
template <typename T>
bool storeNumber(const char* text, bool scanfNumbers, T* field) {
    std::uint32_t value = 0;
    if (!readNumber(text, scanfNumbers, &value)) {
        return false;
    }
    *field = static_cast<T>(value);
    return true;
}

// Reads one attribute of a component; false when its value is not valid.
bool readComponentAttribute(CUpdateDefinitionEntry* entry, const char* name, const char* value, bool scanfNumbers,
                            std::uint16_t* bit) {
    if (std::strcmp(name, "DeviceTypeZQ") == 0) {
        *bit = eComponentDeviceTypeZQ;
        return storeNumber(value, scanfNumbers, &entry->deviceTypeZQ);
    }
    if (std::strcmp(name, "ProductCode") == 0) {
        *bit = eComponentProductCode;
        return storeNumber(value, scanfNumbers, &entry->productCode);
    }
    if (std::strcmp(name, "requestedHardwareVersion") == 0) {
        *bit = eComponentRequestedHardwareVersion;
        return storeNumber(value, scanfNumbers, &entry->requestedHardwareVersion);
    }
    if (std::strcmp(name, "newSoftwareVersion") == 0) {
        *bit = eComponentNewSoftwareVersion;
        return storeNumber(value, scanfNumbers, &entry->newSoftwareVersion);
    }
    if (std::strcmp(name, "timeoutForErase") == 0) {
        *bit = eComponentTimeoutForErase;
        return storeNumber(value, scanfNumbers, &entry->timeoutForErase);
    }
    if (std::strcmp(name, "timeoutForTransfer") == 0) {
        *bit = eComponentTimeoutForTransfer;
        return storeNumber(value, scanfNumbers, &entry->timeoutForTransfer);
    }
    if (std::strcmp(name, "forceUpdate") == 0) {
        *bit = eComponentForceUpdate;
        return storeNumber(value, scanfNumbers, &entry->forceUpdate);
    }
    if (std::strcmp(name, "blockSize") == 0) {
        *bit = eComponentBlockSize;
        return storeNumber(value, scanfNumbers, &entry->blockSize);
    }
    if (std::strcmp(name, "downloadFormat") == 0) {
        *bit = eComponentDownloadFormat;
        entry->downloadFormat = formatOf(value);
        return entry->downloadFormat != eDownloadNone;
    }
    if (std::strcmp(name, "fileName") == 0) {
        *bit = eComponentFileName;
        // A name outside ./UpdateFiles would let an archive send any file
        // of the controller to a slave: the entry then has no file, which
        // the check of the component files refuses.
        if (CGenericSoftwareUpdater_isConfinedFileName(value)) {
            CUpdateDefinitionEntry_setFileName(entry, value);
        } else {
            CUpdateDefinitionEntry_setFileName(entry, nullptr);
            std::printf("CGenericSoftwareUpdater: component file name refused (outside ./%s): %.*s\n",
                        kUpdateFilesFolder, static_cast<int>(kUpdateFileNameMax), value);
        }
        return true;  // a text: present whatever it says
    }
    return false;  // another name: ignored
}

void readComponent(CGenericSoftwareUpdater* me, const char** attributes) {
    CUpdateDefinitionEntry* entry = CUpdateDefinitionEntry_Create();
    if (entry == nullptr) {
        return;  // out of memory: this component is left out
    }
    const bool scanfNumbers = me->definitionRules.scanfNumbers != 0;
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        std::uint16_t bit = 0;
        if (readComponentAttribute(entry, attributes[i], attributes[i + 1], scanfNumbers, &bit)) {
            entry->presenceMask = static_cast<std::uint16_t>(entry->presenceMask | bit);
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
    me->updateInformationFlags = kUpdateHeaderFlagsPreset;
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
