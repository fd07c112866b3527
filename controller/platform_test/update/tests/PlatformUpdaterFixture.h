#ifndef PLATFORM_UPDATER_FIXTURE_H
#define PLATFORM_UPDATER_FIXTURE_H

// A temporary board with the update manager of the test firmware: the
// parameter manager with the update parameters, the recording error
// handler and logging manager (fakes/), the board's command runner
// recording "mount", "modprobe", "umount", "tftp" and "sync" and running
// "rm", "cp" and "tar" in the board. Update archives are made with the real
// tar and bzip2 in the board, or with libarchive where a member must be
// one that tar would not write.

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PlatformUpdaterDefinitions.h"
#include "adapter/OHardware.h"
#include "base/CDataType.h"
#include "base/ModelEvents.h"
#include "fakes/PlatformUpdaterServices.h"
#include "framework/Framework.h"
#include "model/CEepromSegment.h"
#include "model/CFileSegment.h"
#include "model/CParameterManager.h"
#include "platform_test/update/PlatformSoftwareUpdater.h"
#include "sim/SimBoard.h"
#include "sim/SimCommand.h"
#include "testsupport/SimTestRoot.h"
#include "testsupport/TimeScale.h"
#include "update/CGenericSoftwareUpdater.h"
#include "update/UpdateDefs.h"

// One member of an archive written with libarchive.
struct PlatformArchiveMember {
    std::string name;
    char type;             // 'f' file, 's' symbolic link (content: target)
    std::string content;
};

class PlatformUpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_.reset(new SimTestRoot("km09-platform-update"));
        setenv("KM09STARTUPRESULT", "0", 1);
        platformUpdaterRecorder().clear();
        OHardware_init();
        OHardware_setCanFrontOps(nullptr);
        ASSERT_EQ(1, frameworkInit());
        CGenericSoftwareUpdater_setOperations(CGenericSoftwareUpdater_platformOperations());
        parameters_ = CParameterManager_Create();
        ASSERT_NE(nullptr, parameters_);
        platformUpdaterSetParameters(parameters_);
        simCommandLogClear();
        std::filesystem::create_directories(simBoardPath("/mnt/usb-stick"));
        std::filesystem::create_directories(simBoardPath("./UpdateFiles"));
        std::filesystem::create_directories(simBoardPath("/stage/content"));
    }

    void TearDown() override {
        stopManager();
        CGenericSoftwareUpdater_setPlatformLinks(nullptr);
        CGenericSoftwareUpdater_setOperations(nullptr);
        for (const char* name : {"mount", "tftp", "modprobe"}) {
            simSetCommandResult(name, -1);
            simSetCommandAction(name, nullptr);
        }
        CFileSegment* files[] = {CParameterManager_getPowerFailSegment(parameters_),
                                 CParameterManager_getSramSegment(parameters_),
                                 CParameterManager_getFlashSegment(parameters_)};
        CEepromSegment* regions[] = {CParameterManager_getEepromRegion1(parameters_),
                                     CParameterManager_getEepromRegion2(parameters_),
                                     CParameterManager_getEepromRegion3(parameters_)};
        platformUpdaterSetParameters(nullptr);
        CParameterManager_Destroy(parameters_);
        platformUpdaterDestroyParameters();
        for (CFileSegment* segment : files) {
            CFileSegment_Destroy(segment);
        }
        for (CEepromSegment* region : regions) {
            CEepromSegment_Destroy(region);
        }
        OHardware_destroyAdapter();
        unsetenv("KM09STARTUPRESULT");
        root_.reset();
    }

    // The manager created and started as its getter does; 22 then reads 5.
    void startManager() {
        const SoftwareUpdaterOperations* operations = CGenericSoftwareUpdater_platformOperations();
        me_ = static_cast<PlatformSoftwareUpdater*>(operations->create());
        ASSERT_NE(nullptr, me_);
        ASSERT_EQ(1, operations->startBehavior(me_));
        settle();
    }
    void stopManager() {
        if (me_ != nullptr) {
            settle();
            CGenericSoftwareUpdater_platformOperations()->destroy(me_);
            me_ = nullptr;
        }
    }
    // Waits until the manager's task has handled everything queued to it.
    void settle() { ASSERT_EQ(1, frameworkTaskWaitIdle(&me_->ric_task, scaledMs(30000))); }
    // Runs the steps in the manager's task, through a stand-in statechart
    // on that task, and waits until the task has handled them and what
    // they queued: steps that a run takes in that task are tested there.
    void inManagerTask(const std::function<void()>& steps) {
        struct StandIn {
            RiCReactive reactive;
            const std::function<void()>* steps;
        } standIn{};
        standIn.steps = &steps;
        static const RiCReactiveVtbl kStandInVtbl = {
            [](void* owner, std::int16_t) {
                (*static_cast<StandIn*>(owner)->steps)();
                return static_cast<int>(eventConsumed);
            },
            nullptr, nullptr, nullptr, nullptr};
        ASSERT_EQ(1, frameworkReactiveInit(&standIn.reactive, &standIn, &me_->ric_task, &kStandInVtbl));
        EXPECT_NE(0, frameworkSendEvent(&standIn.reactive, &evUpdateRequest_Create()->ric_event, nullptr));
        settle();
        frameworkReactiveCleanup(&standIn.reactive);
    }

    // Writes a command to parameter 21 as an interface would; the write's result.
    int command(std::uint8_t value) {
        const int result = CParameterManager_setValue(parameters_, kParamSwUpdateCommand, 1, &value, sizeof value);
        settle();
        return result;
    }
    std::uint8_t updateState() {
        std::uint8_t value = 0xEE;
        EXPECT_EQ(0, CParameterManager_getValue(parameters_, kParamSwUpdateState, 1, &value, sizeof value));
        return value;
    }
    void setText(std::uint16_t index, const std::string& text) {
        std::uint8_t value[kVectorSize] = {};
        std::memcpy(value, text.data(), std::min<std::size_t>(text.size(), kVectorMaxLength));
        value[kVectorLengthByte] = static_cast<std::uint8_t>(std::min<std::size_t>(text.size(), kVectorMaxLength));
        ASSERT_EQ(0, CParameterManager_setValue(parameters_, index, 1, value, sizeof value)) << text;
    }
    std::vector<PlatformUpdaterRecord> takeRecords() {
        std::vector<PlatformUpdaterRecord> records = platformUpdaterRecorder().list();
        platformUpdaterRecorder().clear();
        return records;
    }
    std::vector<std::vector<std::string>> takeCommands() {
        std::vector<std::vector<std::string>> out;
        for (const SimCommandRecord& record : simCommandLog()) {
            out.push_back(record.argv);
        }
        simCommandLogClear();
        return out;
    }

    static void writeBoardFile(const std::string& boardPath, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(simBoardPath(boardPath)).parent_path());
        std::ofstream(simBoardPath(boardPath), std::ios::binary) << text;
    }
    static bool boardFileExists(const std::string& boardPath) {
        return std::filesystem::exists(std::filesystem::symlink_status(simBoardPath(boardPath)));
    }

    // An archive made by the real tar and bzip2 of the files (names below
    // the archive's root) at the board path.
    static void tarArchive(const std::string& boardPath,
                           const std::vector<std::pair<std::string, std::string>>& files) {
        std::filesystem::remove_all(simBoardPath("/stage/content"));
        for (const auto& file : files) {
            writeBoardFile("/stage/content/" + file.first, file.second);
        }
        std::filesystem::create_directories(std::filesystem::path(simBoardPath(boardPath)).parent_path());
        ASSERT_EQ(0, simRunCommand({"tar", "-cjf", boardPath, "-C", "/stage/content", "."}));
    }
    // A good archive for this system: the definition and one component file.
    static void goodArchive(const std::string& boardPath) {
        tarArchive(boardPath,
                   {{"UpdateFileDefinition.xml",
                     platformUpdaterDefinition(kPlatformUpdaterHeader,
                                               platformUpdaterComponent("./UpdateFiles/dsp.hex"))},
                    {"dsp.hex", ":00000001FF\n"}});
    }
    // An archive written with libarchive, for members tar would not write.
    static void memberArchive(const std::string& boardPath, const std::vector<PlatformArchiveMember>& members) {
        archive* a = archive_write_new();
        archive_write_add_filter_bzip2(a);
        archive_write_set_format_pax_restricted(a);
        ASSERT_EQ(ARCHIVE_OK, archive_write_open_filename(a, simBoardPath(boardPath).c_str()));
        for (const PlatformArchiveMember& m : members) {
            archive_entry* entry = archive_entry_new();
            archive_entry_set_pathname(entry, m.name.c_str());
            archive_entry_set_perm(entry, 0644);
            if (m.type == 's') {
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink(entry, m.content.c_str());
            } else {
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_size(entry, static_cast<la_int64_t>(m.content.size()));
            }
            archive_write_header(a, entry);
            if (m.type != 's') {
                archive_write_data(a, m.content.data(), m.content.size());
            }
            archive_entry_free(entry);
        }
        archive_write_close(a);
        archive_write_free(a);
    }

    // The attempt up to the archive from a service interface being in
    // place: 4, the transfer's start, the archive, its end.
    void serviceArchive(const std::function<void()>& writeArchive) {
        ASSERT_EQ(0, command(ePlatformCommandRequest));
        CGenericSoftwareUpdater_serviceTransferStarted(me_);
        settle();
        writeArchive();
        CGenericSoftwareUpdater_serviceTransferFinished(me_);
        settle();
    }

    std::unique_ptr<SimTestRoot> root_;
    CParameterManager* parameters_ = nullptr;
    PlatformSoftwareUpdater* me_ = nullptr;
};

#endif
