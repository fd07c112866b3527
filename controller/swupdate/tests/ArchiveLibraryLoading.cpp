// The archive library resolved at its first use: every function the update
// archives need, or a refusal that names the library and what failed.

#include <gtest/gtest.h>

#include <string>

#include "swupdate/ArchiveLibrary.h"

namespace {

// One library name and the expected outcome. whyNames is compared only when loads is false.
struct LoadCase {
    const char* file;
    bool loads;
    const char* whyNames;  // a part of *why on a refusal
};

// The installed library; a name the loader finds nowhere; a real library
// (bzip2's, which this program links) without a single archive function.
const LoadCase kLoadCases[] = {
    {kArchiveLibraryFile, true, ""},
    {"libkm-no-such-archive-library.so.1", false, "libkm-no-such-archive-library.so.1"},
    {"libbz2.so.1.0", false, "libbz2.so.1.0 lacks archive_read_new"},
};

TEST(ArchiveLibraryLoading, ResolvesEveryFunctionOrNamesWhatFailed) {
    for (const LoadCase& c : kLoadCases) {
        SCOPED_TRACE(c.file);
        // Value-initialized, so every function pointer starts out null and a pointer found set
        // later was set by the load.
        ArchiveLibrary library{};
        std::string why;
        ASSERT_EQ(c.loads, archiveLibraryLoad(c.file, &library, &why)) << why;
        if (c.loads) {
            EXPECT_TRUE(why.empty());
            // Function pointers of different types are cast to one type so that a single loop can
            // check them all.
            const void* const slots[] = {reinterpret_cast<const void*>(library.readNew),
                                         reinterpret_cast<const void*>(library.readFree),
                                         reinterpret_cast<const void*>(library.supportFilterBzip2),
                                         reinterpret_cast<const void*>(library.supportFormatTar),
                                         reinterpret_cast<const void*>(library.openFilename),
                                         reinterpret_cast<const void*>(library.nextHeader),
                                         reinterpret_cast<const void*>(library.readData),
                                         reinterpret_cast<const void*>(library.errorString),
                                         reinterpret_cast<const void*>(library.entryPathname),
                                         reinterpret_cast<const void*>(library.entryHardlink),
                                         reinterpret_cast<const void*>(library.entrySymlink),
                                         reinterpret_cast<const void*>(library.entryFiletype),
                                         reinterpret_cast<const void*>(library.entrySizeIsSet),
                                         reinterpret_cast<const void*>(library.entrySize),
                                         reinterpret_cast<const void*>(library.entryPerm)};
            // The structure holds nothing but function pointers, so equal sizes mean equal counts:
            // 15 slots, or 120 bytes with 8-byte pointers. A function added to ArchiveLibrary but
            // not to this list stops the build.
            static_assert(sizeof slots == sizeof(ArchiveLibrary), "a function of the library left out here");
            for (const void* slot : slots) {
                EXPECT_NE(nullptr, slot);
            }
        } else {
            // Only a part is compared, because the rest of the text may come from the system's
            // loader and differ between systems.
            EXPECT_NE(std::string::npos, why.find(c.whyNames)) << why;
            // A refusal must not leave the first function set, even where the file itself could be
            // opened, as with the bzip2 library.
            EXPECT_EQ(nullptr, reinterpret_cast<const void*>(library.readNew));
        }
    }
}

// Equal addresses from both calls show that callers share one table, so the pointer can be kept
// and the library is not resolved again.
TEST(ArchiveLibraryLoading, TheProgramsLibraryIsLoadedOnceForEveryCaller) {
    std::string why;
    const ArchiveLibrary* first = archiveLibrary(&why);
    ASSERT_NE(nullptr, first) << why;
    EXPECT_EQ(first, archiveLibrary(&why));
}

}  // namespace
