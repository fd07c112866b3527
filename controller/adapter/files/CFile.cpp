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

struct ListLock {
    explicit ListLock(CFile* file) : me(file) { frameworkMutexLock(&me->listMutex); }
    ~ListLock() { frameworkMutexUnlock(&me->listMutex); }
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;
    CFile* me;
};

// Converts a decimal part; text that is no number gives 0. False on overflow.
bool convertDecimal(const char* text, int* value) {
    errno = 0;
    long converted = std::strtol(text, nullptr, 10);
    if (errno == ERANGE || converted > INT_MAX || converted < INT_MIN) {
        return false;
    }
    *value = static_cast<int>(converted);
    return true;
}

struct OpenFile {
    AdapterFd fd;
    void* object;
    bool withReader;
};

}  // namespace

int CFile_parseAddress(const char* who, const char* address, char* path, int* flags, int* mode) {
    const char* text = address == nullptr ? "" : address;
    const char* firstColon = std::strchr(text, ':');
    std::size_t pathLength = firstColon == nullptr ? std::strlen(text) : static_cast<std::size_t>(firstColon - text);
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
    frameworkMapInit(&me->fileFds);
    frameworkMapInit(&me->fileFdsNa);
    if (RiCOSSemaphore_init(&me->destroySemaphore, 1, 1) == 0) {
        adapterPrint("%s: Error: RiCOSSemaphore_init() failed\n", "Init");
        frameworkFree(me);
        return nullptr;
    }
    if (RiCOSMutex_init(&me->countMutex) == 0 || RiCOSMutex_init(&me->listMutex) == 0) {
        adapterPrint("%s: Error: RiCOSMutex_init() failed\n", "Init");
        RiCOSMutex_cleanup(&me->countMutex);
        RiCOSSemaphore_cleanup(&me->destroySemaphore);
        frameworkFree(me);
        return nullptr;
    }
    return me;
}

void CFile_Destroy(CFile* me) {
    if (me == nullptr) {
        return;
    }
    std::vector<OpenFile> open;
    {
        ListLock lock(me);
        RiCMapIterator it;
        for (frameworkMapIterFirst(&me->fileFds, &it); !frameworkMapIterAtEnd(&it); frameworkMapIterNext(&it)) {
            auto* file = static_cast<CFileFds*>(frameworkMapIterValue(&it));
            if (file->closing == 0) {  // others are ending already
                file->closing = 1;
                open.push_back(OpenFile{frameworkMapIterKey(&it), file, true});
            }
        }
        for (frameworkMapIterFirst(&me->fileFdsNa, &it); !frameworkMapIterAtEnd(&it); frameworkMapIterNext(&it)) {
            open.push_back(OpenFile{frameworkMapIterKey(&it), frameworkMapIterValue(&it), false});
        }
    }
    for (const OpenFile& file : open) {
        if (file.withReader) {
            CFileFds_closeTaken(static_cast<CFileFds*>(file.object), file.fd);
        } else {
            CFileFdsNa_close(file.object, file.fd);
        }
    }
    // readers end in their own threads; wait for the last one
    if (RiCOSSemaphore_wait(&me->destroySemaphore, -1) == 0) {
        adapterPrint("%s: Error: RiCOSSemaphore_wait() failed\n", "Cleanup");
    }
    if (RiCOSSemaphore_signal(&me->destroySemaphore) == 0) {
        adapterPrint("%s: Error: RiCOSSemaphore_signal() failed\n", "Cleanup");
    }
    // the last object may still be leaving CFile_decFileFdsCount
    frameworkMutexLock(&me->countMutex);
    frameworkMutexUnlock(&me->countMutex);
    RiCOSSemaphore_cleanup(&me->destroySemaphore);
    RiCOSMutex_cleanup(&me->countMutex);
    RiCOSMutex_cleanup(&me->listMutex);
    frameworkMapCleanup(&me->fileFds);
    frameworkMapCleanup(&me->fileFdsNa);
    frameworkFree(me);
}

AdapterFd CFile_open(CFile* me, const char* address, int callbackFlag) {
    AdapterFd fd = Cfd_getNewFd(me->itsCfd);
    if (fd < 0) {
        adapterPrint("%s: Error: Cfd_getNewFd() failed\n", "CFile_open");
        return kAdapterError;
    }
    if (callbackFlag == 1) {
        CFileFds* file = CFileFds_Create(fd, me->itsCfd, me);
        if (file == nullptr) {
            adapterPrint("%s: Error: CFileFds_Create() failed\n", "CFile_open");
            Cfd_removeFd(me->itsCfd, fd);
            return kAdapterError;
        }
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

int CFile_takeForClose(CFile* me, int* closing) {
    ListLock lock(me);
    if (*closing != 0) {
        return 0;
    }
    *closing = 1;
    return 1;
}

void CFile_incFileFdsCount(CFile* me) {
    frameworkMutexLock(&me->countMutex);
    if (me->fileFdsCount == 0 && RiCOSSemaphore_wait(&me->destroySemaphore, 0) == 0) {
        adapterPrint("%s: Error: RiCOSSemaphore_wait() failed\n", "CFile_incFileFdsCount");
    }
    ++me->fileFdsCount;
    frameworkMutexUnlock(&me->countMutex);
}

void CFile_decFileFdsCount(CFile* me) {
    frameworkMutexLock(&me->countMutex);
    --me->fileFdsCount;
    if (me->fileFdsCount == 0 && RiCOSSemaphore_signal(&me->destroySemaphore) == 0) {
        adapterPrint("%s: Error: RiCOSSemaphore_signal() failed\n", "CFile_decFileFdsCount");
    }
    frameworkMutexUnlock(&me->countMutex);
}

void CFile_addFileFds(CFile* me, AdapterFd fd, void* fileFds) {
    ListLock lock(me);
    frameworkMapAdd(&me->fileFds, fd, fileFds);
}

void CFile_removeFileFds(CFile* me, void* fileFds) {
    ListLock lock(me);
    frameworkMapRemoveValue(&me->fileFds, fileFds);
}

void CFile_addFileFdsNa(CFile* me, AdapterFd fd, void* fileFdsNa) {
    ListLock lock(me);
    frameworkMapAdd(&me->fileFdsNa, fd, fileFdsNa);
}

void CFile_removeFileFdsNa(CFile* me, void* fileFdsNa) {
    ListLock lock(me);
    frameworkMapRemoveValue(&me->fileFdsNa, fileFdsNa);
}
