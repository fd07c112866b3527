/*
 * Fills a table of libarchive function pointers by opening the shared library at run time and
 * looking up each name. The load either completes the whole table or undoes itself, so callers
 * never meet a half-filled one. A function-local static keeps the outcome of the first attempt,
 * good or bad, for the rest of the program.
 */
#include "swupdate/ArchiveLibrary.h"

#include <dlfcn.h>

namespace {

// Resolves one function into *slot; false with *why when the library
// lacks it.
template <typename Function>
bool resolve(void* handle, const char* file, const char* name, Function* slot, std::string* why) {
    // The pointer type comes from the slot, which the header derives from libarchive's own
    // declarations. The lookup compares names only, so name and slot must be paired correctly by
    // the caller.
    void* address = ::dlsym(handle, name);
    if (address == nullptr) {
        *why = std::string(file) + " lacks " + name;
        return false;
    }
    *slot = reinterpret_cast<Function>(address);
    return true;
}

// Keeps the result of a single load attempt, including the reason for a failure, so that later
// callers can be told the same.
struct LoadedArchiveLibrary {
    ArchiveLibrary functions{};
    bool loaded = false;
    std::string why;

    LoadedArchiveLibrary() { loaded = archiveLibraryLoad(kArchiveLibraryFile, &functions, &why); }
};

}  // namespace

bool archiveLibraryLoad(const char* file, ArchiveLibrary* library, std::string* why) {
    // RTLD_NOW binds the library's undefined functions here, so an unusable library fails at
    // loading rather than in the middle of an archive. RTLD_LOCAL keeps its symbols out of the
    // lookup for libraries loaded later.
    void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = ::dlerror();
        *why = std::string("the archive library cannot be loaded: ") + (error != nullptr ? error : file);
        return false;
    }
    ArchiveLibrary& f = *library;
    // The && chain stops at the first missing function, so *why names that one.
    const bool resolved = resolve(handle, file, "archive_read_new", &f.readNew, why) &&
                          resolve(handle, file, "archive_read_free", &f.readFree, why) &&
                          resolve(handle, file, "archive_read_support_filter_bzip2", &f.supportFilterBzip2, why) &&
                          resolve(handle, file, "archive_read_support_format_tar", &f.supportFormatTar, why) &&
                          resolve(handle, file, "archive_read_open_filename", &f.openFilename, why) &&
                          resolve(handle, file, "archive_read_next_header", &f.nextHeader, why) &&
                          resolve(handle, file, "archive_read_data", &f.readData, why) &&
                          resolve(handle, file, "archive_error_string", &f.errorString, why) &&
                          resolve(handle, file, "archive_entry_pathname", &f.entryPathname, why) &&
                          resolve(handle, file, "archive_entry_hardlink", &f.entryHardlink, why) &&
                          resolve(handle, file, "archive_entry_symlink", &f.entrySymlink, why) &&
                          resolve(handle, file, "archive_entry_filetype", &f.entryFiletype, why) &&
                          resolve(handle, file, "archive_entry_size_is_set", &f.entrySizeIsSet, why) &&
                          resolve(handle, file, "archive_entry_size", &f.entrySize, why) &&
                          resolve(handle, file, "archive_entry_perm", &f.entryPerm, why);
    // Closing the library can make the addresses already resolved invalid, so the table is cleared
    // with it. On success the handle is left open, since the pointers depend on it.
    if (!resolved) {
        ::dlclose(handle);
        *library = ArchiveLibrary{};
        return false;
    }
    return true;
}

const ArchiveLibrary* archiveLibrary(std::string* why) {
    // C++ makes other threads wait while a static local is being initialised, so simultaneous
    // first calls still cause one load.
    static const LoadedArchiveLibrary library;  // loaded once, by the first caller
    if (!library.loaded) {
        *why = library.why;
        return nullptr;
    }
    return &library.functions;
}
