#ifndef OBD_TEST_SUPPORT_H
#define OBD_TEST_SUPPORT_H

// A started dictionary line for tests: own node id, process image, defaults
// copied, communication objects applied, recording hooks, on the
// user-space CAN line with a peer endpoint (DataLink fixture).

#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "canopen/CRTRuntime.h"
#include "canopen/Emcy.h"
#include "canopen/NMTDispatch.h"
#include "canopen/Obd.h"
#include "canopen/ObdHooks.h"
#include "canopen/Sync.h"
#include "canopen/USRHooks.h"
#include "fakes/DataLinkFixture.h"
#include "base/ByteOrder.h"
#include "testsupport/TimeScale.h"

struct RecordedCallback {
    std::uint8_t line;
    std::uint16_t offset;
    std::uint8_t code;
    std::int16_t index;
    std::uint8_t subIndex;
    const std::uint8_t* variable;
    const std::uint8_t* source;
    std::vector<std::uint8_t> variableBytes;   // the variable's bytes when called
    bool lockFree;                             // the dictionary lock was free
};

struct HookRecorder {
    std::vector<RecordedCallback> callbacks;
    std::uint8_t answerBeforeWrite = 0;
    std::uint8_t answerAfterWrite = 0;
    std::uint8_t nmtState = NMT_STATE_PRE_OPERATIONAL;
    int pdoSyncs = 0;
    int heartbeatReloads = 0;
    int errorResets = 0;
};

inline HookRecorder& hookRecorder()
{
    static HookRecorder recorder;
    return recorder;
}

// Whether nobody holds the line's dictionary lock.
inline bool dictionaryLockFree(std::uint8_t line)
{
    pthread_mutex_t* mutex = &CRT_ObdSemaphore[line]->mutex;
    if (pthread_mutex_trylock(mutex) != 0)
        return false;
    pthread_mutex_unlock(mutex);
    return true;
}

// The dictionary locks, made once as the main task's start-up makes them.
inline void createDictionaryLocks()
{
    for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
        if (!CRT_ObdSemaphore[line])
            CRT_ObdSemaphore[line] = CRT_CreateSemaphore(CRT_SEMAPHORE_BINARY, "OBDSemaphore");
    }
}

inline std::uint8_t recordingAccessCallback(std::uint8_t line, std::uint16_t offset, std::uint8_t code)
{
    HookRecorder& h = hookRecorder();
    const OBD_CallbackContext* c = OBD_GetCallbackContext(line);
    const OBD_AccessRecord* r = OBD_GetAccessRecord(line);
    h.callbacks.push_back({line, offset, code, c->index, c->subIndex, c->variable, c->source,
                           std::vector<std::uint8_t>(r->data, r->data + r->size), dictionaryLockFree(line)});
    return code == kObdCallbackBeforeWrite ? h.answerBeforeWrite : h.answerAfterWrite;
}

// The application's hooks, recording.
inline USR_Hooks recordingApplicationHooks()
{
    USR_Hooks hooks{};
    hooks.accessCallback = &recordingAccessCallback;
    hooks.errorResetIndication = [](std::uint8_t line) -> std::uint8_t {
        ++hookRecorder().errorResets;
        return line;
    };
    return hooks;
}

// The own NMT state and the PDO engine's SYNC processing, recording.
inline NMT_DispatchHandlers recordingDispatchHandlers()
{
    NMT_DispatchHandlers handlers{};
    handlers.ownState = [](std::uint8_t) { return hookRecorder().nmtState; };
    handlers.pdoOnSync = [](std::uint8_t) -> std::uint8_t {
        ++hookRecorder().pdoSyncs;
        return 0;
    };
    return handlers;
}

inline OBD_StackHooks recordingStackHooks()
{
    OBD_StackHooks hooks{};
    hooks.nmtLoadHeartbeatTime = [](std::uint8_t) { ++hookRecorder().heartbeatReloads; };
    return hooks;
}

constexpr std::uint8_t kTestNodeId = 127;

// Brings a line through the dictionary's part of the start-up.
inline void startDictionaryLine(std::uint8_t line, std::uint8_t* image, bool producer)
{
    createDictionaryLocks();
    OBD_SetLineParameters(line, kTestNodeId, image);
    std::uint8_t result;
    do {
        result = OBD_InitTables(line);
    } while (result == CO_PENDING);
    ASSERT_EQ(CO_DONE, result);
    ASSERT_EQ(CO_DONE, OBD_InitCommTable(line));
    if (producer)
        SYNC_EnableProducer(line);
    else
        SYNC_DisableProducer(line);
    ASSERT_EQ(CO_DONE, OBD_InitSdoServerParams(line));
    ASSERT_EQ(CO_DONE, OBD_InitSdoClientParams(line));
    ASSERT_EQ(CO_DONE, OBD_InitCommObjects(line));
    EMCY_ResetHistory(line, false);
}

