/*
 * Forwards the exported C calls to a paramFileHandler that lives on the stack for one call, so no
 * state passes from one call to the next. The recipe readers, writers and converters share three
 * helpers that check the paths, pick the binary or CSV routine from a kind flag and move the
 * record between caller and handler. Handler work runs inside guarded, which turns a failed
 * allocation into a result code before it can cross the C linkage boundary.
 */
#include "GPF/GPF_Export.h"

#include <new>

#include "GPF/paramFileHandler.h"

namespace {

constexpr int kBinary = 1;
constexpr int kCsv = 0;

// Runs the body; an allocation failure (the only exception the library can
// meet) becomes the given code, so nothing is thrown across the C interface.
template <typename Body>
std::int32_t guarded(std::int32_t onFailure, Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return onFailure;
    }
}

std::int32_t readRecipeFile(const char* path, int kind, GPF::paramFile* record) {
    if (path == nullptr || *path == '\0' || record == nullptr) {
        return GPF::GPF_ERR_INVALID_INPUT_PARAMETER;
    }
    return guarded(GPF::GPF_ERR_FILE_READ, [&] {
        GPF::paramFileHandler handler;
        const int result = kind == kBinary ? handler.readBinFile(path) : handler.readRcpCsvFile(path);
        // m_dataReady is tested as well as the code because a CSV file without lines gives 0 with
        // no data; copying then would overwrite the caller's record with an empty one.
        if ((result == GPF::GPF_NO_ERROR || result == GPF::GPF_ERR_INCOMPLETE_DATA) && handler.m_dataReady) {
            *record = handler.m_paramFile;
        }
        return result;
    });
}

// A null record is passed on rather than refused with 3: the fresh handler holds no data of its
// own, which leads to code 1.
std::int32_t writeRecipeFile(const char* path, int kind, const GPF::paramFile* record) {
    if (path == nullptr || *path == '\0') {
        return GPF::GPF_ERR_INVALID_INPUT_PARAMETER;
    }
    return guarded(GPF::GPF_ERR_FILE_WRITE, [&] {
        GPF::paramFileHandler handler;
        return kind == kBinary ? handler.writeBinFile(path, record) : handler.writeCsvFile(path, record);
    });
}

std::int32_t convert(const char* source, const char* destination, int from) {
    if (source == nullptr || *source == '\0' || destination == nullptr || *destination == '\0') {
        return GPF::GPF_ERR_INVALID_INPUT_PARAMETER;
    }
    return guarded(GPF::GPF_ERR_FILE_WRITE, [&] {
        GPF::paramFileHandler handler;
        const int read = from == kBinary ? handler.readBinFile(source) : handler.readRcpCsvFile(source);
        // Code 5 stops here too, so a partly read recipe does not reach the writer and the
        // destination is left alone.
        if (read != GPF::GPF_NO_ERROR) {
            return read;
        }
        if (!handler.m_dataReady) {
            return static_cast<int>(GPF::GPF_ERR_DATA_NOT_READY);
        }
        // With a null record the writer takes the one this same handler has just read, so reading
        // and writing must share the handler.
        return from == kBinary ? handler.writeCsvFile(destination, nullptr) : handler.writeBinFile(destination, nullptr);
    });
}

}  // namespace

GPF::paramFile* create_paramFile() { return new (std::nothrow) GPF::paramFile(); }

std::int32_t readRcpBinFile(const char* path, GPF::paramFile* record) { return readRecipeFile(path, kBinary, record); }

std::int32_t readRcpCsvFile(const char* path, GPF::paramFile* record) { return readRecipeFile(path, kCsv, record); }

std::int32_t readParamCsvFile(const char* path, GPF::paramFile* record) {
    if (path == nullptr || *path == '\0') {
        return GPF::GPF_ERR_INVALID_INPUT_PARAMETER;
    }
    return guarded(GPF::GPF_ERR_FILE_READ, [&] {
        GPF::paramFileHandler handler;
        const int result = handler.readParamCsvFile(path);
        if (result == GPF::GPF_NO_ERROR && !handler.m_dataReady) {
            return static_cast<int>(GPF::GPF_ERR_FILE_OPEN_FAILED);   // a file without lines
        }
        // The record is optional, so a caller can pass null to learn just the result code of a
        // file.
        if ((result == GPF::GPF_NO_ERROR || result == GPF::GPF_ERR_INCOMPLETE_DATA) && record != nullptr) {
            *record = handler.m_paramFile;
        }
        return result;
    });
}

std::int32_t writeRcpToBin(const char* path, const GPF::paramFile* record) {
    return writeRecipeFile(path, kBinary, record);
}

std::int32_t writeRcpToCsv(const char* path, const GPF::paramFile* record) { return writeRecipeFile(path, kCsv, record); }

std::int32_t convRcpBinToCsv(const char* source, const char* destination) {
    return convert(source, destination, kBinary);
}

std::int32_t convRcpCsvToBin(const char* source, const char* destination) { return convert(source, destination, kCsv); }
