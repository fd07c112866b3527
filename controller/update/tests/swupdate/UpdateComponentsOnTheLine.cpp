// Collecting the update components from the controller's parameters and
// the simulated slaves' sub-components, matching them with a definition,
// and the update indication written by the user.

#include "UpdateTestSupport.h"
#include "base/ErrorNumbers.h"
#include "sim/SimBoard.h"
#include "testsupport/StdoutCapture.h"
#include "update/CUpdateComponent.h"
#include "update/UpdateDefs.h"

namespace {

constexpr char kDefinition[] = "./UpdateFiles/UpdateFileDefinition.xml";

const std::vector<SubComponent> kDspAndFpga = {
    {0x80000A01, 0x100, 7, 44, 2, true},  // boot loader active
    {0x00000B02, 0x200, 3, 45, 1, true},
};

// Each test starts the update line with the slaves it needs and collects the components. Results
// are read from the published parameters and, where needed, from the component objects, so that
// both views are checked against each other.
class UpdateComponents : public UpdateLine {
protected:
    std::uint32_t u32(std::uint16_t index, std::uint8_t sub) { return readU32(index, sub); }
    std::uint8_t u8(std::uint16_t index, std::uint8_t sub) { return readU8(index, sub); }
    // One column of parameters 31 to 38. The member order is the parameter order, and the braced
    // lists in published() and in the expected values depend on it.
    struct Published {
        std::uint32_t deviceType, productCode, version, newVersion;
        std::uint8_t indication;
        std::uint32_t build, hardware;
        std::uint8_t bootLoader;
        bool operator==(const Published& o) const {
            return deviceType == o.deviceType && productCode == o.productCode && version == o.version &&
                   newVersion == o.newVersion && indication == o.indication && build == o.build &&
                   hardware == o.hardware && bootLoader == o.bootLoader;
        }
    };
    // n is the component number and serves directly as the sub-index in all eight parameters.
    Published published(std::uint8_t n) {
        return {u32(31, n), u32(32, n), u32(33, n), u32(34, n), u8(35, n), u32(36, n), u32(37, n), u8(38, n)};
    }
    // Wraps the elements in a root without header attributes, since these tests need only the
    // components. The ASSERT leaves this helper but not the calling test.
    void define(const std::string& components) {
        SimTestRoot::writeFile(kDefinition, "<GenericUpdateInformation>\n" + components + "</GenericUpdateInformation>\n");
        ASSERT_EQ(0, CGenericSoftwareUpdater_readUpdateDefinition(updater_, kDefinition));
    }
};

TEST_F(UpdateComponents, TheControllerAloneIsComponentOne) {
    startUpdate(false);
    EXPECT_EQ(0, CGenericSoftwareUpdater_collectComponents(updater_));
    EXPECT_EQ(1, u8(kParamComponentCount, 1));
    // parameters 1, 2, 396, 5 and 11 of the test dictionary
    EXPECT_TRUE((Published{0, 4711, 0x01020304, 0, 0, 77, 2, 1} == published(1)));
    CUpdateComponent* controller = CGenericSoftwareUpdater_getComponent(updater_, 1);
    ASSERT_NE(nullptr, controller);
    // Node id 0 marks the controller itself; slaves carry their CANopen node id.
    EXPECT_EQ(0, controller->nodeId);
    EXPECT_EQ(nullptr, CGenericSoftwareUpdater_getComponent(updater_, 2));
}

TEST_F(UpdateComponents, SlavesThatTakePartGiveTheirSubComponentsInNodeOrder) {
    // Node 7 gets the same sub-components as node 5 but one object, 0x5F64 sub 2, that cannot be
    // read. Node 6 answers properly and is kept out only by the 0 in its addSlaveNode call.
    startUpdate(true, {{5, slaveObjects("0x00000005", componentObjects(kDspAndFpga))},
                       {6, slaveObjects("0x00000006", componentObjects({{0x0C03, 1, 1, 1, 1, false}}))},
                       {7, slaveObjects("0x00000007", componentObjects(kDspAndFpga, "0x5F64 2"))},
                       {9, slaveObjects("0x00000009", componentObjects({{0x0D04, 0x400, 9, 46, 3, false}}))}});
    // Added in the order 9, 5, 6, 7 on purpose: the results below have node 5 before node 9, so
    // the numbers follow the node id and not the order of adding.
    addSlaveNode(9, 1);
    addSlaveNode(5, 1);
    addSlaveNode(6, 0);  // answers, but takes no part in updates
    addSlaveNode(7, 1);  // one object cannot be read: left out whole
    // The report about a slave left out goes to standard output, so the capture has to exist
    // before the components are collected.
    StdoutCapture out;
    EXPECT_EQ(0, CGenericSoftwareUpdater_collectComponents(updater_));
    EXPECT_NE(std::string::npos, out.text().find("node 7 left out")) << out.text();

    // One controller, two sub-components of node 5 and one of node 9 make 4. The readable
    // sub-component of node 7 does not count either.
    ASSERT_EQ(4, u8(kParamComponentCount, 1));
    // The slave's 0x80000A01 is split: 0xA01 is published as the device type and the set bit 31 as
    // boot loader active. The new version and the indication are 0 until a definition is matched.
    EXPECT_TRUE((Published{0xA01, 0x100, 7, 0, 0, 44, 2, 1} == published(2))) << "bit 31 goes to parameter 38";
    EXPECT_TRUE((Published{0xB02, 0x200, 3, 0, 0, 45, 1, 0} == published(3)));
    EXPECT_TRUE((Published{0xD04, 0x400, 9, 0, 0, 46, 3, 0} == published(4)));
    const struct {
        std::uint32_t number;
        std::uint8_t node, sub;
    } places[] = {{2, 5, 1}, {3, 5, 2}, {4, 9, 1}};
    for (const auto& p : places) {
        CUpdateComponent* component = CGenericSoftwareUpdater_getComponent(updater_, p.number);
        ASSERT_NE(nullptr, component) << p.number;
        EXPECT_EQ(p.node, component->nodeId);
        EXPECT_EQ(p.sub, component->subIndex);
    }

    // Fewer components after the next reset: the higher numbers read 0.
    CCANopenNetworkManager_removeSlave(manager_, CCANopenNetworkManager_getSlaveNode(manager_, 9));
    CGenericSoftwareUpdater_collectComponents(updater_);
    EXPECT_EQ(3, u8(kParamComponentCount, 1));
    // Number 4 belonged to node 9. Collecting again has to clear the column, or the parameters
    // would go on showing a component that no longer exists.
    EXPECT_TRUE((Published{0, 0, 0, 0, 0, 0, 0, 0} == published(4)));
    EXPECT_EQ(nullptr, CGenericSoftwareUpdater_getComponent(updater_, 4));
}

TEST_F(UpdateComponents, MoreThan199ComponentsAreCutAtTheLastNumberWithAReport) {
    startUpdate(false);
    CGenericSoftwareUpdater_collectComponents(updater_);  // the controller takes number 1
    // 150 components after the controller fill the numbers 2 to 151. That leaves 48 places up to
    // 199, so 3 of the next 51 find none.
    const std::vector<UpdateSubComponentValues> first(150, UpdateSubComponentValues{0x0E05, 1, 1, 1, 1});
    const std::vector<UpdateSubComponentValues> second(51, UpdateSubComponentValues{0x0F06, 2, 2, 2, 2});
    EXPECT_EQ(0, CGenericSoftwareUpdater_addSlaveComponents(updater_, 5, first.data(), first.size()));
    // The return value is the number of components that did not fit, 51 - 48 = 3; the call before
    // returns 0 because all of its components found a number.
    EXPECT_EQ(3, CGenericSoftwareUpdater_addSlaveComponents(updater_, 6, second.data(), second.size()));
    EXPECT_EQ(kMaxComponents, updater_->componentCount);
    EXPECT_EQ(0xF06u, u32(31, kMaxComponents));
    CUpdateComponent* last = CGenericSoftwareUpdater_getComponent(updater_, kMaxComponents);
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(6, last->nodeId);
    // The sub-index counts within the node: the last number went to the 48th of node 6's
    // components.
    EXPECT_EQ(48, last->subIndex);
    EXPECT_EQ(0u, u32(31, kMaxComponents + 1)) << "nothing past the last number";
}

TEST_F(UpdateComponents, MatchingSelectsNewerImagesAndADowngradeWithdrawsEverySelection) {
    startUpdate(true, {{5, slaveObjects("0x00000005", componentObjects(kDspAndFpga))}});
    addSlaveNode(5, 1);
    CGenericSoftwareUpdater_collectComponents(updater_);
    // Version 8 is above the 7 that the slave reports, with the same device type, product code and
    // hardware version, so this entry selects the component.
    const std::string dspNewer =
        "<Component DeviceTypeZQ=\"0xA01\" ProductCode=\"0x100\" requestedHardwareVersion=\"2\" "
        "newSoftwareVersion=\"8\" downloadFormat=\"hex\" fileName=\"./UpdateFiles/dsp.hex\" timeoutForErase=\"3000\"/>\n";
    // The version equals the installed 3, so the entry matches but selects nothing. fpgaForced
    // differs in forceUpdate, which selects the component in spite of the equal version.
    const std::string fpgaSame =
        "<Component DeviceTypeZQ=\"0xB02\" ProductCode=\"0x200\" requestedHardwareVersion=\"1\" newSoftwareVersion=\"3\" "
        "downloadFormat=\"bin\" blockSize=\"64\"/>\n";
    const std::string fpgaForced =
        "<Component DeviceTypeZQ=\"0xB02\" ProductCode=\"0x200\" requestedHardwareVersion=\"1\" newSoftwareVersion=\"3\" "
        "forceUpdate=\"1\"/>\n";
    const std::string dspOlder =
        "<Component DeviceTypeZQ=\"0xA01\" ProductCode=\"0x100\" requestedHardwareVersion=\"2\" newSoftwareVersion=\"5\"/>\n";
    // Version 99 would be newer, but hardware 9 does not match the slave's 2. The entry is passed
    // over, and the new version stays 0.
    const std::string otherHardware =
        "<Component DeviceTypeZQ=\"0xA01\" ProductCode=\"0x100\" requestedHardwareVersion=\"9\" newSoftwareVersion=\"99\"/>\n";
    const struct {
        std::string components;
        std::uint8_t dsp, fpga;  // indications of 2 and 3 afterwards (from 0 before)
        // The new version is published for a matching entry even when it is older: the downgrade
        // case shows 5 while both indications are 0.
        std::uint32_t dspNew;
        bool downgrade;
    } cases[] = {
        {dspNewer + fpgaSame, 1, 0, 8, false},
        {fpgaForced + fpgaSame, 0, 1, 0, false},     // the first matching entry counts
        {dspOlder + fpgaForced, 0, 0, 5, true},      // a downgrade withdraws every selection
        {otherHardware, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        // Collecting anew sets indications and new versions back to 0. Without it a selection of
        // the case before could pass for a result of this one.
        CGenericSoftwareUpdater_collectComponents(updater_);
        serviceRecorder().clear();
        define(c.components);
        CGenericSoftwareUpdater_updateComponentInformation(updater_);
        EXPECT_EQ(c.dsp, u8(35, 2)) << c.components;
        EXPECT_EQ(c.fpga, u8(35, 3)) << c.components;
        EXPECT_EQ(c.dspNew, u32(34, 2)) << c.components;
        // Checked in both directions: the report must be there for the downgrade and absent in the
        // other cases. It names no single component, so value and component are 0.
        EXPECT_EQ(c.downgrade, serviceRecorder().hasError(
                                   RecordedError{kErrorClassInformation, kErrorUpdateDowngrade, 0, 0, false}));
    }
    // The matched entry's download data go to the component.
    CGenericSoftwareUpdater_collectComponents(updater_);
    define(dspNewer);
    CGenericSoftwareUpdater_updateComponentInformation(updater_);
    CUpdateComponent* dsp = CGenericSoftwareUpdater_getComponent(updater_, 2);
    EXPECT_EQ(eDownloadIntelHex, dsp->downloadFormat);
    EXPECT_STREQ("./UpdateFiles/dsp.hex", dsp->fileName);
    // Taken from the attribute timeoutForErase of the matched entry.
    EXPECT_EQ(3000, dsp->timeoutForErase);
}

TEST_F(UpdateComponents, TheUserSetsTheIndicationOfAnExistingComponentOnly) {
    startUpdate(true, {{5, slaveObjects("0x00000005", componentObjects(kDspAndFpga))}});
    addSlaveNode(5, 1);
    CGenericSoftwareUpdater_collectComponents(updater_);
    const std::uint8_t one = 1;
    // The write goes through the parameter manager, as a user's write does, and has to reach the
    // component object too; the next two lines check both places.
    EXPECT_EQ(0, CParameterManager_setValue(parameters_, kParamComponentUpdateIndication, 3, &one, 1));
    EXPECT_EQ(1, CGenericSoftwareUpdater_getComponent(updater_, 3)->shallComponentBeeUpdated);
    EXPECT_EQ(1, u8(35, 3));
    // There are three components, so number 50 is refused with 1. The parameter has room for that
    // sub-index, so the array's size alone would not stop the write.
    EXPECT_EQ(1, CParameterManager_setValue(parameters_, kParamComponentUpdateIndication, 50, &one, 1));
    EXPECT_EQ(nullptr, CGenericSoftwareUpdater_getComponent(updater_, 50));
    EXPECT_EQ(3, u8(kParamComponentCount, 1));
}

}  // namespace
