#include "fakes/SwUpdateTestServices.h"

#include "system/errors/CErrorHandler.h"

ErrorRecorder& errorRecorder() {
    static ErrorRecorder recorder;
    return recorder;
}

CErrorHandler* CErrorHandler_getInstance(void) { return reinterpret_cast<CErrorHandler*>(&errorRecorder()); }

int CErrorHandler_reportError(CErrorHandler* me, ErrorClass errorClass, std::uint32_t errorNumber,
                              std::uint32_t value, std::uint32_t source) {
    if (me == nullptr) {
        return 1;
    }
    auto* recorder = reinterpret_cast<ErrorRecorder*>(me);
    std::lock_guard<std::mutex> guard(recorder->lock);
    recorder->errors.push_back(ReportedError{errorClass, errorNumber, value, source});
    return 0;
}

int CErrorHandler_unreportError(CErrorHandler* /*me*/, ErrorClass /*errorClass*/, std::uint32_t /*errorNumber*/,
                                std::uint32_t /*value*/, std::uint32_t /*source*/) {
    return 0;
}
