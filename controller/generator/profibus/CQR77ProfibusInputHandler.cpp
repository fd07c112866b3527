/*
 * Keeps the actual values in the process data table in step with the parameters they come from.
 * Init reads the module count and fills the channels once; the initial transition then puts a
 * post-write observer on the sources of the observed channels. From there a write arrives in
 * CQR77ProfibusInputHandler_callback_ParameterCatalog, which finds the channel and has its value
 * read into the table. The start event refreshes the last written source once more. The registered
 * callbacks are a separate path, walked only by notifyCallbacks.
 */
#include "generator/profibus/CQR77ProfibusInputHandler.h"

#include "base/CDataType.h"
#include "base/ErrorNumbers.h"
#include "framework/FrameworkActiveObject.h"
#include "generator/GeneratorEvents.h"
#include "generator/GeneratorSupportDefs.h"
#include "generator/OQR77Package.h"
#include "generator/QR77SpiDefs.h"
#include "generator/profibus/CQR77ProcessDataTable.h"
#include "generator/profibus/CQR77ProfibusCallbackList.h"
#include "generator/profibus/ProfibusHandlerDefs.h"
#include "model/CParameterManager.h"
#include "model/CUtilParameterAccessError.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"

namespace {

constexpr int kQR77ProfibusInputHandlerMaxModules = 8;
// Channels 0 to 13 are the system block, so this is also the number of the first module channel.
constexpr int kQR77ProfibusInputHandlerAiSystemChannels = 14;

void warn(CQR77ProfibusInputHandler* me, std::uint32_t place) {
    CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassWarning, kErrorSoftwareFault, kSoftwareFaultValue,
                              place);
}

// The channel's actual value read from its source; a failed read is
// reported as 61501 only when reportReadFailure is set. 1 when read.
int pbInputRefreshChannel(CQR77ProfibusInputHandler* me, int channel, AccessLevel level, bool reportReadFailure);

bool qr77ProfibusInputHandlerModuleCountServed(int count) { return count >= 1 && count <= kQR77ProfibusInputHandlerMaxModules; }

// Channels of the module count: 14 + 19 count.
int channelCount(const CQR77ProfibusInputHandler* me) {
    // One module gives 33 channels, numbered 0 to 32; eight modules give 166.
    return OQR77Package_moduleChannelBase(me->moduleCount);
}

// Channels whose sources are observed: the system block, and the module
// blocks when the count is one the table serves.
int observedChannels(const CQR77ProfibusInputHandler* me) {
    // A count of 2 gives 52 channels; a count of 0 or 9 leaves just the 14 of the system block.
    return qr77ProfibusInputHandlerModuleCountServed(me->moduleCount) ? channelCount(me) : kQR77ProfibusInputHandlerAiSystemChannels;
}

int read(CQR77ProfibusInputHandler* me, std::uint16_t index, void* buffer, std::uint16_t length, AccessLevel level) {
    // The internal level is for reads made from within a parameter write, where the lock is
    // already held; the other levels use the ordinary access.
    return level == kAccessLevelInternal
               ? CParameterManager_getValueInternal(me->itsCParameterManager, index, kParamSubindex, buffer, length)
               : CParameterManager_getValue(me->itsCParameterManager, index, kParamSubindex, buffer, length);
}

// Adding and removing share this walk, so both name the same sources with the same context and
// callback. That holds as long as the module count, the table and the parameter manager stay the
// same from the initial transition to Cleanup.
void forEachObservedSource(CQR77ProfibusInputHandler* me,
                           int (*apply)(CParameterManager*, std::uint16_t, void*, ParamObserverCallback)) {
    const int channels = observedChannels(me);
    for (int channel = 0; channel < channels; ++channel) {
        const std::uint16_t source = CQR77ProcessDataTable_getActualValueIndex(me->itsCQR77ProcessDataTable, channel);
        apply(me->itsCParameterManager, source, me, CQR77ProfibusInputHandler_callback_ParameterCatalog);
    }
}

int qr77ProfibusInputHandlerDispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CQR77ProfibusInputHandler*>(owner);
    // Until the initial transition has made the state active, the start event is handed back like
    // any other id and nothing is read.
    if (me->rootState.load() != ePbInputActive || id != evPbInputHandlerStart_id) {
        return eventNotConsumed;
    }
    // Just the newest index is kept: after several writes only the last one is read again here,
    // the earlier ones having been handled by the observer callback.
    const int channel =
        CQR77ProfibusInputHandler_findChannel(me, static_cast<std::uint16_t>(me->lastWrittenSource.load()));
    if (channel >= 0) {
        // This runs outside a parameter write, hence the application level and not the internal
        // one.
        CQR77ProfibusInputHandler_refreshChannel(me, channel, kAccessLevelApplication);
    }
    CLoggingManager_logEvent(me->itsCLoggingManager, kTracePbInputActive, 1, 0);
    return eventConsumed;
}

void qr77ProfibusInputHandlerInitialTransition(void* owner) {
    auto* me = static_cast<CQR77ProfibusInputHandler*>(owner);
    forEachObservedSource(me, CParameterManager_addPostWriteObserver);
    // A count outside 1 to 8 does not stop the start: the system channels are observed, the alarm
    // carries the count as its place, and the state still becomes active.
    if (!qr77ProfibusInputHandlerModuleCountServed(me->moduleCount)) {
        CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassAlarm, kErrorModuleCount, kSoftwareFaultValue,
                                  me->moduleCount);
    }
    // Set after the observers are added, because Cleanup takes this state as the sign that there
    // are observers to remove.
    me->rootState.store(ePbInputActive);
    CLoggingManager_logEvent(me->itsCLoggingManager, kTracePbInputActive, 1, 0);
}

// The dispatch and the initial transition cast their owner pointer back to the handler, which
// relies on Init passing me as the owner together with this table.
const RiCReactiveVtbl kQR77ProfibusInputHandlerVtbl =
    frameworkReactiveTable<qr77ProfibusInputHandlerDispatchEvent, qr77ProfibusInputHandlerInitialTransition,
                           CQR77ProfibusInputHandler_Destroy, CQR77ProfibusInputHandler_Cleanup>;

}  // namespace

// --- life ------------------------------------------------------------------------------

CQR77ProfibusInputHandler* CQR77ProfibusInputHandler_Create(CQR77ProcessDataTable* table, std::uint8_t interfaceId) {
    return frameworkCreate(CQR77ProfibusInputHandler_Init, table, interfaceId);
}

void CQR77ProfibusInputHandler_Init(CQR77ProfibusInputHandler* me, CQR77ProcessDataTable* table,
                                    std::uint8_t interfaceId) {
    frameworkTaskInitEx(&me->ric_task, "CQR77ProfibusInputHandler", 0, 0, 0);
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kQR77ProfibusInputHandlerVtbl);
    me->rootState.store(ePbInputNone);
    me->lastWrittenSource.store(0);
    CQR77ProfibusCallbackList_Init(&me->callbacks);
    me->interfaceId = interfaceId;
    // Stays in force when the count cannot be read: no channel is filled in Init then, but 33 are
    // observed after the start and get their values from later writes.
    me->moduleCount = 1;
    // The table and the managers have to be set before the loop below, since refreshing a channel
    // goes through them.
    me->itsCQR77ProcessDataTable = table;
    me->itsCErrorHandler = CErrorHandler_getInstance();
    me->itsCParameterManager = CParameterManager_getInstance();
    me->itsCLoggingManager = CLoggingManager_getInstance();
    std::uint8_t count = 1;
    const int result = CParameterManager_getValue(me->itsCParameterManager, kParamNrOf12kWModules, kParamSubindex,
                                                  &count, sizeof count);
    if (result == 0) {
        me->moduleCount = count;
        // The modules' sources are parameters of their CAN slaves, which the
        // system CAN brings up only after this: a module value that cannot
        // be read yet is no fault, it arrives through the source's observer
        // once the module writes it. The system block's sources are the
        // controller's own and must be readable now.
        const int channels = channelCount(me);
        for (int channel = 0; channel < channels; ++channel) {
            // With two modules, channels 0 to 51 are tried, and a failed read is reported for 0 to
            // 13 only.
            pbInputRefreshChannel(me, channel, kAccessLevelApplication, channel < kQR77ProfibusInputHandlerAiSystemChannels);
        }
    } else {
        CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
    }
    CLoggingManager_logEvent(me->itsCLoggingManager, kTracePbInputCreated, 0, 0);
}

