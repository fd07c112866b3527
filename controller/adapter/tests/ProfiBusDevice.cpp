/*
 * Plays both ends of a Profibus connection around the slave device: the application, which opens
 * it, writes and gets callbacks, and the DP master, which starts the slave up and exchanges data
 * with it. Outputs travel from the master through the simulated VPC3 chip to the callback, inputs
 * from CAdapter_write to the master. The device's own threads do the work in between, so the tests
 * poll for many results with a time limit. The chip's state outlives a test, which is why the
 * fixture powers it on anew before and after each one. Data exchange needs an open device first,
 * then startDataExchange, then the exchanges.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "AdapterTestSupport.h"
#include "adapter/profibus/CProfiBus.h"
#include "sim/SimDpMaster.h"
#include "sim/SimUio.h"
#include "sim/SimVpc3.h"
#include "adapter/profibus/Vpc3.h"
#include "testsupport/TimeScale.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The Profibus DP slave application's address string with station address 3.
const char kAppAddress[] = "0x3:0x726:0x3:0x4:0xc1:0x01:0x01:0x06:0x3:0xC0:0x71:0x71:0x3:0xC0:0x8E:0x8E";
// The values of the second of the three modules in kAppAddress, where they follow their length
// 0x3.
const Bytes kWords50 = {0xC0, 0x71, 0x71};
// The values wrap after 255: counting(200) runs from 200 to 255 and goes on with 0 to 43. Two
// images with different first values differ in every byte, so a mixed-up image is noticed.
Bytes counting(std::uint8_t first) {
    Bytes bytes(kProfiBusDataSize);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// The receiver keeps its deliveries as strings; as bytes they can be compared with the images.
Bytes bytesOf(const std::string& chunk) { return Bytes(chunk.begin(), chunk.end()); }

// Polls a condition that the device's threads bring about (bounded).
bool eventually(const std::function<bool()>& condition, long timeoutMs = adapterWaitMs()) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the time, so it gets at least one try even with a timeout of
    // 0.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

Bytes outputImage() {
    Bytes image(kProfiBusDataSize);
    Vpc3_copyOutputs(image.data());
    return image;
}

class ProfiBusDevice : public AdapterTest {
protected:
    void SetUp() override {
        simVpc3PowerOn();
        AdapterTest::SetUp();
        device = static_cast<CProfiBus*>(CAdapter_getDevice(adapter, kHwProfiBus));
        ASSERT_NE(device, nullptr);
        // Counted with the adapter in place but no device open. A close or a failed open has to
        // bring the number back to this.
        baseline = settledDescriptorCount();
    }
    void TearDown() override {
        AdapterTest::TearDown();
        simVpc3PowerOn();
    }
    AdapterFd openWithCallback(const char* address = kAppAddress) {
        StdoutCapture quiet;
        return CAdapter_open(adapter, kHwProfiBus, address, Receiver::callback, &receiver);
    }
    // The master brings the slave into data exchange with the 100-byte module.
    void startDataExchange() {
        // The ident number and the configuration bytes have to match what the device was opened
        // with: 0x726 and one of the modules in the address string.
        ASSERT_EQ(simDpMasterStartUp(0x726, kWords50.data(), 3, adapterWaitMs()), 1);
        // The master is finished before the device's side has released the data, so the exchanges
        // have to wait for that as well.
        ASSERT_TRUE(eventually([] { return Vpc3_getRelease() == 1; }));
    }
    // Inputs the master gets in one exchange.
    Bytes exchange(const Bytes& output) {
        // More room than the 100 bytes expected, so that an answer that is too long shows up as a
        // wrong size.
        Bytes input(128);
        int length = simDpMasterExchange(output.data(), static_cast<int>(output.size()), input.data(),
                                         static_cast<int>(input.size()));
        // A refused exchange gives an empty vector, which equals none of the 100-byte images.
        input.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
        return input;
    }
    // Exchanges until the master gets `expected` (the application's write
    // reaches the chip with the next DP cycle).
    bool masterReceives(const Bytes& expected) {
        // Each try also sends counting(0) as outputs, so the application may get callbacks while
        // this waits.
        return eventually([&] { return exchange(counting(0)) == expected; });
    }

    CProfiBus* device = nullptr;
    Receiver receiver;
    int baseline = 0;
};

TEST_F(ProfiBusDevice, OpenWithTheApplicationsStringStartsTheChip) {
    StdoutCapture out;
    AdapterFd fd = CAdapter_open(adapter, kHwProfiBus, kAppAddress, Receiver::callback, &receiver);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(out.text(),
              "CProfiBus_open: profibus driver found on Dev uio0\n"
              "CProfiBus_open:   Name:    Profibus_VPC3\n"
              "CProfiBus_open:   Version :1.0\n"
              "CProfiBus_open:   Events:  0\n");
    EXPECT_EQ(device->dpAddress, 3);
    EXPECT_EQ(device->identNumber, 0x726);
    ASSERT_NE(device->dpModulesPtr, nullptr);
    // The first byte is the module count, 3. From the third byte on each module takes five: its
    // length and room for four values, with 0 in the unused places. Together that is 2 + 3 * 5 =
    // 17 bytes.
    EXPECT_EQ(Bytes(device->dpModulesPtr, device->dpModulesPtr + 17),
              (Bytes{3, 0, 4, 0xC1, 0x01, 0x01, 0x06, 3, 0xC0, 0x71, 0x71, 0, 3, 0xC0, 0x8E, 0x8E, 0}));
    EXPECT_EQ(device->infoList->map0Size, kSimVpc3ChipSize);
    EXPECT_EQ(device->infoList->map1Address, kSimVpc3ResetAddress);

    char module[kProfiBusModuleTextSize] = {};
    // No master has chosen a configuration yet, and the first module is reported. The text is
    // built anew from the numbers, so "0x01" in the address comes back as "0x1".
    EXPECT_EQ(CAdapter_ioctl(adapter, fd, kProfiBusIoctlGetModule, module), 0);
    EXPECT_STREQ(module, "0x4:0xc1:0x1:0x1:0x6");
    EXPECT_EQ(CAdapter_getSize(adapter, fd), kProfiBusDataSize);

    EXPECT_EQ(simVpc3Status() & kVpc3StatusOnline, kVpc3StatusOnline);
    EXPECT_EQ(simVpc3Peek(kVpc3StationAddress), 3);
    // The ident number 0x726 is split into the bytes 0x07 and 0x26.
    EXPECT_EQ(simVpc3Peek(kVpc3IdentHigh), 0x07);
    EXPECT_EQ(simVpc3Peek(kVpc3IdentLow), 0x26);
    EXPECT_EQ(Vpc3_getUsedMemory(), 1056u);
    // The open does not wait for the reader to be running, so the state is polled.
    EXPECT_TRUE(eventually([&] { return CProfiBus_getState(device) == kProfiBusRunning; }));
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

TEST_F(ProfiBusDevice, AddressStringErrors) {
    // The string holds the station, the ident number, the module count and then for each module a
    // length and that many values, read as hexadecimal with or without "0x". The number of
    // characters matters too: the station "0x003" is too long with five, while a module count of
    // "1" is too short to count as set, although "001" is accepted.
    const struct {
        const char* address;
        // The text "module_count > 255" also appears for a length or a value that is too large:
        // 1FF is 511. The negative length -0x1 ends there as well.
        const char* message;
    } cases[] = {
        {"3", "no ident_nr"},
        {"", "no ident_nr"},
        {"0x003:0x726:0x1:0x1:0x13", "dp_addr_str to long"},
        {"3:0x726", "no modules defined"},
        {"3:0x00726:0x1:0x1:0x13", "ident_nr_str to long"},
        {"3:0x726:0x1", "no modules defined"},
        {"3:0x726:0x001:0x1:0x13", "module_count_str to long"},
        {"3:0x726:1:0x1:0x13", "module_count not set"},
        {"3:0x726:1FF:0x1:0x13", "module_count > 255"},
        {"3:0x726:0x1:", "no module defined 1"},
        {"3:0x726:0x1:0x001:0x13", "module_len_str to long"},
        {"3:0x726:0x1:1:0x13", "module_len not set"},
        {"3:0x726:0x1:1FF:0x13", "module_count > 255"},
        {"3:0x726:0x1:0x5:1:2:3:4:5", "module_len not in 1..4"},
        {"3:0x726:0x1:0xFF:0x13", "module_len not in 1..4"},
        {"3:0x726:0x1:0x0:0x13", "module_len not in 1..4"},
        {"3:0x726:0x1:0x2:0x13", "no module defined 2"},
        {"3:0x726:0x2:0x1:0x13", "no module defined 2"},  // not the last value: needs its colon
        {"3:0x726:0x2:0x1:0x13:", "no module defined 1"},
        {"3:0x726:0x1:0x1:C", "module_val not set"},
        {"3:0x726:0x1:0x1:0x0C1", "module_val_str to long"},
        {"3:0x726:0x1:0x1:1FF", "module_count > 255"},
        {"3:0x726:0x1:0x2:-0x1:0x13", "module_count > 255"},
    };
    for (const auto& c : cases) {
        StdoutCapture out;
        EXPECT_EQ(CAdapter_open(adapter, kHwProfiBus, c.address, Receiver::callback, &receiver), -1) << c.address;
        EXPECT_EQ(out.text(), std::string("CProfiBus_open: Error during addr parsing; ") + c.message + "\n")
            << c.address;
        EXPECT_EQ(descriptorsInUse(), 0) << c.address;
        EXPECT_EQ(settledDescriptorCount(baseline), baseline) << c.address;
        // The pointer has to be null again even where the parsing had already got past the module
        // count.
        EXPECT_EQ(device->dpModulesPtr, nullptr) << c.address;
    }
}

TEST_F(ProfiBusDevice, AcceptedAddressStrings) {
    const struct {
        const char* address;
        const char* module;
    } cases[] = {
        {"0x7D:0x726:0x1:0x1:0x13", "0x1:0x13"},                             // station 125
        {"3:726:001:004:0C1:001:001:006", "0x4:0xc1:0x1:0x1:0x6"},           // no prefix: read as hexadecimal
        {"3:0x726:0x1:0x4:0x13:0x23:0x33:0x1f", "0x4:0x13:0x23:0x33:0x1f"},  // the longest text
        {"103:0x726:0x1:0x1:0x13", "0x1:0x13"},  // 0x103: the station keeps the low 8 bits, 3
    };
    for (const auto& c : cases) {
        simVpc3PowerOn();
        AdapterFd fd = openWithCallback(c.address);
        ASSERT_GE(fd, 0) << c.address;
        char module[kProfiBusModuleTextSize + 8];
        // The 8 extra bytes are there to show a write beyond the end. The longest text,
        // "0x4:0x13:0x23:0x33:0x1f", has 3 + 4 * 5 = 23 characters and fills the 24 exactly with
        // its closing null.
        std::memset(module, '#', sizeof module);
        EXPECT_EQ(CAdapter_ioctl(adapter, fd, kProfiBusIoctlGetModule, module), 0);
        EXPECT_STREQ(module, c.module);
        EXPECT_EQ(module[kProfiBusModuleTextSize], '#');  // nothing written beyond the 24 characters
        StdoutCapture quiet;
        EXPECT_EQ(CAdapter_close(adapter, fd), 0);
    }
    EXPECT_EQ(device->dpAddress, 3);
}

TEST_F(ProfiBusDevice, StationAddressOutOfRangeFailsTheChipStart) {
    // 0x7E is 126, one more than the 0x7D accepted above. Both strings pass the parser and are
    // refused only when the chip starts, so the open has to give back everything it has set up by
    // then.
    for (const char* address : {"0x0:0x726:0x1:0x1:0x13", "0x7E:0x726:0x1:0x1:0x13"}) {
        StdoutCapture out;
        EXPECT_EQ(CAdapter_open(adapter, kHwProfiBus, address, Receiver::callback, &receiver), -1);
        std::string printed = out.text();
        EXPECT_NE(printed.find("FATAL ERROR File 16, Line 278\nCProfiBus_open: CProfiBusWork_open() failed.\n"),
                  std::string::npos)
            << printed;
        EXPECT_EQ(descriptorsInUse(), 0);
        EXPECT_EQ(settledDescriptorCount(baseline), baseline);
        EXPECT_EQ(device->chipWindow.size, 0u);
    }
}

TEST_F(ProfiBusDevice, WithoutTheChipOnTheBoardOpenFailsAndLeavesNothingOpen) {
    simUioRemoveDevice(kSimVpc3UioNumber);
    StdoutCapture out;
    EXPECT_EQ(CAdapter_open(adapter, kHwProfiBus, kAppAddress, Receiver::callback, &receiver), -1);
    EXPECT_EQ(out.text(), "CProfiBus_open: profibus driver not found.\n");
    EXPECT_EQ(descriptorsInUse(), 0);
    EXPECT_EQ(settledDescriptorCount(baseline), baseline);
    EXPECT_EQ(device->infoList, nullptr);
    // A closed pipe is marked by -1, as 0 would be a valid descriptor.
    EXPECT_EQ(device->pipeFd[0], -1);
    EXPECT_EQ(device->pipeFd[1], -1);
    EXPECT_EQ(device->chipWindow.size, 0u);
    EXPECT_EQ(device->resetWindow.size, 0u);
}

TEST_F(ProfiBusDevice, ChipWithoutItsMapFilesIsRefused) {
    // The name is still found, so the lookup succeeds, and the open ends only when it reads the
    // details of the device.
    simUioAddDevice(kSimVpc3UioName, kSimVpc3UioNumber);  // no maps
    StdoutCapture out;
    EXPECT_EQ(CAdapter_open(adapter, kHwProfiBus, kAppAddress, Receiver::callback, &receiver), -1);
    EXPECT_NE(out.text().find("CProfiBus_open: getUipInfo failed.\n"), std::string::npos);
    EXPECT_EQ(settledDescriptorCount(baseline), baseline);
}

TEST_F(ProfiBusDevice, OutputDataReachesTheCallbackAndInputDataTheMaster) {
    AdapterFd fd = openWithCallback();
    ASSERT_GE(fd, 0);
    startDataExchange();

    exchange(counting(10));
    ASSERT_TRUE(receiver.waitFor(1));
    std::vector<std::string> chunks = receiver.chunks();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(bytesOf(chunks[0]), counting(10));
    EXPECT_NE(receiver.threads()[0], std::this_thread::get_id());

    Bytes inputs = counting(100);
    EXPECT_EQ(CAdapter_write(adapter, fd, inputs.data(), kProfiBusDataSize), kProfiBusDataSize);
    EXPECT_TRUE(masterReceives(inputs));
    // masterReceives sends outputs with each try, and the number of tries varies. Only the size of
    // the deliveries is therefore checked here, not their number.
    for (const std::string& chunk : receiver.chunks()) {
        EXPECT_EQ(chunk.size(), static_cast<std::size_t>(kProfiBusDataSize));
    }

    char module[kProfiBusModuleTextSize] = {};
    EXPECT_EQ(CAdapter_ioctl(adapter, fd, kProfiBusIoctlGetModule, module), 0);
    // This is now the second module, the one the master chose at start-up, and no longer the first
    // as after a plain open.
    EXPECT_STREQ(module, "0x3:0xc0:0x71:0x71");
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

TEST_F(ProfiBusDevice, EveryNewOutputIsDeliveredOnce) {
    AdapterFd fd = openWithCallback();
    ASSERT_GE(fd, 0);
    startDataExchange();
    for (std::uint8_t round = 1; round <= 20; ++round) {
        exchange(counting(round));
        // Waiting here keeps the master in step with the worker, so that an image is delivered
        // before the next one replaces it.
        ASSERT_TRUE(receiver.waitFor(round));
    }
    std::vector<std::string> chunks = receiver.chunks();
    ASSERT_EQ(chunks.size(), 20u);
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        // The image at index 0 starts with 1, the one at index 19 with 20. A lost or repeated
        // delivery would shift those after it.
        EXPECT_EQ(bytesOf(chunks[i]), counting(static_cast<std::uint8_t>(i + 1)));
    }
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

TEST_F(ProfiBusDevice, EveryChipInterruptGivesOneDpCycle) {
    AdapterFd fd = openWithCallback();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(eventually([&] { return CProfiBus_getState(device) == kProfiBusRunning; }));
    // the worker runs one cycle right after the chip start; it may still be on its way
    ASSERT_TRUE(eventually([] { return simVpc3UserWatchdogResets() >= 1; }));
    // A DP cycle resets the chip's user watchdog once, so this counter serves as the number of
    // cycles.
    unsigned long cycles = simVpc3UserWatchdogResets();
    for (int tick = 1; tick <= 10; ++tick) {
        unsigned long interrupts = simVpc3InterruptCount();
        simVpc3RaiseEvents(kVpc3IntLowUserTimerClock);
        ASSERT_EQ(simVpc3InterruptCount(), interrupts + 1);
        ASSERT_TRUE(
            eventually([&] { return simVpc3UserWatchdogResets() == cycles + static_cast<unsigned long>(tick); }));
        // acknowledged and ended: the next tick raises the line again
        ASSERT_TRUE(eventually([] { return (simVpc3PendingEvents() & kVpc3IntLowUserTimerClock) == 0; }));
    }
    // Gives a surplus cycle time to show up before the total is compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(simVpc3UserWatchdogResets(), cycles + 10);
    EXPECT_EQ(receiver.count(), 0u);  // no new output data: no delivery
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

TEST_F(ProfiBusDevice, ShortWritesAreRefused) {
    AdapterFd fd = openWithCallback();
    ASSERT_GE(fd, 0);
    Bytes big(150, 0x55);
    {
        StdoutCapture out;
        EXPECT_EQ(CAdapter_write(adapter, fd, big.data(), 99), -1);
        EXPECT_EQ(CAdapter_write(adapter, fd, big.data(), 0), -1);
        // A null pointer counts as 0 bytes whatever length is given, which is why the third
        // message says 0 and not 100.
        EXPECT_EQ(CAdapter_write(adapter, fd, nullptr, 100), -1);
        EXPECT_EQ(out.text(),
                  "CProfiBus_write: Error: write of 99 bytes refused, 100 needed\n"
                  "CProfiBus_write: Error: write of 0 bytes refused, 100 needed\n"
                  "CProfiBus_write: Error: write of 0 bytes refused, 100 needed\n");
    }
    Bytes image(kProfiBusDataSize);
    Vpc3_copyInputs(image.data());
    EXPECT_NE(image, Bytes(kProfiBusDataSize, 0x55));  // nothing taken from the refused writes
    // A longer write is accepted, but only 100 of the 150 bytes are taken, and the return value
    // says so.
    EXPECT_EQ(CAdapter_write(adapter, fd, big.data(), 150), kProfiBusDataSize);
    Vpc3_copyInputs(image.data());
    EXPECT_EQ(image, Bytes(kProfiBusDataSize, 0x55));
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

TEST_F(ProfiBusDevice, InputsWrittenOutsideDataExchangeReachTheMasterAfterTheRelease) {
    AdapterFd fd = openWithCallback();
    ASSERT_GE(fd, 0);
    Bytes inputs = counting(33);
    EXPECT_EQ(CAdapter_write(adapter, fd, inputs.data(), kProfiBusDataSize), kProfiBusDataSize);
    startDataExchange();
    // The very first exchange has to bring the inputs written before the release, so there is no
    // retrying with masterReceives here.
    EXPECT_EQ(exchange(counting(0)), inputs);
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

TEST_F(ProfiBusDevice, LeavingDataExchangeStopsDeliveriesAndClearsTheOutputs) {
    AdapterFd fd = openWithCallback();
    ASSERT_GE(fd, 0);
    startDataExchange();
    exchange(counting(1));
    ASSERT_TRUE(receiver.waitFor(1));
    ASSERT_EQ(outputImage(), counting(1));

    simDpMasterLeave();
    // Once the release is withdrawn the outputs have to read as zero, so that values from a master
    // that has left do not stay in force.
    EXPECT_TRUE(eventually([] { return Vpc3_getRelease() == 0 && outputImage() == Bytes(kProfiBusDataSize, 0); }));
    EXPECT_EQ(simDpMasterExchange(counting(2).data(), kProfiBusDataSize, nullptr, 0), -1);
    EXPECT_TRUE(eventually([] { return (simVpc3Status() & kVpc3StatusWdStateMask) == kVpc3WdStateBaudSearch; }));

    startDataExchange();  // the master comes back
    exchange(counting(3));
    ASSERT_TRUE(receiver.waitFor(2));
    std::vector<std::string> chunks = receiver.chunks();
    // Two deliveries in all: neither the clearing of the outputs nor the refused exchange has
    // reached the callback.
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(bytesOf(chunks[1]), counting(3));
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

TEST_F(ProfiBusDevice, RefusedDeliveryIsReportedAndTheNextOneComes) {
    AdapterFd fd = openWithCallback();
    ASSERT_GE(fd, 0);
    startDataExchange();
    receiver.setAnswer(-1);
    StdoutCapture out;
    exchange(counting(5));
    ASSERT_TRUE(receiver.waitFor(1));
    receiver.setAnswer(0);
    exchange(counting(6));
    ASSERT_TRUE(receiver.waitFor(2));  // the worker reported the refusal before this delivery
    EXPECT_EQ(out.text(), "CProfiBusWork_doWork: Error: callback return -1\n");
    EXPECT_EQ(bytesOf(receiver.chunks()[1]), counting(6));
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

TEST_F(ProfiBusDevice, CloseWhileTheReaderWaitsAndOpenAgain) {
    for (int round = 0; round < 3; ++round) {
        AdapterFd fd = openWithCallback();
        ASSERT_GE(fd, 0) << round;
        ASSERT_TRUE(eventually([&] { return CProfiBus_getState(device) == kProfiBusRunning; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // let the reader reach its select
        auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(CAdapter_close(adapter, fd), 0);
        // The time scale stretches the limit of 2 s.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2) * testTimeScale());
        EXPECT_EQ(CProfiBus_getState(device), kProfiBusStopped);
        EXPECT_EQ(descriptorsInUse(), 0);
        EXPECT_EQ(settledDescriptorCount(baseline), baseline);
        EXPECT_EQ(device->chipWindow.size, 0u);
        EXPECT_EQ(device->dpModulesPtr, nullptr);
        // the stale descriptor is gone: nothing reaches the device through it
        StdoutCapture quiet;
        EXPECT_EQ(CAdapter_write(adapter, fd, counting(0).data(), kProfiBusDataSize), -1);
        char module[kProfiBusModuleTextSize];
        EXPECT_EQ(CAdapter_ioctl(adapter, fd, kProfiBusIoctlGetModule, module), -1);
    }
    // the next open starts the chip again from its reset and reaches data exchange
    AdapterFd fd = openWithCallback();
    ASSERT_GE(fd, 0);
    startDataExchange();
    exchange(counting(8));
    ASSERT_TRUE(receiver.waitFor(1));
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

TEST_F(ProfiBusDevice, NoDeliveryAfterCloseReturned) {
    AdapterFd fd = openWithCallback();
    ASSERT_GE(fd, 0);
    startDataExchange();
    std::atomic<bool> stop{false};
    // A master on a thread of its own keeps sending during the close, so that new outputs can
    // arrive at any point of it. The result is ignored because exchanges can fail once the device
    // is closed.
    std::thread master([&] {
        std::uint8_t round = 0;
        while (!stop) {
            simDpMasterExchange(counting(round++).data(), kProfiBusDataSize, nullptr, 0);
            std::this_thread::yield();
        }
    });
    ASSERT_TRUE(receiver.waitFor(3));
    {
        StdoutCapture quiet;  // a delivery due while closing finds no callback
        EXPECT_EQ(CAdapter_close(adapter, fd), 0);
    }
    // The master goes on for another 20 ms after the close has returned, and a late delivery would
    // raise the number. The flag has to be set before the join, or the master's loop would not
    // end.
    std::size_t atClose = receiver.count();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    master.join();
    EXPECT_EQ(receiver.count(), atClose);
}

TEST_F(ProfiBusDevice, CallbackSetAfterOpenStartsTheReader) {
    AdapterFd fd;
    {
        StdoutCapture quiet;
        fd = CAdapter_open(adapter, kHwProfiBus, kAppAddress, nullptr, nullptr);
    }
    ASSERT_GE(fd, 0);
    // An open without a callback starts the chip but no reader, so the state stays stopped until
    // the callback is set.
    EXPECT_EQ(CProfiBus_getState(device), kProfiBusStopped);
    EXPECT_EQ(CAdapter_setCallback(adapter, fd, Receiver::callback, &receiver), 0);
    startDataExchange();
    exchange(counting(4));
    ASSERT_TRUE(receiver.waitFor(1));
    EXPECT_EQ(bytesOf(receiver.chunks()[0]), counting(4));
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

TEST_F(ProfiBusDevice, CloseWithoutCallbackNeverWaitsForTheReader) {
    AdapterFd fd;
    {
        StdoutCapture quiet;
        fd = CAdapter_open(adapter, kHwProfiBus, kAppAddress, nullptr, nullptr);
    }
    ASSERT_GE(fd, 0);
    // No reader was started, so there is none whose end the close could wait for.
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
    EXPECT_EQ(descriptorsInUse(), 0);
}

TEST_F(ProfiBusDevice, SecondOpenWhileOpenIsRefused) {
    AdapterFd fd = openWithCallback();
    ASSERT_GE(fd, 0);
    StdoutCapture out;
    EXPECT_EQ(CAdapter_open(adapter, kHwProfiBus, kAppAddress, nullptr, nullptr), -1);
    EXPECT_EQ(out.text(), "CProfiBus_open: Error: device already open\n");
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

TEST_F(ProfiBusDevice, IoctlRefusesUnknownRequests) {
    AdapterFd fd = openWithCallback();
    ASSERT_GE(fd, 0);
    char module[kProfiBusModuleTextSize];
    StdoutCapture out;
    // An unknown request with a good buffer and a known request without one are refused
    // separately, each with its own message.
    EXPECT_EQ(CAdapter_ioctl(adapter, fd, 1, module), -1);
    EXPECT_EQ(CAdapter_ioctl(adapter, fd, kProfiBusIoctlGetModule, nullptr), -1);
    EXPECT_EQ(out.text(), "CProfiBus_ioctl: Error: Unknown ioctl.\nCProfiBus_ioctl: Error: no buffer\n");
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

TEST_F(ProfiBusDevice, DestroyingTheAdapterClosesAnOpenDevice) {
    AdapterFd fd = openWithCallback();
    ASSERT_GE(fd, 0);
    // Brings the device's threads into full work, so that the destroy has to stop them and not
    // just free an idle device.
    startDataExchange();
    CAdapter_Destroy(adapter);
    adapter = nullptr;
    // Fewer than the baseline are allowed, because that was counted while the adapter still
    // existed, and its own descriptors go with it.
    EXPECT_LE(settledDescriptorCount(), baseline);  // the chip device, its pipe and windows are released
    adapter = CAdapter_Create(nullptr, 0);  // for the fixture's teardown
}

}  // namespace
