/*
 * Serves a file without any thread of its own: each call looks up the descriptor's record and does
 * its work in the caller's thread through the shared fileDevice functions. CFileFdsNa_open fills
 * the record with this class's functions and opens the file, and closing destroys the object. The
 * owner's count covers the object from creation until the last step of its cleanup.
 */
#include "adapter/files/CFileFdsNa.h"

#include "adapter/core/AdapterPrint.h"
#include "adapter/files/CFile.h"
#include "adapter/files/FileDeviceIo.h"
#include "framework/FrameworkMemory.h"

namespace {

FileOp* recordOf(CFileFdsNa* me, AdapterFd fd, const char* who) {
    FileOp* op = Cfd_getFileOp(me->itsCfd, fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", who);
    }
    return op;
}

// Works on a half-opened object too: without a record, or with a record whose fd is still -1,
// there is no file to close. The map entry goes before the descriptor is released, because the
// released number may be handed out again.
void CFileFdsNa_Cleanup(CFileFdsNa* me) {
    FileOp* op = Cfd_getFileOp(me->itsCfd, me->fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CFileFdsNa_Cleanup");
    }
    fileDeviceCloseFile("CFileFdsNa_Cleanup", op);
    if (me->owner != nullptr) {
        CFile_removeFileFdsNa(me->owner, me);
    }
    if (op != nullptr && Cfd_removeFd(me->itsCfd, me->fd) != 0) {
        adapterPrint("%s: Error: Cfd_removeFd failed\n", "CFileFdsNa_Cleanup");
    }
    me->fd = -1;
    if (me->owner != nullptr) {
        CFile_decFileFdsCount(me->owner);  // last: the owner's cleanup may go on from here
        me->owner = nullptr;
    }
}

}  // namespace

CFileFdsNa* CFileFdsNa_Create(AdapterFd fd, Cfd* table, CFile* owner) {
    auto* me = static_cast<CFileFdsNa*>(frameworkAlloc(sizeof(CFileFdsNa)));
    if (me == nullptr) {
        return nullptr;
    }
    me->fd = fd;
    me->itsCfd = table;
    me->owner = owner;
    if (owner != nullptr) {
        CFile_incFileFdsCount(owner);
    }
    return me;
}

void CFileFdsNa_Destroy(CFileFdsNa* me) {
    if (me == nullptr) {
        return;
    }
    CFileFdsNa_Cleanup(me);
    frameworkFree(me);
}

// After -1 the object is gone, whether the record was missing or the file could not be opened; the
// caller must drop its pointer.
AdapterFd CFileFdsNa_open(CFileFdsNa* me, const char* address, int /*callbackFlag*/) {
    FileOp* op = recordOf(me, me->fd, "CFileFdsNa_open");
    if (op == nullptr) {
        CFileFdsNa_Destroy(me);
        return kAdapterError;
    }
    op->instance = me;
    op->write = CFileFdsNa_write;
    op->read = CFileFdsNa_read;
    op->close = CFileFdsNa_close;
    op->lseek = CFileFdsNa_lseek;
    op->getSize = CFileFdsNa_getSize;
    // No reader exists to be started here, so setting a callback later has nothing to trigger in
    // this class.
    op->afterSetCallback = nullptr;
    // Has to be -1 before the open is tried, so that the cleanup after a failure closes no
    // descriptor left in the record.
    op->fd = -1;
    if (fileDeviceOpen("CFileFdsNa_open", op, address) != 0) {
        CFileFdsNa_close(me, me->fd);
        return kAdapterError;
    }
    return me->fd;
}

int CFileFdsNa_read(void* instance, AdapterFd fd, void* buffer, int size) {
    FileOp* op = recordOf(static_cast<CFileFdsNa*>(instance), fd, "CFileFdsNa_read");
    return op == nullptr ? kAdapterError : fileDeviceRead("CFileFdsNa_read", op, buffer, size);
}

int CFileFdsNa_write(void* instance, AdapterFd fd, const void* data, int length) {
    FileOp* op = recordOf(static_cast<CFileFdsNa*>(instance), fd, "CFileFdsNa_write");
    return op == nullptr ? kAdapterError : fileDeviceWrite("CFileFdsNa_write", op, data, length);
}

int CFileFdsNa_lseek(void* instance, AdapterFd fd, int offset, int whence) {
    FileOp* op = recordOf(static_cast<CFileFdsNa*>(instance), fd, "CFileFdsNa_lseek");
    return op == nullptr ? kAdapterError : fileDeviceLseek("CFileFdsNa_lseek", op, offset, whence);
}

int CFileFdsNa_getSize(void* /*instance*/, FileOp* record) {
    return fileDeviceGetSize("CFileFdsNa_getSize", record);
}

// The object is freed before this returns, so neither `instance` nor the descriptor may be used
// afterwards. The record is checked first; without one the object is left as it is.
int CFileFdsNa_close(void* instance, AdapterFd fd) {
    auto* me = static_cast<CFileFdsNa*>(instance);
    if (Cfd_getFileOp(me->itsCfd, fd) == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp failed\n", "CFileFdsNa_close");
        return kAdapterError;
    }
    CFileFdsNa_Destroy(me);
    return 0;
}
