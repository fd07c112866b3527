#ifndef GPF_PARAMFILE_H
#define GPF_PARAMFILE_H

// The header of one recipe or parameter file and its entries, kept in
// ascending order of their key (sub-index | index << 8).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GPF/paramFileData.h"

namespace GPF {

class paramFile : public GPF_ObjectIf {
public:
    explicit paramFile(std::int32_t fileType = GPF_FILE_NONE);
    paramFile(const paramFile& other);
    // Clears this header, then takes the source's numbers, time, checksums,
    // input file name, copies of its entries and its file type; software
    // version, integration level, file description and present mask stay.
    paramFile& operator=(const paramFile& other);
    ~paramFile() override;

    bool isTimeField(std::uint32_t id) const override;
    bool isStringField(std::uint32_t id) const override;
    int getObjectType() const override;
    bool setField(const void* bytes, std::uint32_t length, std::uint32_t id) override;
    bool getField(void* buffer, std::uint32_t bufferSize, std::uint32_t id) const override;
    std::string getFieldText(std::uint32_t id) const override;
    std::int32_t getFieldSize(std::uint32_t id) const override;

    // Zeroes the numbers, checksums and time and destroys the entries; the
    // texts, software version, integration level and file type stay.
    void clear();
    // Destroys the entries only.
    void deleteEntries();
    // Stores a copy of entry under its key, replacing an entry stored there.
    void addEntry(const paramFileData& entry);
    // The entry at the address, or none.
    paramFileData* findEntry(std::int32_t index, std::uint8_t subIndex) const;
    static std::uint32_t makeEntryKey(std::int32_t index, std::uint8_t subIndex);
    // Sets the description of the entry at the address when there is one. 0.
    std::int32_t setEntryDescription(std::int32_t index, std::uint8_t subIndex, const std::string& text);
    // The entry's description, or that of (index, 1) when it is empty and
    // subIndex is above 1; empty without an entry.
    std::string getEntryDescription(std::int32_t index, std::uint8_t subIndex) const;
    // Appends the entries in key order (the list emptied first unless append).
    void getEntries(std::vector<paramFileData*>& list, bool append) const;

    std::map<std::uint32_t, std::unique_ptr<paramFileData>> m_entries;
    std::uint16_t m_magicNumber = 0;
    std::uint16_t m_fileVersion = 0;
    std::uint32_t m_deviceType = 0;
    std::uint32_t m_productCode = 0;
    std::uint32_t m_softwareVersion = 0;
    std::uint32_t m_integrationLevel = 0;
    SDT_Time96 m_time;
    std::uint16_t m_checksum = 0;
    std::uint16_t m_calculatedChecksum = 0;
    std::uint16_t m_numberOfEntries = 0;
    std::string m_inputFileName;
    std::string m_fileDescription;
    std::int32_t m_fileType = GPF_FILE_NONE;
};

}  // namespace GPF

#endif
