/*
 * Holds one entry and moves its fields in and out by field id, as raw bytes or as text. Value
 * bytes go from setField to setValue, which stores them with one extra zero byte and counts that
 * byte in m_valueSize, so getFieldSize, getField and getValue count it too. Text requests run from
 * getFieldText through getValueText to formValueText, which picks the reading by m_dataType at
 * that moment. Type and value can therefore be set in either order, and changing the type later
 * reinterprets the same bytes.
 */
#include "GPF/paramFileData.h"

#include <cstdio>

namespace GPF {

namespace {

// printf-style formatting into a string of any length.
template <typename... Args>
std::string format(const char* pattern, Args... args) {
    // Texts of up to 63 characters need one pass. Longer ones are formatted again at the size
    // snprintf reported: "%lf" of 1e100 needs 108 characters.
    char small[64];
    const int needed = std::snprintf(small, sizeof small, pattern, args...);
    if (needed < 0) {
        return std::string();
    }
    // needed leaves out the terminating zero, so a result of exactly 64 has already been cut and
    // must take the second pass.
    if (static_cast<std::size_t>(needed) < sizeof small) {
        return std::string(small, static_cast<std::size_t>(needed));
    }
    // The extra character gives snprintf room for its terminating zero; the resize below takes it
    // off again.
    std::string text(static_cast<std::size_t>(needed) + 1, '\0');
    std::snprintf(&text[0], text.size(), pattern, args...);
    text.resize(static_cast<std::size_t>(needed));
    return text;
}

}  // namespace

// The base is built afresh and the assignment leaves it alone, so a copy does not inherit which
// fields other has marked present.
paramFileData::paramFileData(const paramFileData& other) : GPF_ObjectIf() { *this = other; }

paramFileData& paramFileData::operator=(const paramFileData& other) {
    if (this != &other) {
        m_index = other.m_index;
        m_subIndex = other.m_subIndex;
        m_dataType = other.m_dataType;
        m_length = other.m_length;
        m_status = other.m_status;
        m_description = other.m_description;
        m_value = other.m_value;
        m_valueSize = other.m_valueSize;
    }
    return *this;
}

paramFileData::~paramFileData() = default;

// The answer depends on the current data type as well as the id, so it can change once the data
// type is set.
bool paramFileData::isTimeField(std::uint32_t id) const {
    return id == GPF_FIELD_VALUE && m_dataType == SDT_CODE_TIME96;
}

bool paramFileData::isStringField(std::uint32_t id) const {
    return id == GPF_FIELD_VALUE && m_dataType == SDT_CODE_VECTOR;
}

int paramFileData::getObjectType() const { return GPF_OBJECT_ENTRY; }

bool paramFileData::setField(const void* bytes, std::uint32_t length, std::uint32_t id) {
    // Null with length 0 gets past this test; the sub-index then stays as it is, while the value
    // case still refuses it.
    if (bytes == nullptr && length > 0) {
        return false;
    }
    switch (id) {
    case GPF_FIELD_INDEX:
        m_index = static_cast<std::int32_t>(
            replaceLow(static_cast<std::uint32_t>(m_index), bytes, length, sizeof(std::uint32_t)));
        return true;
    case GPF_FIELD_DATATYPE:
        m_dataType = static_cast<std::int32_t>(
            replaceLow(static_cast<std::uint32_t>(m_dataType), bytes, length, sizeof(std::uint32_t)));
        return true;
    case GPF_FIELD_SUBINDEX:
        // Just the first byte counts. Length 0 keeps the old sub-index and still reports success.
        if (length > 0) {
            m_subIndex = *static_cast<const std::uint8_t*>(bytes);
        }
        return true;
    case GPF_FIELD_LENGTH:
        m_length = static_cast<std::uint16_t>(replaceLow(m_length, bytes, length, sizeof(std::uint16_t)));
        return true;
    case GPF_FIELD_STATUS:
        m_status = static_cast<std::uint16_t>(replaceLow(m_status, bytes, length, sizeof(std::uint16_t)));
        return true;
    case GPF_FIELD_VALUE:
        // Emptying the value takes a non-null pointer with length 0.
        return bytes != nullptr && setValue(bytes, length);
    case GPF_FIELD_DESCRIPTION:
        m_description.assign(static_cast<const char*>(bytes), length);
        return true;
    default:
        return false;
    }
}

std::int32_t paramFileData::getFieldSize(std::uint32_t id) const {
    switch (id) {
    case GPF_FIELD_INDEX:
    case GPF_FIELD_DATATYPE:
        return 4;
    case GPF_FIELD_SUBINDEX:
        return 1;
    case GPF_FIELD_LENGTH:
    case GPF_FIELD_STATUS:
        return 2;
    case GPF_FIELD_VALUE:
        // Includes the added zero byte: a value set from 4 bytes reports 5, an empty one 0.
        return static_cast<std::int32_t>(m_valueSize);
    case GPF_FIELD_DESCRIPTION:
        return static_cast<std::int32_t>(m_description.size());
    default:
        return -1;
    }
}

bool paramFileData::getField(void* buffer, std::uint32_t bufferSize, std::uint32_t id) const {
    const std::int32_t size = getFieldSize(id);
    // The negative size of an unknown id must be caught before the cast, which would turn -1 into
    // 4294967295. A buffer that is too small gets nothing, whereas getValue fills what fits.
    if (size < 0 || static_cast<std::uint32_t>(size) > bufferSize || (buffer == nullptr && size > 0)) {
        return false;
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    switch (id) {
    case GPF_FIELD_INDEX:
        putLittle(out, static_cast<std::uint32_t>(m_index), 4);
        break;
    case GPF_FIELD_DATATYPE:
        putLittle(out, static_cast<std::uint32_t>(m_dataType), 4);
        break;
    case GPF_FIELD_SUBINDEX:
        out[0] = m_subIndex;
        break;
    case GPF_FIELD_LENGTH:
        putLittle(out, m_length, 2);
        break;
    case GPF_FIELD_STATUS:
        putLittle(out, m_status, 2);
        break;
    case GPF_FIELD_VALUE:
        // An empty field may come with a null buffer, which must not reach memcpy.
        if (size > 0) {
            std::memcpy(out, m_value.data(), m_valueSize);
        }
        break;
    case GPF_FIELD_DESCRIPTION:
        if (size > 0) {
            std::memcpy(out, m_description.data(), m_description.size());
        }
        break;
    default:
        return false;
    }
    return true;
}

std::string paramFileData::getFieldText(std::uint32_t id) const {
    switch (id) {
    case GPF_FIELD_INDEX:
        return format("%i", m_index);
    case GPF_FIELD_SUBINDEX:
        return format("%i", static_cast<int>(m_subIndex));
    case GPF_FIELD_LENGTH:
        return format("%i", static_cast<int>(m_length));
    case GPF_FIELD_STATUS:
        return format("%i", static_cast<int>(m_status));
    case GPF_FIELD_DATATYPE:
        return SDT::typeName(m_dataType);
    case GPF_FIELD_VALUE:
        return getValueText();
    case GPF_FIELD_DESCRIPTION:
        return m_description;
    default:
        // An unknown id looks the same to the caller as an empty description.
        return std::string();
    }
}

bool paramFileData::setValue(const void* bytes, std::uint32_t count) {
    // UINT32_MAX is refused because count + 1 would wrap to 0. The test comes before the clearing,
    // so a refused call keeps the old value.
    if (bytes == nullptr || count == UINT32_MAX) {
        return false;
    }
    m_value.clear();
    m_valueSize = 0;
    if (count > 0) {
        // Bytes 34 12 become 34 12 00 with m_valueSize 3. The readers index m_value up to
        // m_valueSize, so the two must change together.
        m_value.assign(count + 1, 0);
        std::memcpy(m_value.data(), bytes, count);
        m_valueSize = count + 1;
    }
    return true;
}

std::int32_t paramFileData::getValue(void* buffer, std::uint32_t bufferSize) const {
    if (buffer == nullptr) {
        return -1;
    }
    // A buffer of 4 for a value set from 4 bytes receives just those bytes, without the added
    // zero.
    const std::uint32_t count = bufferSize < m_valueSize ? bufferSize : m_valueSize;
    if (count > 0) {
        std::memcpy(buffer, m_value.data(), count);
    }
    return static_cast<std::int32_t>(count);
}

SDT_Time96 paramFileData::getTimeStamp() const {
    SDT_Time96 stamp;
    if (m_dataType == SDT_CODE_TIME96 && m_valueSize > SDT_TIME96_SIZE - 1) {
        std::uint64_t seconds = 0;
        std::uint32_t micro = 0;
        for (int i = 0; i < 8; ++i) {
            // Each byte is widened before the shift, as shifting an int by 32 bits or more is
            // undefined. Seconds take bytes 0 to 7, microseconds bytes 8 to 11, lowest byte first.
            seconds |= static_cast<std::uint64_t>(m_value[i]) << (8 * i);
        }
        for (int i = 0; i < 4; ++i) {
            micro |= static_cast<std::uint32_t>(m_value[8 + i]) << (8 * i);
        }
        stamp.seconds = static_cast<std::int64_t>(seconds);
        stamp.microseconds = micro;
    }
    return stamp;
}

bool paramFileData::formValueText(std::string& text) const {
    text.clear();
    switch (m_dataType) {
    case SDT_CODE_INVALID:
        return false;
    case SDT_CODE_SINT8:
        // The cast to int8_t restores the sign that rawLow32 drops: byte FE gives -2 instead of
        // 254.
        text = format("%i", static_cast<int>(static_cast<std::int8_t>(rawLow32() & 0xFFu)));
        return true;
    case SDT_CODE_SINT16:
        // Same for two bytes: 00 80 is 0x8000 and gives -32768.
        text = format("%i", static_cast<int>(static_cast<std::int16_t>(rawLow32() & 0xFFFFu)));
        return true;
    case SDT_CODE_SINT32:
        text = format("%i", getValueAsInt());
        return true;
    case SDT_CODE_UINT8:
    case SDT_CODE_UINT16:
    case SDT_CODE_UINT32:
        text = format("%u", getValueAsUInt());
        return true;
    case SDT_CODE_FLOAT32:
    case SDT_CODE_FLOAT64:
        // Prints six decimals, so 1.5 becomes 1.500000. The bytes used are limited by m_length,
        // and a Length of 0 gives 0.000000.
        text = format("%lf", getValueAsDouble());
        return true;
    case SDT_CODE_TIME96:
        text = SDT::time96ToText(getTimeStamp());
        return true;
    case SDT_CODE_VECTOR:
        if (m_valueSize > 0) {
            // A controller's VECTOR keeps its length in the last byte, which
            // is no character.
            const std::size_t most =
                m_length == SDT_CONTROLLER_VECTOR_SIZE ? SDT_CONTROLLER_VECTOR_SIZE - 1 : m_valueSize;
            // The text ends at the first zero: bytes 41 42 00 43 give "AB". The zero added by
            // setValue also stops the scan when most is larger than the buffer.
            text.assign(reinterpret_cast<const char*>(m_value.data()),
                        strnlen(reinterpret_cast<const char*>(m_value.data()), most));
        }
        return true;
    default:
        // Four characters per byte without separators, the added zero included: a value of 1A
        // gives "0x1a0x00".
        text.reserve(m_valueSize * 4);
        for (std::uint32_t i = 0; i < m_valueSize; ++i) {
            static const char kHex[] = "0123456789abcdef";
            text += "0x";
            text += kHex[m_value[i] >> 4];
            text += kHex[m_value[i] & 0x0F];
        }
        return true;
    }
}

bool paramFileData::getValueText(char* buffer, std::uint32_t bufferSize) const {
    // A size of 0 has to leave here, since bufferSize - 1 below would wrap.
    if (buffer == nullptr || bufferSize == 0) {
        return false;
    }
    std::string text;
    if (!formValueText(text)) {
        // Even on failure the buffer ends up as a valid empty string.
        buffer[0] = '\0';
        return false;
    }
    // With bufferSize 4 the text "12345" is cut to "123" plus the zero.
    const std::size_t count = text.size() < bufferSize - 1 ? text.size() : bufferSize - 1;
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return true;
}

std::string paramFileData::getValueText() const {
    std::string text;
    return formValueText(text) ? text : std::string();
}

}  // namespace GPF
