/*
 * Opens files in two variants, chosen by the callback flag: CFileFds objects, whose readers run in
 * their own threads, and CFileFdsNa objects without one. The first kind lives in the registry,
 * which also counts its live objects; the second has a plain map that borrows the registry's
 * mutex. An open takes a descriptor, creates the object, enters it in its map and then opens the
 * file. Destruction closes both kinds and waits for the counted ones before it frees anything.
 */
#include "adapter/files/CFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "adapter/core/AdapterPrint.h"
#include "adapter/files/CFileFds.h"
#include "adapter/files/CFileFdsNa.h"
#include "framework/FrameworkMemory.h"

namespace {

// Converts a decimal part; text that is no number gives 0. False on overflow.
bool convertDecimal(const char* text, int* value) {
    // strtol sets errno only on failure, so an old ERANGE would otherwise look like an overflow
    // here.
    errno = 0;
    long converted = std::strtol(text, nullptr, 10);
    // Where long has 64 bits, "3000000000" converts without ERANGE but exceeds INT_MAX
    // (2147483647), so both tests are needed.
    if (errno == ERANGE || converted > INT_MAX || converted < INT_MIN) {
        return false;
    }
    *value = static_cast<int>(converted);
    return true;
}

// Passed to DescriptorRegistry_takeAll. The cast holds because the registry's map contains only
// CFileFds objects; the other kind is kept in fileFdsNa.
int* closingOf(void* file) { return &static_cast<CFileFds*>(file)->closing; }

}  // namespace

// Splits "path:flags:mode": "/tmp/a:2:420" gives path "/tmp/a", flags 2 and mode 420, which is
// octal 644, since the numbers are read as decimal. Omitted parts stay 0 and a null address counts
// as empty. The path buffer must hold kFileAddressPartMax characters plus the terminator.
int CFile_parseAddress(const char* who, const char* address, char* path, int* flags, int* mode) {
    const char* text = address == nullptr ? "" : address;
    const char* firstColon = std::strchr(text, ':');
    std::size_t pathLength = firstColon == nullptr ? std::strlen(text) : static_cast<std::size_t>(firstColon - text);
    // Has to come before the copy, because the length is the only bound on what memcpy writes into
    // path.
    if (pathLength > kFileAddressPartMax) {
        adapterPrint("%s: Error during addr parsing; pathstr to long\n", who);
        return kAdapterError;
    }
    std::memcpy(path, text, pathLength);
    path[pathLength] = '\0';
    *flags = 0;
    *mode = 0;
    if (firstColon == nullptr) {
        return 0;
    }
    const char* flagsText = firstColon + 1;
    const char* secondColon = std::strchr(flagsText, ':');
    std::size_t flagsLength =
        secondColon == nullptr ? std::strlen(flagsText) : static_cast<std::size_t>(secondColon - flagsText);
    if (flagsLength > kFileAddressPartMax) {
        adapterPrint("%s: Error during addr parsing; flagsstr to long\n", who);
        return kAdapterError;
    }
    char part[kFileAddressPartMax + 1];
    std::memcpy(part, flagsText, flagsLength);
    part[flagsLength] = '\0';
    if (!convertDecimal(part, flags)) {
        adapterPrint("%s: Error during addr parsing; could not convert flagstr to long\n", who);
        return kAdapterError;
    }
    if (secondColon == nullptr) {
        return 0;
    }
    // Everything after the second colon belongs to the mode, so a third colon is no separator:
    // "420:9" still gives 420, as strtol stops at the colon.
    const char* modeText = secondColon + 1;
    if (std::strlen(modeText) > kFileAddressPartMax) {
        adapterPrint("%s: Error during addr parsing; modestr to long\n", who);
        return kAdapterError;
    }
    if (!convertDecimal(modeText, mode)) {
        adapterPrint("%s: Error during addr parsing; could not convert modestr to long\n", who);
        return kAdapterError;
    }
    return 0;
}

CFile* CFile_Create(Cfd* table) {
    auto* me = static_cast<CFile*>(frameworkAlloc(sizeof(CFile)));
    if (me == nullptr) {
        return nullptr;
    }
    me->itsCfd = table;
    frameworkMapInit(&me->fileFdsNa);
    // A failed registry setup leaves nothing of its own behind, so only the second map and the
    // memory are undone.
    if (DescriptorRegistry_init(&me->fileFds, "Init") == 0) {
        frameworkMapCleanup(&me->fileFdsNa);
        frameworkFree(me);
        return nullptr;
    }
    return me;
}

