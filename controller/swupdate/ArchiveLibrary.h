#ifndef ARCHIVE_LIBRARY_H
#define ARCHIVE_LIBRARY_H

// The functions of libarchive that the update archives use, resolved from
// the installed shared library when an archive is first handled rather than
// when the program starts: libarchive brings a dozen libraries of its own
// (XML, ICU, compressors, ACLs), and a firmware that never sees an archive
// should not load them on every start. The library stays loaded until the
// program ends.

#include <archive.h>
#include <archive_entry.h>

#include <string>

// The installed libarchive, by the name its ABI carries.
constexpr const char* kArchiveLibraryFile = "libarchive.so.13";

struct ArchiveLibrary {
    decltype(&::archive_read_new) readNew;
    decltype(&::archive_read_free) readFree;
    decltype(&::archive_read_support_filter_bzip2) supportFilterBzip2;
    decltype(&::archive_read_support_format_tar) supportFormatTar;
    decltype(&::archive_read_open_filename) openFilename;
    decltype(&::archive_read_next_header) nextHeader;
    decltype(&::archive_read_data) readData;
    decltype(&::archive_error_string) errorString;
    decltype(&::archive_entry_pathname) entryPathname;
    decltype(&::archive_entry_hardlink) entryHardlink;
    decltype(&::archive_entry_symlink) entrySymlink;
    decltype(&::archive_entry_filetype) entryFiletype;
    decltype(&::archive_entry_size_is_set) entrySizeIsSet;
    decltype(&::archive_entry_size) entrySize;
    decltype(&::archive_entry_perm) entryPerm;
};

// Loads the shared library file (a name the dynamic loader searches for,
// or a path) and resolves every function above into *library. true, or
// false with *why naming the file and what failed (the library not found
// or not loadable, or the first function it lacks); nothing stays loaded
// then.
bool archiveLibraryLoad(const char* file, ArchiveLibrary* library, std::string* why);

// kArchiveLibraryFile, loaded at the first call from any thread; later
// calls return the same functions. nullptr with *why when it could not be
// loaded (every later call gives the same answer).
const ArchiveLibrary* archiveLibrary(std::string* why);

#endif
