#ifndef GPF_READBUFFER_H
#define GPF_READBUFFER_H

// The bytes of one binary recipe file with a read position; reads header
// and entry fields from it, converting file byte order to the PC's.

#include <cstdint>
#include <string>

#include "GPF/paramFile.h"

namespace GPF {

// Largest file the library loads (bytes); larger files count as not loadable.
constexpr std::uint64_t GPF_MAX_FILE_SIZE = 16u * 1024u * 1024u;

class readBuffer {
public:
    // Empties the buffer; position 0.
    void clear();
    // Takes a copy of bytes; position 0.
    void assign(const std::string& bytes);
    // Empties the buffer, then reads every byte of the file; a file that
    // cannot be opened or is larger than GPF_MAX_FILE_SIZE leaves it empty.
    void loadFile(const char* path);
    // The next min(count, remaining) bytes into out, the position advanced
    // (not past the end): false for no out or a position at the end.
    bool read(std::uint32_t count, std::string* out);
    // Reads a field of the header (ids 13, 14, 15, 18, 22, 23, 24, 25): false
    // when fewer bytes remain than the field's width (the rest is consumed)
    // or the field cannot be converted or stored.
    bool readHeaderField(paramFile& header, std::uint32_t id);
    // Reads a field of the entry (ids 1..4 by their width, 5 by m_length):
    // false as readHeaderField.
    bool readEntryField(paramFileData& entry, std::uint32_t id);

    std::uint32_t remaining() const { return static_cast<std::uint32_t>(m_bytes.size()) - m_position; }
    std::uint32_t size() const { return static_cast<std::uint32_t>(m_bytes.size()); }

    std::string m_bytes;
    std::uint32_t m_position = 0;

private:
    // Reads exactly count bytes: false (remainder consumed) when fewer remain.
    bool readExactly(std::uint32_t count, std::string& out);
    bool readNumberField(GPF_ObjectIf& object, std::uint32_t id);
};

}  // namespace GPF

#endif
