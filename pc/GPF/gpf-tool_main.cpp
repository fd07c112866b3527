// gpf-tool bin2csv|csv2bin|dump IN [OUT]
//
// Converts recipe files or lists a binary recipe through the functions of
// libgpf.so, loaded with dlopen from the tool's own folder. Exit status: 0
// done; 1 usage or the library cannot be loaded; 2 the library reported an
// error (its code is printed); 3 done, but the binary recipe's stored
// checksum differs from the checksum of its entries.

#include <dlfcn.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "GPF/GPF_Export.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitUsage = 1;
constexpr int kExitLibraryError = 2;
constexpr int kExitChecksum = 3;

// Entry points of the library, filled by bind and usable while the handle from dlopen is open.
struct Library {
    GPF::paramFile* (*create)() = nullptr;
    std::int32_t (*readBin)(const char*, GPF::paramFile*) = nullptr;
    std::int32_t (*binToCsv)(const char*, const char*) = nullptr;
    std::int32_t (*csvToBin)(const char*, const char*) = nullptr;
};

std::string ownFolder() {
    char path[4096];
    // readlink adds no terminator, so one byte of the buffer is held back for it. If the link
    // cannot be read, the current folder is used instead.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return ".";
    }
    path[n] = '\0';
    std::string text(path);
    const std::size_t slash = text.rfind('/');
    return slash == std::string::npos ? "." : text.substr(0, slash);
}

// T is deduced from the pointer in Library. dlsym returns an untyped address, so nothing checks
// the cast: the signatures in Library must match the exported functions exactly.
template <typename T>
bool bind(void* handle, const char* name, T& function) {
    function = reinterpret_cast<T>(::dlsym(handle, name));
    if (function == nullptr) {
        std::fprintf(stderr, "gpf-tool: libgpf.so has no %s\n", name);
    }
    return function != nullptr;
}

int usage() {
    std::fprintf(stderr, "usage: gpf-tool bin2csv|csv2bin|dump IN [OUT]\n");
    return kExitUsage;
}

// Returns the exit status so that callers can print and set their status in one expression.
int failed(const char* what, std::int32_t code) {
    std::fprintf(stderr, "gpf-tool: %s failed with code %" PRId32 "\n", what, code);
    return kExitLibraryError;
}

// Reads the binary recipe and reports a checksum mismatch: the exit status.
int checkBinary(const Library& gpf, const char* path, bool list) {
    GPF::paramFile* record = gpf.create();
    if (record == nullptr) {
        // The library gives no code when creation fails, so -1 fills its place in the message.
        return failed("create_paramFile", -1);
    }
    const std::int32_t code = gpf.readBin(path, record);
    int status = kExitDone;
    if (code != GPF::GPF_NO_ERROR) {
        status = failed("readRcpBinFile", code);
    }
    // Incomplete data still leaves entries worth listing, so the dump and the checksum comparison
    // go ahead, with status already set to kExitLibraryError.
    if (code == GPF::GPF_NO_ERROR || code == GPF::GPF_ERR_INCOMPLETE_DATA) {
        if (list) {
            // Relies on the header field ids being consecutive numbers between these two. Ids for
            // which the record has no text come back empty and are skipped.
            for (std::uint32_t id = GPF::GPF_FIELD_MAGIC_NUMBER; id <= GPF::GPF_FIELD_INPUT_FILE_NAME; ++id) {
                const std::string text = record->getFieldText(id);
                if (!text.empty()) {
                    std::printf("header %2u: %s\n", id, text.c_str());
                }
            }
            std::printf("entries: %zu, computed checksum 0x%04x\n", record->m_entries.size(),
                        record->m_calculatedChecksum);
            // The map is ordered by key, so the entries are listed by index and then by sub-index.
            for (const auto& item : record->m_entries) {
                const GPF::paramFileData& entry = *item.second;
                std::printf("%s.%s %s %s %s\n", entry.getFieldText(GPF::GPF_FIELD_INDEX).c_str(),
                            entry.getFieldText(GPF::GPF_FIELD_SUBINDEX).c_str(),
                            entry.getFieldText(GPF::GPF_FIELD_DATATYPE).c_str(),
                            entry.getFieldText(GPF::GPF_FIELD_LENGTH).c_str(),
                            entry.getFieldText(GPF::GPF_FIELD_VALUE).c_str());
            }
        }
        if (record->m_checksum != record->m_calculatedChecksum) {
            std::fprintf(stderr, "gpf-tool: checksum mismatch in %s: stored 0x%04x, entries give 0x%04x\n", path,
                         record->m_checksum, record->m_calculatedChecksum);
            // A library error outranks a mismatch: with incomplete data the mismatch is still
            // printed, but the exit status stays 2.
            if (status == kExitDone) {
                status = kExitChecksum;
            }
        }
    }
    delete record;
    return status;
}

std::string withExtension(const std::string& path, const char* extension) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    // A dot counts as the start of an extension just when it follows the last slash: x/recipe.bin
    // gives x/recipe.csv, whereas a.d/recipe has no extension and gives a.d/recipe.csv.
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
    return stem + extension;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        return usage();
    }
    const std::string command = argv[1];
    const char* in = argv[2];
    const std::string libraryPath = ownFolder() + "/libgpf.so";
    // RTLD_NOW resolves the library's undefined functions at once, so one that is missing shows up
    // here and not halfway through a conversion.
    void* handle = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "gpf-tool: %s\n", ::dlerror());
        return kExitUsage;
    }
    Library gpf;
    // The chain stops at the first missing function, so one message is printed and no pointer in
    // gpf is called while null.
    if (!bind(handle, "create_paramFile", gpf.create) || !bind(handle, "readRcpBinFile", gpf.readBin) ||
        !bind(handle, "convRcpBinToCsv", gpf.binToCsv) || !bind(handle, "convRcpCsvToBin", gpf.csvToBin)) {
        ::dlclose(handle);
        return kExitUsage;
    }
    int status = kExitDone;
    // dump takes no output path; with a fourth argument it falls through to the usage message.
    if (command == "dump" && argc == 3) {
        status = checkBinary(gpf, in, true);
    } else if (command == "bin2csv") {
        const std::string out = argc == 4 ? argv[3] : withExtension(in, ".csv");
        const std::int32_t code = gpf.binToCsv(in, out.c_str());
        // After a successful conversion the input is read a second time, just to compare
        // checksums. Status 3 therefore means that the conversion itself reported success.
        status = code != GPF::GPF_NO_ERROR ? failed("convRcpBinToCsv", code) : checkBinary(gpf, in, false);
    } else if (command == "csv2bin") {
        const std::string out = argc == 4 ? argv[3] : withExtension(in, ".bin");
        const std::int32_t code = gpf.csvToBin(in, out.c_str());
        status = code != GPF::GPF_NO_ERROR ? failed("convRcpCsvToBin", code) : kExitDone;
    } else {
        status = usage();
    }
    ::dlclose(handle);
    return status;
}