void CFile_Destroy(CFile* me) {
    if (me == nullptr) {
        return;
    }
    std::vector<std::pair<AdapterFd, void*>> withoutReader;
    // Files whose closing flag is already set are left out: another close has taken them, and the
    // wait further down covers them.
    std::vector<std::pair<AdapterFd, void*>> withReader = DescriptorRegistry_takeAll(&me->fileFds, closingOf);
    {
        // Entries are copied under the lock and closed after it is released, because
        // CFile_removeFileFdsNa takes the same mutex and changes the map this loop walks.
        DescriptorRegistryLock lock(&me->fileFds);
        RiCMapIterator it;
        for (frameworkMapIterFirst(&me->fileFdsNa, &it); !frameworkMapIterAtEnd(&it); frameworkMapIterNext(&it)) {
            withoutReader.emplace_back(frameworkMapIterKey(&it), frameworkMapIterValue(&it));
        }
    }
    for (const auto& file : withReader) {
        // The closing flag was set by DescriptorRegistry_takeAll, so this calls the variant for a
        // file already taken.
        CFileFds_closeTaken(static_cast<CFileFds*>(file.second), file.first);
    }
    for (const auto& file : withoutReader) {
        CFileFdsNa_close(file.second, file.first);
    }
    // readers end in their own threads; wait for the last one
    DescriptorRegistry_waitUntilEmpty(&me->fileFds, "Cleanup");
    // Comes after the wait because objects that are still ending use the registry's count and
    // mutexes, which lie inside this CFile.
    DescriptorRegistry_cleanup(&me->fileFds);
    frameworkMapCleanup(&me->fileFdsNa);
    frameworkFree(me);
}

AdapterFd CFile_open(CFile* me, const char* address, int callbackFlag) {
    AdapterFd fd = Cfd_getNewFd(me->itsCfd);
    if (fd < 0) {
        adapterPrint("%s: Error: Cfd_getNewFd() failed\n", "CFile_open");
        return kAdapterError;
    }
    // Only the exact value 1 selects the variant with a reader; another non-zero value opens
    // without one.
    if (callbackFlag == 1) {
        CFileFds* file = CFileFds_Create(fd, me->itsCfd, me);
        if (file == nullptr) {
            adapterPrint("%s: Error: CFileFds_Create() failed\n", "CFile_open");
            // No object took over the descriptor, so it is returned to the table here.
            Cfd_removeFd(me->itsCfd, fd);
            return kAdapterError;
        }
        // Entered before the file is opened, so the object can already be found by descriptor when
        // its opening begins.
        CFile_addFileFds(me, fd, file);
        return CFileFds_open(file, address, callbackFlag);
    }
    CFileFdsNa* file = CFileFdsNa_Create(fd, me->itsCfd, me);
    if (file == nullptr) {
        adapterPrint("%s: Error: CFileFdsNa_Create() failed\n", "CFile_open");
        Cfd_removeFd(me->itsCfd, fd);
        return kAdapterError;
    }
    CFile_addFileFdsNa(me, fd, file);
    return CFileFdsNa_open(file, address, callbackFlag);
}

int CFile_takeForClose(CFile* me, int* closing) { return DescriptorRegistry_takeFlag(&me->fileFds, closing); }

// Needs exactly one matching CFile_decFileFdsCount; while one is outstanding, CFile_Destroy keeps
// waiting.
void CFile_incFileFdsCount(CFile* me) { DescriptorRegistry_enter(&me->fileFds, "CFile_incFileFdsCount"); }

void CFile_decFileFdsCount(CFile* me) { DescriptorRegistry_leave(&me->fileFds, "CFile_decFileFdsCount"); }

void CFile_addFileFds(CFile* me, AdapterFd fd, void* fileFds) { DescriptorRegistry_add(&me->fileFds, fd, fileFds); }

void CFile_removeFileFds(CFile* me, void* fileFds) { DescriptorRegistry_remove(&me->fileFds, fileFds); }

void CFile_addFileFdsNa(CFile* me, AdapterFd fd, void* fileFdsNa) {
    // fileFdsNa has no mutex of its own; the registry's map mutex guards both maps, which is what
    // lets CFile_Destroy walk this one undisturbed.
    DescriptorRegistryLock lock(&me->fileFds);
    frameworkMapAdd(&me->fileFdsNa, fd, fileFdsNa);
}

void CFile_removeFileFdsNa(CFile* me, void* fileFdsNa) {
    DescriptorRegistryLock lock(&me->fileFds);
    // Removal goes by object pointer, so the caller need not pass the descriptor.
    frameworkMapRemoveValue(&me->fileFdsNa, fileFdsNa);
}
