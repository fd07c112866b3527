/*
 * Tests how calls on an adapter's descriptors reach the device behind them, and how they are
 * refused when there is no device or no such operation. The AdapterDispatch cases take a board
 * root, an adapter and a baseline of used descriptors from their fixture; they open devices by
 * hardware number and check results, printed text and the operation record in the adapter's
 * descriptor table. The AdapterCreation cases make and destroy adapters themselves, because they
 * vary the arguments, the rounds or the allocation that fails. They call frameworkInit() before
 * the first CAdapter_Create(), as the fixture does.
 */
#include <gtest/gtest.h>

#include <fcntl.h>

#include <string>

#include "adapter/AdapterDevices.h"
#include "AdapterTestSupport.h"
#include "adapter/files/CFileFdsNa.h"
#include "adapter/CSimHW.h"

namespace {

using AdapterDispatch = AdapterTest;

TEST_F(AdapterDispatch, UnknownOrAbsentHardware) {
    struct Case {
        int hardware;
        const char* message;
    };
    // The four opens all answer -1 and differ only in the text: 24, -1 and 1000 are reported as
    // unknown hardware, while kHwNone3 is refused in silence.
    const Case cases[] = {
        {24, "CGeneric_open: Error: unknown hardware: 24\n"},
        {-1, "CGeneric_open: Error: unknown hardware: -1\n"},
        {1000, "CGeneric_open: Error: unknown hardware: 1000\n"},
        {kHwNone3, ""},
    };
    for (const Case& c : cases) {
        // A new capture per case keeps the text of one open apart from the next, so the exact
        // comparison also rules out extra output.
        StdoutCapture out;
        EXPECT_EQ(CAdapter_open(adapter, c.hardware, "", nullptr, nullptr), -1) << c.hardware;
        EXPECT_EQ(out.text(), c.message);
    }
    // a device that this build does not have yet: -1 without a message
    for (int hardware = 0; hardware < kAdapterHardwareCount; ++hardware) {
        const AdapterDeviceClass* device = adapterDeviceClass(hardware);
        // Skips numbers without a device class and classes that can create a device. What is left
        // has a class but a null create function.
        if (device == nullptr || device->create != nullptr) {
            continue;
        }
        StdoutCapture out;
        EXPECT_EQ(CAdapter_open(adapter, hardware, "", nullptr, nullptr), -1) << hardware;
        EXPECT_EQ(out.text(), "") << hardware;
    }
    // A refused open must not keep an entry in the descriptor table. The count is relative to the
    // fixture's baseline, so descriptors held since creation do not disturb it.
    EXPECT_EQ(descriptorsInUse(), 0);
}

TEST_F(AdapterDispatch, UnknownDescriptors) {
    char buffer[8] = {};
    struct Case {
        const char* name;
        // Lambdas without captures convert to this one pointer type, which lets calls with
        // different parameters share the table. Those that need no buffer ignore the second
        // argument.
        int (*call)(CAdapter*, char*);
        const char* message;
    };
    // 4711 is a number this test never opened. Close tells two failures apart: 4711 has no record
    // ("no fileOp"), while -3 is not a descriptor at all ("no fd"). The setCallback case may pass
    // the adapter as the callback's instance only because the call is refused; Receiver::callback
    // would cast it to a Receiver.
    const Case cases[] = {
        {"read", [](CAdapter* a, char* b) { return CAdapter_read(a, 4711, b, 8); },
         "CGeneric_read: Error: Cfd_getFileOp() failed\n"},
        {"write", [](CAdapter* a, char* b) { return CAdapter_write(a, 4711, b, 8); },
         "CGeneric_write: Error: Cfd_getFileOp() failed\n"},
        {"ioctl", [](CAdapter* a, char* b) { return CAdapter_ioctl(a, 4711, 1, b); },
         "CGeneric_ioctl: Error: Cfd_getFileOp() failed\n"},
        {"lseek", [](CAdapter* a, char*) { return CAdapter_lseek(a, 4711, 0, SEEK_SET); },
         "CGeneric_lseek: Error: Cfd_getFileOp() failed\n"},
        {"getSize", [](CAdapter* a, char*) { return CAdapter_getSize(a, 4711); },
         "CGeneric_getSize: Error: Cfd_getFileOp() failed\n"},
        {"setCallback", [](CAdapter* a, char*) { return CAdapter_setCallback(a, 4711, Receiver::callback, a); },
         "CGeneric_setCallback: Error: Cfd_getFileOp() failed\n"},
        {"close", [](CAdapter* a, char*) { return CAdapter_close(a, 4711); },
         "CGeneric_close: Error: close failed; no fileOp\n"},
        {"close negative", [](CAdapter* a, char*) { return CAdapter_close(a, -3); },
         "CGeneric_close: Error: close failed; no fd\n"},
    };
    for (const Case& c : cases) {
        StdoutCapture out;
        EXPECT_EQ(c.call(adapter, buffer), -1) << c.name;
        EXPECT_EQ(out.text(), c.message) << c.name;
    }
}

// Uses open descriptors, so the refusals come from the missing operation and not from an unknown
// number. The text depends on the call: getSize names the null entry, while ioctl and lseek print
// the same line as for an unknown descriptor.
TEST_F(AdapterDispatch, OperationsADeviceDoesNotOfferAreRefused) {
    AdapterFd eeprom = CAdapter_open(adapter, kHwEepromKM09, "", nullptr, nullptr);
    // Without a valid descriptor the calls below would also return -1, but for another reason, so
    // the test stops here.
    ASSERT_GE(eeprom, 0);
    {
        // The block ends this capture before the next one starts, so each text belongs to one
        // call.
        StdoutCapture out;
        EXPECT_EQ(CAdapter_getSize(adapter, eeprom), -1);
        EXPECT_EQ(out.text(), "CGeneric_getSize: Error: fileOp->getSize == NULL\n");
    }
    {
        StdoutCapture out;
        int argument = 0;
        EXPECT_EQ(CAdapter_ioctl(adapter, eeprom, 1, &argument), -1);
        EXPECT_EQ(out.text(), "CGeneric_ioctl: Error: Cfd_getFileOp() failed\n");
    }
    AdapterFd sim = CAdapter_open(adapter, kHwSimHW, "", nullptr, nullptr);
    {
        StdoutCapture out;
        EXPECT_EQ(CAdapter_lseek(adapter, sim, 0, SEEK_SET), -1);
        EXPECT_EQ(out.text(), "CGeneric_lseek: Error: Cfd_getFileOp() failed\n");
    }
    // Both closes succeed, which shows that a refused operation leaves its descriptor open and
    // usable.
    EXPECT_EQ(CAdapter_close(adapter, sim), 0);
    EXPECT_EQ(CAdapter_close(adapter, eeprom), 0);
}

TEST_F(AdapterDispatch, DescriptorsAreHandedOutInOrderAndNeverTwiceWhileOpen) {
    TestBoard::writeFile("/tmp/a", "a");
    // With n as the first number, the run goes: open n, open n+1, close n, open n+2, open n+3.
    // Both opens of the same path get a descriptor of their own.
    AdapterFd first = CAdapter_open(adapter, kHwFile, "/tmp/a", nullptr, nullptr);
    AdapterFd second = CAdapter_open(adapter, kHwFile, "/tmp/a", nullptr, nullptr);
    ASSERT_GE(first, 0);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(CAdapter_close(adapter, first), 0);
    AdapterFd third = CAdapter_open(adapter, kHwFile, "/tmp/a", nullptr, nullptr);
    EXPECT_EQ(third, second + 1);  // the closed number does not come back at once
    AdapterFd sim = CAdapter_open(adapter, kHwSimHW, "", nullptr, nullptr);
    // Another kind of device continues the same numbering, as the adapter has one descriptor table
    // for its devices.
    EXPECT_EQ(sim, third + 1);
    // Four opens less one close.
    EXPECT_EQ(descriptorsInUse(), 3);
    for (AdapterFd fd : {second, third, sim}) {
        EXPECT_EQ(CAdapter_close(adapter, fd), 0);
    }
    EXPECT_EQ(descriptorsInUse(), 0);
}

TEST_F(AdapterDispatch, TheRecordOfADescriptorHoldsItsDevicesOperations) {
    TestBoard::writeFile("/tmp/a", "a");
    AdapterFd file = CAdapter_open(adapter, kHwFile, "/tmp/a", nullptr, nullptr);
    // This pointer is read again after the callback is set and cleared, so the test relies on the
    // record staying in place while the descriptor is open.
    FileOp* op = Cfd_getFileOp(CAdapter_getItsCfd(adapter), file);
    ASSERT_NE(op, nullptr);
    EXPECT_NE(op->instance, nullptr);
    EXPECT_EQ(op->read, &CFileFdsNa_read);
    EXPECT_EQ(op->write, &CFileFdsNa_write);
    EXPECT_EQ(op->close, &CFileFdsNa_close);
    EXPECT_EQ(op->lseek, &CFileFdsNa_lseek);
    EXPECT_EQ(op->getSize, &CFileFdsNa_getSize);
    // A null entry marks an operation the device does not offer. The dispatcher has to test for it
    // before calling.
    EXPECT_EQ(op->afterSetCallback, nullptr);
    EXPECT_EQ(op->ioctl, nullptr);
    EXPECT_GE(op->fd, 0);  // the open file behind it
    EXPECT_EQ(op->state, -1);

    AdapterFd sim = CAdapter_open(adapter, kHwSimHW, "", nullptr, nullptr);
    FileOp* simOp = Cfd_getFileOp(CAdapter_getItsCfd(adapter), sim);
    ASSERT_NE(simOp, nullptr);
    // The simulated hardware's record points at the adapter's own device object. For the file, the
    // test asks only that some instance is there.
    EXPECT_EQ(simOp->instance, CAdapter_getDevice(adapter, kHwSimHW));
    EXPECT_EQ(simOp->getSize, &CSimHW_getSize);
    EXPECT_EQ(simOp->afterSetCallback, &CSimHW_afterSetCallback);
    EXPECT_EQ(simOp->lseek, nullptr);
    // No operating-system file stands behind this device, hence -1 where the file's record holds a
    // real descriptor.
    EXPECT_EQ(simOp->fd, -1);

    Receiver receiver;
    EXPECT_EQ(CAdapter_setCallback(adapter, file, Receiver::callback, &receiver), 0);
    EXPECT_EQ(op->callbackFkt, &Receiver::callback);
    EXPECT_EQ(op->callbackInstance, &receiver);
    // A null callback is accepted and clears the entry. That also takes the receiver, a local of
    // this test, out of use before the descriptor is closed.
    EXPECT_EQ(CAdapter_setCallback(adapter, file, nullptr, nullptr), 0);
    EXPECT_EQ(op->callbackFkt, nullptr);

    EXPECT_EQ(CAdapter_close(adapter, file), 0);
    EXPECT_EQ(CAdapter_close(adapter, sim), 0);
}

TEST(AdapterCreation, PrintsTheKillCallbackWarningsOnlyWithoutACallback) {
    TestBoard board;
    frameworkInit();
    struct Case {
        KillCallbackFkt fkt;
        int instance;
        bool warns;
    };
    // Both warnings come as a pair as soon as either half is missing: {function, 0} and {nullptr,
    // 5} print the same two lines as {nullptr, 0}. Only a function together with a nonzero
    // instance is quiet.
    const Case cases[] = {
        {nullptr, 0, true},
        {[](int) {}, 0, true},
        {nullptr, 5, true},
        {[](int) {}, 5, false},
    };
    const std::string warnings =
        "Init: WARNING: CAdapter_open() killCallback not set!!!\n"
        "Init: WARNING: CAdapter_open() killCallbackInstance not set!!!\n";
    for (const Case& c : cases) {
        StdoutCapture out;
        CAdapter* adapter = CAdapter_Create(c.fkt, c.instance);
        ASSERT_NE(adapter, nullptr);
        // The text is taken before the adapter is destroyed, so only the output of the creation is
        // judged.
        std::string text = out.text();
        // The first search wants both lines, adjacent and in this order. The second makes sure
        // that the quiet case does not print just one of them.
        EXPECT_EQ(text.find(warnings) != std::string::npos, c.warns);
        EXPECT_EQ(text.find("WARNING") != std::string::npos, c.warns);
        CAdapter_Destroy(adapter);
    }
    // Destroying a null adapter must be harmless.
    CAdapter_Destroy(nullptr);
}

// The hardware list's number without a device is passed over quietly, at
// creation and at the end: a clean start and stop print no error.
TEST(AdapterCreation, TheNumberWithoutADeviceIsNoUnknownHardware) {
    TestBoard board;
    frameworkInit();
    // The capture spans creation and destruction, since either could walk over the number without
    // a device. The text is searched and not compared as a whole, so other output is allowed.
    StdoutCapture out;
    CAdapter* adapter = CAdapter_Create([](int) {}, 5);
    ASSERT_NE(adapter, nullptr);
    CAdapter_Destroy(adapter);
    EXPECT_EQ(out.text().find("unknown hardware"), std::string::npos) << out.text();
}

TEST(AdapterCreation, AnAdapterWithoutMemoryIsRefusedAndDestroyLeavesNothing) {
    TestBoard board;
    frameworkInit();
    // The hook and the failure count are set without naming an adapter, so they stay in force
    // until reset. The rounds below need working allocations.
    frameworkSetErrorHook([](const char*) {});
    frameworkTestFailAllocations(1);
    EXPECT_EQ(CAdapter_Create(nullptr, 0), nullptr);
    frameworkTestFailAllocations(0);
    frameworkSetErrorHook(nullptr);

    // Round 0 runs unmeasured, and the baseline is taken at the start of round 1. Three full
    // rounds are then measured: one descriptor left behind in each would end at before + 3.
    int before = -1;
    for (int round = 0; round < 4; ++round) {
        if (round == 1) {
            before = settledDescriptorCount();  // after the first: the signal handling is set up once
        }
        CAdapter* adapter = CAdapter_Create(nullptr, 0);
        ASSERT_NE(adapter, nullptr);
        TestBoard::writeFile("/tmp/x", "x");
        AdapterFd left = CAdapter_open(adapter, kHwFile, "/tmp/x", nullptr, nullptr);
        EXPECT_GE(left, 0);
        // The result is not checked: whether or not this open succeeds, the destroy has to leave
        // nothing behind.
        CAdapter_open(adapter, kHwEepromEXT, "", nullptr, nullptr);
        CAdapter_Destroy(adapter);  // closes what was left open
    }
    EXPECT_EQ(settledDescriptorCount(before), before);
}

// Whichever of its own allocations fails, the adapter is refused or made
// whole: one made without its descriptor table would look descriptors up in
// a table that is not there.
TEST(AdapterCreation, AnyOneFailedAllocationGivesNoAdapterOrAWorkingOne) {
    TestBoard board;
    frameworkInit();
    frameworkSetErrorHook([](const char*) {});
    TestBoard::writeFile("/tmp/x", "x");
    // `served` is the number of allocations that succeed before one fails: 0 fails the first, 3
    // the fourth.
    for (int served = 0; served < 4; ++served) {
        SCOPED_TRACE(served);
        frameworkTestFailAllocationsAfter(served, 1);
        CAdapter* adapter = CAdapter_Create(nullptr, 0);
        // Failing ends before the adapter is used, so the open and close below meet a fault only
        // if the creation left one.
        frameworkTestFailAllocations(0);
        if (adapter == nullptr) {
            continue;
        }
        const AdapterFd fd = CAdapter_open(adapter, kHwFile, "/tmp/x", nullptr, nullptr);
        // A failed open is tolerated here. What matters is that the lookup, the close and the
        // destroy work on an adapter that was handed out.
        if (fd >= 0) {
            EXPECT_EQ(0, CAdapter_close(adapter, fd));
        }
        CAdapter_Destroy(adapter);
    }
    frameworkSetErrorHook(nullptr);
}

}  // namespace
