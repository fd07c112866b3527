#ifndef SERIAL_COM_HANDLER_SETUP_H
#define SERIAL_COM_HANDLER_SETUP_H

// The serial communication handler on the real parameter manager (test
// dictionary of the serial rows), with recording stand-ins for the parts
// that other units own; the test stands at the far end of both lines.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SerialLineSupport.h"
#include "adapter/OHardware.h"
#include "fakes/SerialHandlerServices.h"
#include "interfaces/CSerialComHandler.h"
#include "base/CDataType.h"
#include "model/CEepromSegment.h"
#include "model/CFileSegment.h"
#include "model/CParameterManager.h"
#include "system/errors/CErrorHandler.h"

class SerialComHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearReportedErrors();
        ASSERT_EQ(1, frameworkInit());
        frameworkUseTestClock(1);
        ASSERT_EQ(1, frameworkTaskInit(&task));
        ASSERT_EQ(1, frameworkTaskStart(&task));
        parameters = CParameterManager_Create();
        ASSERT_NE(nullptr, parameters);
        handler = CSerialComHandler_CreateWith(&task, parameters, CErrorHandler_getInstance());
        ASSERT_NE(nullptr, handler);
        CSerialComHandler_setParts(handler, parts.table());
        ASSERT_EQ(1, CSerialComHandler_startBehavior(handler));
    }

    void TearDown() override {
        frameworkTaskCleanup(&task);
        CSerialComHandler_Destroy(handler);  // with the link and application layers it built
        CFileSegment* files[] = {CParameterManager_getPowerFailSegment(parameters),
                                 CParameterManager_getSramSegment(parameters),
                                 CParameterManager_getFlashSegment(parameters)};
        CEepromSegment* regions[] = {CParameterManager_getEepromRegion1(parameters),
                                     CParameterManager_getEepromRegion2(parameters),
                                     CParameterManager_getEepromRegion3(parameters)};
        CParameterManager_Destroy(parameters);
        destroyTestDictionary();
        for (CFileSegment* segment : files) {
            CFileSegment_Destroy(segment);
        }
        for (CEepromSegment* segment : regions) {
            CEepromSegment_Destroy(segment);
        }
        OHardware_destroyAdapter();
        frameworkUseTestClock(0);
    }

    // Starts interface 0 or 1 and waits until its port is set up.
    int start(int i) {
        int result = i == 0 ? CSerialComHandler_startServiceInterface(handler)
                            : CSerialComHandler_startCustomerInterface(handler);
        settle();
        return result;
    }

    // Waits until the handler and both link layers have taken what was queued.
    void settle() {
        ASSERT_EQ(1, frameworkTaskWaitIdle(&task, 5000));
        for (CSerialLinkLayer* link : handler->linkLayers) {
            if (link != nullptr) {
                ASSERT_EQ(1, frameworkTaskWaitIdle(&link->task, 5000));
            }
        }
    }

    static Bytes vectorValue(const std::string& text) {
        Bytes value(kVectorSize, 0);
        std::memcpy(value.data(), text.data(), text.size());
        value[kVectorLengthByte] = static_cast<std::uint8_t>(text.size());
        return value;
    }
    // A write as an interface or the application makes it (observers run).
    int writeText(std::uint16_t index, const std::string& text) {
        Bytes value = vectorValue(text);
        int result = CParameterManager_setValue(parameters, index, 1, value.data(), kVectorSize);
        settle();
        return result;
    }
    int writeU8(std::uint16_t index, std::uint8_t value) {
        int result = CParameterManager_setValue(parameters, index, 1, &value, 1);
        settle();
        return result;
    }
    int writeU32(std::uint16_t index, std::uint32_t value) {
        int result = CParameterManager_setValue(parameters, index, 1, &value, 4);
        settle();
        return result;
    }
    // Stored without any observer (as a loaded flash file does).
    void storeText(std::uint16_t index, const std::string& text) {
        Bytes value = vectorValue(text);
        ASSERT_EQ(0, CParameterManager_setValueInternal(parameters, index, 1, value.data(), kVectorSize));
    }
    void storeU8(std::uint16_t index, std::uint8_t value) {
        ASSERT_EQ(0, CParameterManager_setValueInternal(parameters, index, 1, &value, 1));
    }
    std::string readText(std::uint16_t index) {
        Bytes value(kVectorSize, 0);
        CParameterManager_getValueInternal(parameters, index, 1, value.data(), kVectorSize);
        return std::string(value.begin(), value.begin() + value[kVectorLengthByte]);
    }
    int readU8(std::uint16_t index) {
        std::uint8_t value = 0;
        CParameterManager_getValueInternal(parameters, index, 1, &value, 1);
        return value;
    }

    // The settings last passed for a port.
    static termios lastSettings(int port) {
        termios passed{};
        simSerialLastSettings(port, &passed);
        return passed;
    }

    static speed_t speedOf(int port) {
        termios passed = lastSettings(port);
        return cfgetospeed(&passed);
    }

    // A read request of parameter 105 to the address byte on a port's line;
    // the bytes that come back.
    Bytes exchange(int port, std::uint8_t address = 0x02, long timeoutMs = 2000) {
        int line = simSerialLineFd(port);
        Bytes frame = requestFrame(address, {0x00, 0x01, 0x69, 0x00, 0x01, 0xFF});
        EXPECT_EQ(static_cast<ssize_t>(frame.size()), write(line, frame.data(), frame.size()));
        Bytes got = readBytes(line, 1 + 12, timeoutMs);
        settle();
        return got;
    }

    SerialBoardRoot root;
    RiCTask task{};
    CParameterManager* parameters = nullptr;
    CSerialComHandler* handler = nullptr;
    SerialPartsRecorder parts;
};

#endif
