#ifndef SYSTEM_SERVICES_TEST_SUPPORT_H
#define SYSTEM_SERVICES_TEST_SUPPORT_H

// Fixture for the package singletons, the system start-up object, the
// factory reset and the counters: a temporary board root, the framework's
// test clock, empty singleton slots and fresh fakes. Whatever the getters
// created is taken down again in TearDown (active objects first, then the
// error handler, then the parameter manager with its parameters).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "system/errors/CErrorHandler.h"
#include "model/CParameterManager.h"
#include "system/errors/ErrorHandlerTypes.h"
#include "fakes/FakePlatformServices.h"
#include "fakes/FakeServiceControl.h"
#include "fakes/TestParameterManager.h"

// One entry of the error handler's active list.
struct ActiveError {
    ErrorClass errorClass;
    std::uint32_t errorNumber;
    std::uint32_t value;
    std::uint32_t source;
    bool present;  // reported and not withdrawn
};

class SystemServicesTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Takes down whatever the getters created (active objects first, then
    // the error handler, then the parameter manager) and empties the slots,
    // as the end of a process would.
    void takeDown();

    // Host path of a board path.
    std::string host(const std::string& boardPath) const;
    bool boardFileExists(const std::string& boardPath) const;
    void writeBoardFile(const std::string& boardPath, const std::vector<std::uint8_t>& bytes) const;
    std::vector<std::uint8_t> readBoardFile(const std::string& boardPath) const;

    // The error handler's active list once it has taken every queued event.
    std::vector<ActiveError> activeErrors(CErrorHandler* handler);
    // The entry of (number, source) or null.
    static const ActiveError* findError(const std::vector<ActiveError>& list, std::uint32_t number,
                                        std::uint32_t source = 0);

    // Event codes and error codes (12000000 + 100000 x class + number) in the
    // logging manager's event and error histories, newest first.
    static std::vector<std::uint32_t> loggedEvents();
    static std::vector<std::uint32_t> loggedErrors();

    template <typename T>
    static T readParameter(CParameterManager* manager, std::uint16_t index) {
        T value{};
        EXPECT_EQ(0, CParameterManager_getValue(manager, index, 1, &value, sizeof value)) << "read of " << index;
        return value;
    }
    template <typename T>
    static int writeParameter(CParameterManager* manager, std::uint16_t index, T value) {
        return CParameterManager_setValue(manager, index, 1, &value, sizeof value);
    }

    std::string boardRoot;
};

#endif