void CQR77ProfibusInputHandler_Cleanup(CQR77ProfibusInputHandler* me) {
    // The observers hold me as their context, so they go before the rest is torn down, and while
    // the table and the parameter manager can still be used to find them.
    if (me->itsCParameterManager != nullptr && me->itsCQR77ProcessDataTable != nullptr &&
        me->rootState.load() == ePbInputActive) {
        forEachObservedSource(me, CParameterManager_removePostWriteObserver);
    }
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    CQR77ProfibusCallbackList_Cleanup(&me->callbacks);
    me->itsCErrorHandler = nullptr;
    me->itsCQR77ProcessDataTable = nullptr;
    me->itsCLoggingManager = nullptr;
    me->itsCParameterManager = nullptr;
}

void CQR77ProfibusInputHandler_Destroy(CQR77ProfibusInputHandler* me) {
    frameworkDestroy(me, CQR77ProfibusInputHandler_Cleanup);
}

int CQR77ProfibusInputHandler_startBehavior(CQR77ProfibusInputHandler* me) {
    return me == nullptr ? 0 : frameworkStartOwnTask(&me->ric_reactive, &me->ric_task);
}

// --- callbacks ---------------------------------------------------------------------------------

int CQR77ProfibusInputHandler_registerCallback(CQR77ProfibusInputHandler* me, void* target,
                                               int (*function)(void*, std::uint8_t)) {
    // A null target, a null function and a lack of memory all end in the same warning, so the
    // place does not tell them apart.
    if (CQR77ProfibusCallbackList_add(&me->callbacks, target, function) != 0) {
        warn(me, ePbPlaceRegisterCallback);
        return -1;
    }
    return 0;
}

// An unknown pair gives 1 and, unlike a failed registration, no warning.
int CQR77ProfibusInputHandler_removeCallback(CQR77ProfibusInputHandler* me, void* target,
                                             int (*function)(void*, std::uint8_t)) {
    return CQR77ProfibusCallbackList_remove(&me->callbacks, target, function);
}

void CQR77ProfibusInputHandler_removeAllCallbacks(CQR77ProfibusInputHandler* me) {
    CQR77ProfibusCallbackList_removeAll(&me->callbacks);
}

// A non-zero answer from a newer registration keeps the older ones from getting this value.
int CQR77ProfibusInputHandler_notifyCallbacks(CQR77ProfibusInputHandler* me, std::uint8_t value) {
    return CQR77ProfibusCallbackList_notify(&me->callbacks, value);
}

// --- channels ------------------------------------------------------------------------------------

int CQR77ProfibusInputHandler_findChannel(CQR77ProfibusInputHandler* me, std::uint16_t sourceIndex) {
    const int channels = channelCount(me);
    // The lowest channel with the source wins, so a source is expected to belong to one channel
    // only.
    for (int channel = 0; channel < channels; ++channel) {
        if (CQR77ProcessDataTable_getActualValueIndex(me->itsCQR77ProcessDataTable, channel) == sourceIndex) {
            return channel;
        }
    }
    // Callers have to test for -1 before using the result as a channel number.
    warn(me, ePbPlaceNoChannelForSource);
    return -1;
}

// Reports each failed read, unlike the first pass in Init, which keeps quiet about the module
// channels.
int CQR77ProfibusInputHandler_refreshChannel(CQR77ProfibusInputHandler* me, int channel, AccessLevel level) {
    return pbInputRefreshChannel(me, channel, level, true);
}

namespace {

int pbInputRefreshChannel(CQR77ProfibusInputHandler* me, int channel, AccessLevel level, bool reportReadFailure) {
    CQR77ProcessDataTable* table = me->itsCQR77ProcessDataTable;
    const std::uint16_t source = CQR77ProcessDataTable_getActualValueIndex(table, channel);
    std::uint16_t actual = 0;
    int result = 0;
    // The data type of the source decides how many bytes are read; whatever the width, the table
    // is given 16 bits.
    switch (CParameterManager_getDataType(me->itsCParameterManager, source)) {
    case SINT8: {
        std::int8_t value = 0;
        result = read(me, source, &value, sizeof value, level);
        // Widened with its sign first: -5 becomes 0xFFFB, whereas a UINT8 of 251, the same byte,
        // becomes 0x00FB.
        actual = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
        break;
    }
    case UINT8: {
        std::uint8_t value = 0;
        result = read(me, source, &value, sizeof value, level);
        actual = value;
        break;
    }
    case SINT16:
    case UINT16:
        // Both 16-bit types are read straight into actual, keeping the bit pattern: a SINT16 of -2
        // goes to the table as 65534.
        result = read(me, source, &actual, sizeof actual, level);
        break;
    default:
        // Reported even when reportReadFailure is off, since that flag covers only reads that were
        // tried and failed.
        warn(me, ePbPlaceUnsupportedSourceType);
        return 0;
    }
    // On a failed read the table is not written, so the channel keeps its previous value.
    if (result != 0) {
        if (reportReadFailure) {
            CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
        }
        return 0;
    }
    CQR77ProcessDataTable_setActualValue(table, channel, actual);
    return 1;
}

}  // namespace

