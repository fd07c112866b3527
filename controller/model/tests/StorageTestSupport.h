#ifndef STORAGE_TEST_SUPPORT_H
#define STORAGE_TEST_SUPPORT_H

// Fixtures for the parameter storage: a temporary board root for every test,
// board files as bytes, and a parameter manager built from the test
// dictionary with the fake services around it.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "model/CParameterManager.h"
#include "model/ParameterStorageFormat.h"
#include "model/ParameterStorageIo.h"
#include "sim/SimBoard.h"
#include "sim/SimClock.h"
#include "sim/SimEeprom.h"
#include "TestBytes.h"
#include "fakes/FakeCANopen.h"
#include "testsupport/TestBoardRoot.h"

#include "fakes/FakeErrorHandler.h"
#include "fakes/FakeParameterDictionary.h"
#include "fakes/FakeServices.h"

// A temporary folder standing for the board's "/" for the life of the object;
// the board's clock is reset when it goes.
class BoardRoot : public TestBoardRoot {
public:
    BoardRoot() : TestBoardRoot("km09-storage") { EXPECT_FALSE(dir().empty()); }
    ~BoardRoot() { simClockReset(); }
};

// Host path of a board path.
inline std::string hostPath(const std::string& boardPath) { return simBoardPath(boardPath); }

inline bool boardFileExists(const std::string& boardPath) {
    return std::filesystem::exists(hostPath(boardPath));
}

inline std::vector<std::uint8_t> readBoardFile(const std::string& boardPath) {
    std::ifstream in(hostPath(boardPath), std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBoardFile(const std::string& boardPath, const std::vector<std::uint8_t>& bytes) {
    const std::string host = hostPath(boardPath);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

constexpr const char* kEepromBoardPath = kSimEepromBoardPath;

// count bytes of the board EEPROM from offset (the EEPROM must exist).
inline std::vector<std::uint8_t> readEeprom(std::size_t offset, std::size_t count) {
    std::vector<std::uint8_t> all = readBoardFile(kEepromBoardPath);
    if (all.size() < offset + count) {
        return {};
    }
    return std::vector<std::uint8_t>(all.begin() + offset, all.begin() + offset + count);
}

inline void writeEeprom(std::size_t offset, const std::vector<std::uint8_t>& bytes) {
    std::fstream io(hostPath(kEepromBoardPath), std::ios::binary | std::ios::in | std::ios::out);
    io.seekp(static_cast<std::streamoff>(offset));
    io.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Limits the size of every file the process writes to `bytes` while it
// lives, so that a write beyond fails as on a full medium.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_ {};
    void (*previousHandler_)(int) = SIG_DFL;
};

// The CRC of a storage block or set file over its record bytes.
std::uint16_t recordCrc(const std::vector<std::uint8_t>& bytes, std::size_t from);

// A parameter manager from the test dictionary on a fresh board root, with
// the fake services reset.
class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakeServicesReset();
        fakeCANopenReset();
        fakeDictionaryReset();
        {
            std::lock_guard<std::mutex> guard(fakeErrorReportsMutex());
            fakeErrorReports().clear();
        }
        CParameter_selectPlatformVariant(0);
    }

    void TearDown() override {
        destroyManager();
        CParameter_setManagerInterface(nullptr);
    }

    // Creates (and with start also starts) the manager.
    CParameterManager* createManager(bool start = true) {
        manager = CParameterManager_Create();
        EXPECT_NE(nullptr, manager);
        if (manager != nullptr && start) {
            CParameterManager_start(manager);
        }
        return manager;
    }

    // Destroys the manager, the dictionary's parameters and the segments.
    void destroyManager() {
        if (manager == nullptr) {
            return;
        }
        CFileSegment* files[] = {CParameterManager_getPowerFailSegment(manager),
                                 CParameterManager_getSramSegment(manager),
                                 CParameterManager_getFlashSegment(manager)};
        CEepromSegment* regions[] = {CParameterManager_getEepromRegion1(manager),
                                     CParameterManager_getEepromRegion2(manager),
                                     CParameterManager_getEepromRegion3(manager)};
        CParameterManager_Destroy(manager);
        manager = nullptr;
        fakeDictionaryDestroyParameters();
        for (CFileSegment* segment : files) {
            CFileSegment_Destroy(segment);
        }
        for (CEepromSegment* segment : regions) {
            CEepromSegment_Destroy(segment);
        }
    }

    // A process restart: the manager goes, a new one loads the segments.
    void restart() {
        destroyManager();
        createManager();
    }

    template <typename T>
    T get(std::uint16_t index, std::uint8_t subindex = 1) {
        T value {};
        EXPECT_EQ(0, CParameterManager_getValue(manager, index, subindex, &value, sizeof value))
            << "read of " << index << "." << int(subindex);
        return value;
    }

    template <typename T>
    int set(std::uint16_t index, T value, std::uint8_t subindex = 1) {
        return CParameterManager_setValue(manager, index, subindex, &value, sizeof value);
    }

    template <typename T>
    int setFrom(std::uint8_t interfaceId, std::uint16_t index, T value, std::uint8_t subindex = 1) {
        return CParameterManager_setValueFromInterface(manager, index, subindex, interfaceId, &value, sizeof value);
    }

    // Element n of a VECTOR list parameter as text.
    std::string listText(std::uint16_t index, std::uint8_t n) {
        std::uint8_t value[kVectorSize] = {};
        EXPECT_EQ(0, CParameterManager_getValue(manager, index, n, value, kVectorSize));
        return std::string(reinterpret_cast<const char*>(value), value[kVectorLengthByte]);
    }

    // Reports (not withdrawals) of an error number so far.
    std::vector<FakeErrorReport> reportsOf(std::uint32_t number, bool withdrawn = false) {
        std::lock_guard<std::mutex> guard(fakeErrorReportsMutex());
        std::vector<FakeErrorReport> found;
        for (const FakeErrorReport& report : fakeErrorReports()) {
            if (report.errorNumber == number && report.withdrawn == withdrawn) {
                found.push_back(report);
            }
        }
        return found;
    }

    void clearReports() {
        std::lock_guard<std::mutex> guard(fakeErrorReportsMutex());
        fakeErrorReports().clear();
    }

    BoardRoot root;
    CParameterManager* manager = nullptr;
};

#endif
