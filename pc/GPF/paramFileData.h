#ifndef GPF_PARAMFILEDATA_H
#define GPF_PARAMFILEDATA_H

// One entry of a recipe or parameter file: address (index, sub-index), data
// type, length, value, status and description. The value buffer holds the
// value's bytes (host order) followed by one zero byte.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "GPF/GPF_ObjectIf.h"

namespace GPF {

class paramFileData : public GPF_ObjectIf {
public:
    paramFileData() = default;
    paramFileData(const paramFileData& other);
    // Copies every field (Status included); the present mask stays.
    paramFileData& operator=(const paramFileData& other);
    ~paramFileData() override;

    bool isTimeField(std::uint32_t id) const override;
    bool isStringField(std::uint32_t id) const override;
    int getObjectType() const override;
    bool setField(const void* bytes, std::uint32_t length, std::uint32_t id) override;
    bool getField(void* buffer, std::uint32_t bufferSize, std::uint32_t id) const override;
    std::string getFieldText(std::uint32_t id) const override;
    std::int32_t getFieldSize(std::uint32_t id) const override;

    // Takes count bytes as the value (count 0: empty value): false, value
    // unchanged, for no bytes.
    bool setValue(const void* bytes, std::uint32_t count);
    // Copies min(bufferSize, m_valueSize) bytes: their number, -1 for no buffer.
    std::int32_t getValue(void* buffer, std::uint32_t bufferSize) const;
    // The value as text into buffer, cut to bufferSize - 1 characters and
    // zero-terminated: false for no buffer, a size of 0, or data type 0.
    bool getValueText(char* buffer, std::uint32_t bufferSize) const;
    // The value as text; empty where the buffer form gives false.
    std::string getValueText() const;
    // The first 12 value bytes of a TIME96 value, zeros otherwise.
    SDT_Time96 getTimeStamp() const;

    // The value as a number: integers of codes 2..7 from up to 4 bytes
    // zero-extended, floats of codes 8 and 17 truncated toward zero (clamped
    // to the target's range); 0 for other codes.
    std::int32_t getValueAsInt() const {
        if (m_dataType >= SDT_CODE_SINT8 && m_dataType <= SDT_CODE_UINT32) {
            return static_cast<std::int32_t>(rawLow32());
        }
        if (m_dataType == SDT_CODE_FLOAT32 || m_dataType == SDT_CODE_FLOAT64) {
            const double value = getValueAsDouble();
            if (!(value == value)) {
                return 0;
            }
            if (value >= 2147483647.0) {
                return 2147483647;
            }
            if (value <= -2147483648.0) {
                return -2147483647 - 1;
            }
            return static_cast<std::int32_t>(value);
        }
        return 0;
    }
    std::uint32_t getValueAsUInt() const {
        if (m_dataType >= SDT_CODE_SINT8 && m_dataType <= SDT_CODE_UINT32) {
            return rawLow32();
        }
        if (m_dataType == SDT_CODE_FLOAT32 || m_dataType == SDT_CODE_FLOAT64) {
            const double value = getValueAsDouble();
            if (!(value == value)) {
                return 0;
            }
            std::int64_t whole = 0;
            if (value >= 9.2233720368547758e18) {
                whole = INT64_MAX;
            } else if (value <= -9.2233720368547758e18) {
                whole = INT64_MIN;
            } else {
                whole = static_cast<std::int64_t>(value);
            }
            return static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole));
        }
        return 0;
    }
    double getValueAsDouble() const {
        if (m_dataType == SDT_CODE_FLOAT32) {
            const std::uint32_t bits = static_cast<std::uint32_t>(rawLow(m_length < 4 ? m_length : 4));
            float value = 0;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        if (m_dataType == SDT_CODE_FLOAT64) {
            const std::uint64_t bits = rawLow(m_length < 8 ? m_length : 8);
            double value = 0;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        return 0;
    }

    std::vector<std::uint8_t> m_value;
    std::uint32_t m_valueSize = 0;
    std::int32_t m_index = 0;
    std::uint8_t m_subIndex = 0;
    std::int32_t m_dataType = 0;
    std::uint16_t m_length = 0;
    std::uint16_t m_status = 0;
    std::string m_description;

private:
    // The first count value bytes (at most 8, no more than the buffer holds)
    // as a little-endian number; missing bytes count as zero.
    std::uint64_t rawLow(std::uint32_t count) const {
        std::uint64_t value = 0;
        for (std::uint32_t i = 0; i < count && i < 8 && i < m_valueSize; ++i) {
            value |= static_cast<std::uint64_t>(m_value[i]) << (8 * i);
        }
        return value;
    }
    std::uint32_t rawLow32() const { return static_cast<std::uint32_t>(rawLow(4)); }
    // The value text; false where getValueText gives false.
    bool formValueText(std::string& text) const;
};

}  // namespace GPF

#endif