// Tells whether an index can be a source at all, whatever the module count: an index of module 8
// passes with one module present, and findChannel then decides whether it has a channel.
int CQR77ProfibusInputHandler_isSource(std::uint16_t index) {
    if ((index >= kPbFirstProcessImageSource && index <= kPbLastProcessImageSource) ||
        index == kParamSpiActualValuePI || index == kParamSpiActualValuePR) {
        return 1;
    }
    for (int module = 1; module <= kQR77ProfibusInputHandlerMaxModules; ++module) {
        // Each module has two neighbouring indices, and modules count from 1: module 3 has base +
        // 3 * stride and the index after it.
        const int first = kPbModuleSourceBase + kPbModuleSourceStride * module;
        if (index == first || index == first + 1) {
            return 1;
        }
    }
    return 0;
}

// Runs after a write to an observed source. The value handed over is not used; the parameter is
// read again, so that the conversion by data type stays in one place. The result is 0 on each
// path, so a problem here shows up in the error handler and not in the return value.
int CQR77ProfibusInputHandler_callback_ParameterCatalog(void* context, std::uint16_t index,
                                                        std::uint8_t /*subindex*/, void* /*value*/,
                                                        AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CQR77ProfibusInputHandler*>(context);
    // Stored before the check, so the start event looks up even an index that is turned away here.
    me->lastWrittenSource.store(index);
    if (CQR77ProfibusInputHandler_isSource(index) == 0) {
        warn(me, ePbPlaceUnknownObserver);
        return 0;
    }
    const int channel = CQR77ProfibusInputHandler_findChannel(me, index);
    if (channel >= 0) {
        // the writer holds the parameter's lock: the read takes no lock
        CQR77ProfibusInputHandler_refreshChannel(me, channel, kAccessLevelInternal);
    }
    return 0;
}

// --- state and relations --------------------------------------------------------------------------

int CQR77ProfibusInputHandler_isIn(const CQR77ProfibusInputHandler* me, ProfibusInputHandlerState state) {
    return me != nullptr && me->rootState.load() == state ? 1 : 0;
}

CErrorHandler* CQR77ProfibusInputHandler_getItsCErrorHandler(const CQR77ProfibusInputHandler* me) {
    return me->itsCErrorHandler;
}
void CQR77ProfibusInputHandler_setItsCErrorHandler(CQR77ProfibusInputHandler* me, CErrorHandler* handler) {
    me->itsCErrorHandler = handler;
}
CQR77ProcessDataTable* CQR77ProfibusInputHandler_getItsCQR77ProcessDataTable(const CQR77ProfibusInputHandler* me) {
    return me->itsCQR77ProcessDataTable;
}
// The observers stay on the sources of the table used at the initial transition, while Cleanup
// finds them through the table held at that time. After the start, a new table therefore has to
// name the same sources.
void CQR77ProfibusInputHandler_setItsCQR77ProcessDataTable(CQR77ProfibusInputHandler* me,
                                                           CQR77ProcessDataTable* table) {
    me->itsCQR77ProcessDataTable = table;
}
CLoggingManager* CQR77ProfibusInputHandler_getItsCLoggingManager(const CQR77ProfibusInputHandler* me) {
    return me->itsCLoggingManager;
}
void CQR77ProfibusInputHandler_setItsCLoggingManager(CQR77ProfibusInputHandler* me, CLoggingManager* manager) {
    me->itsCLoggingManager = manager;
}
CParameterManager* CQR77ProfibusInputHandler_getItsCParameterManager(const CQR77ProfibusInputHandler* me) {
    return me->itsCParameterManager;
}
// Cleanup removes the observers from the manager held then, so it has to be the one they were
// added to.
void CQR77ProfibusInputHandler_setItsCParameterManager(CQR77ProfibusInputHandler* me, CParameterManager* manager) {
    me->itsCParameterManager = manager;
}