// A write of a number to an entry and its expected result.
struct WriteCase {
    std::uint16_t index;
    std::uint8_t sub;
    std::uint32_t value;
    std::uint8_t result;
};

class DictionaryLine : public DataLink {
protected:
    void SetUp() override
    {
        DataLink::SetUp();
        if (HasFatalFailure())
            return;
        hookRecorder() = HookRecorder{};
        OBD_StackHooks stack = recordingStackHooks();
        OBD_SetStackHooks(&stack);
        USR_Hooks application = recordingApplicationHooks();
        USR_SetHooks(&application);
        NMT_DispatchHandlers dispatch = recordingDispatchHandlers();
        NMT_SetDispatchHandlers(&dispatch);
        image_.assign(kObdProcessImageSize, 0);
        startDictionaryLine(0, image_.data(), true);
        hookRecorder().callbacks.clear();
    }

    void TearDown() override
    {
        OBD_SetLineParameters(0, kTestNodeId, nullptr);
        OBD_SetStackHooks(nullptr);
        USR_SetHooks(nullptr);
        DataLink::TearDown();
    }

    // Looks the entry up and answers its bytes (empty when not found).
    std::vector<std::uint8_t> read(std::uint16_t index, std::uint8_t sub)
    {
        OBD_Lookup(0, index, sub);
        const OBD_AccessRecord* r = OBD_GetAccessRecord(0);
        if (r->errorNumber != 0)
            return {};
        return std::vector<std::uint8_t>(r->data, r->data + r->size);
    }

    std::uint32_t readNumber(std::uint16_t index, std::uint8_t sub)
    {
        std::vector<std::uint8_t> bytes = read(index, sub);
        std::uint32_t value = 0;
        for (std::uint8_t b : bytes)
            value = value << 8 | b;
        return value;
    }

    // Looks up and writes a number of the entry's size (host value, stored
    // big-endian): the write's result, or the lookup's error.
    std::uint8_t writeNumber(std::uint16_t index, std::uint8_t sub, std::uint32_t value)
    {
        OBD_Lookup(0, index, sub);
        const OBD_AccessRecord* r = OBD_GetAccessRecord(0);
        if (r->errorNumber != 0)
            return r->errorNumber;
        std::uint8_t bytes[4] = {};
        switch (r->size) {
        case 1: bytes[0] = static_cast<std::uint8_t>(value); break;
        case 2: putBe16(bytes, static_cast<std::uint16_t>(value)); break;
        default: putBe32(bytes, value); break;
        }
        return OBD_Write(0, index, sub, bytes);
    }

    // The handler code the COB-ID is registered with on line 0, or -1.
    int registeredHandler(std::uint16_t cobId)
    {
        return DLL_IsRegistered(0, cobId) ? DLL_Lines[0].handlerCode[cobId] : -1;
    }

    // Frames the peer of line 0 receives within waitMs.
    std::vector<SimCanFrame> peerFrames(int waitMs = 100)
    {
        std::vector<SimCanFrame> frames;
        SimCanFrame f{};
        while (peerReceive(0, &f, waitMs))
            frames.push_back(f);
        return frames;
    }

    // The frames the peer of line 0 receives when count of them are due:
    // each of those is waited for as long as a busy host may need, then any
    // further frame within waitMs is taken too, so that one too many shows.
    std::vector<SimCanFrame> peerFramesExpecting(std::size_t count, int waitMs = 100)
    {
        std::vector<SimCanFrame> frames;
        SimCanFrame f{};
        while (frames.size() < count && peerReceive(0, &f, static_cast<int>(scaledMs(5000))))
            frames.push_back(f);
        while (peerReceive(0, &f, waitMs))
            frames.push_back(f);
        return frames;
    }

    // Makes line 0 bus-off (sends are refused) until its status is read.
    void makeBusOff()
    {
        ASSERT_EQ(0, SimCanEndpoint_inject(peers_[0], "ctrl", kSimCanErrBusOff, 0));
        for (int i = 0; i < 1500; ++i) {
            {
                std::lock_guard<std::mutex> guard(DLL_Lines[0].statusLock);
                if (DLL_Lines[0].status & CAN_STATUS_BUS_OFF)
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        FAIL() << "line 0 never went bus-off";
    }

    // Ends the bus-off of line 0.
    void endBusOff()
    {
        while (DLL_GetCanStatus(0) != 0) {
        }
    }

    std::vector<std::uint8_t> image_;
};

#endif
