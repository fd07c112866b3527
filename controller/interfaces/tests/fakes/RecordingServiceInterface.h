#ifndef RECORDING_SERVICE_INTERFACE_H
#define RECORDING_SERVICE_INTERFACE_H

// A service interface object for tests of the application layer: it
// answers from tables set up by the test and records every call with its
// arguments and the value bytes it was given. connectionTimeout and
// notifyLinkState may come from another thread; they only count.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "interfaces/IServiceInterface.h"

using Bytes = std::vector<std::uint8_t>;

// One recorded call.
struct ServiceCall {
    std::string operation;  // "read", "write", "limit", "requestControl", "releaseControl",
                            // "dataTransfer", "readBlock", "writeBlock"
    int index = 0;
    int subindex = 0;
    int interfaceType = 0;
    int typeCode = 0;
    int transferType = 0;
    int handle = 0;
    int blockFlag = 0;
    int which = 0;
    std::uint32_t size = 0;
    std::string name;
    Bytes value;  // as handed over (host order; a string as length byte and characters)

    bool operator==(const ServiceCall& other) const;
};

// What one read (value or limit) answers.
struct ReadAnswer {
    int result = 0;
    int typeCode = 0;
    Bytes value;  // host order; a string as length byte and characters
};

// What one block read answers.
struct BlockAnswer {
    int result = 0;
    int typeCode = 0;
    Bytes value;
    int blockFlag = 2;  // left in the caller's block flag
};

class RecordingServiceInterface {
public:
    RecordingServiceInterface();
    RecordingServiceInterface(const RecordingServiceInterface&) = delete;
    RecordingServiceInterface& operator=(const RecordingServiceInterface&) = delete;

    // The record to hand to CServiceApplicationLayer_setServiceInterface.
    IServiceInterface* table() { return &record_.iface; }

    // Answers. A read of an address without an entry gives result 5.
    std::uint8_t status = 0x48;
    std::map<std::pair<int, int>, ReadAnswer> values;
    std::map<std::tuple<int, int, int>, ReadAnswer> limits;  // (index, subindex, which)
    int writeResult = 255;
    int requestControlResult = 255;
    int releaseControlResult = 255;
    int dataTransferResult = 255;     // every step but the selects
    int selectResult = 0;
    std::uint8_t selectHandle = 11;
    std::uint32_t selectSize = 0;
    std::deque<BlockAnswer> blocks;   // readBlock takes from the front; empty: result 22
    int nextBlockSize = -1;           // -1: the size of the front block's value, 0 when none
    std::deque<int> writeBlockResults;  // empty: 255

    // false: calls are answered but not recorded (no allocation per call).
    bool record = true;
    std::vector<ServiceCall> calls;   // read it directly only while no link layer runs
    mutable std::mutex callsMutex;    // the calls come on the link layer's thread
    int readSizeQueries = 0;
    std::atomic<int> connectionTimeouts{0};
    std::atomic<int> linkStates{0};
    std::atomic<int> lastLinkState{-1};

    // Calls of one operation (from any thread).
    std::vector<ServiceCall> callsOf(const std::string& operation) const;
    // Adds a call (from any thread).
    void recordCall(const ServiceCall& call);

    // Sets a value answer; the value bytes as given.
    void setValue(int index, int subindex, int typeCode, Bytes value);

private:
    struct Record {
        IServiceInterface iface;
        RecordingServiceInterface* owner;
    };
    static RecordingServiceInterface* self(IServiceInterface* me);
    static const IServiceInterfaceVtbl kVtbl;

    static void connectionTimeout(IServiceInterface* me);
    static std::uint8_t getStatus(IServiceInterface* me, std::int32_t interfaceType);
    static int readParameter(IServiceInterface* me, std::uint16_t index, std::uint8_t subindex,
                             std::uint8_t interfaceType, std::int32_t* typeCode, std::uint8_t* value);
    static int writeParameter(IServiceInterface* me, std::uint16_t index, std::uint8_t subindex,
                              std::uint8_t interfaceType, std::int32_t typeCode, const std::uint8_t* value);
    static int requestControl(IServiceInterface* me, std::int32_t interfaceType);
    static int releaseControl(IServiceInterface* me, std::int32_t interfaceType);
    static int dataTransfer(IServiceInterface* me, std::int32_t interfaceType, std::int32_t transferType,
                            const char* objectName, std::uint8_t* handle, std::uint32_t* size);
    static int getNextBlockSize(IServiceInterface* me, std::int32_t interfaceType, std::uint8_t handle);
    static int readBlock(IServiceInterface* me, std::int32_t interfaceType, std::int32_t* typeCode,
                         std::uint8_t* value, std::uint8_t handle, std::int32_t* blockFlag);
    static int writeBlock(IServiceInterface* me, std::int32_t interfaceType, std::int32_t* typeCode,
                          const std::uint8_t* value, std::uint8_t handle, std::int32_t* blockFlag);
    static void notifyLinkState(IServiceInterface* me, std::int32_t linkState);
    static int readLimit(IServiceInterface* me, std::uint16_t index, std::uint8_t subindex, std::int32_t which,
                         std::uint8_t interfaceType, std::int32_t* typeCode, std::uint8_t* value);
    static int getReadSize(IServiceInterface* me, std::uint16_t index, std::uint8_t subindex, std::int32_t kind,
                           std::uint8_t interfaceType);

    static int deliver(const ReadAnswer* answer, std::int32_t* typeCode, std::uint8_t* value);
    static Bytes valueBytes(int typeCode, const std::uint8_t* value);

    Record record_;
};

#endif
