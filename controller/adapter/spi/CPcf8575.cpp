/*
 * Reads and writes the port value of an I/O expander through two separate sysfs files, each with
 * its own CDFile. Open builds both paths and puts this class's functions into the records of the
 * files it could open, so a call through either descriptor arrives here. Read and write then pick
 * the right file themselves, whichever descriptor was used. The read path is kept in the object
 * because each read opens its file again.
 */
#include "adapter/spi/CPcf8575.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "adapter/core/AdapterPrint.h"
#include "framework/FrameworkMemory.h"

namespace {

const char kDevicePrefix[] = "/sys/bus/i2c/devices/0-00";

// Puts the expander's operations into the record of one of its files.
bool fillRecord(CPcf8575* me, AdapterFd fd) {
    // Has to run after every successful open of a file, including the reopening in CPcf8575_read.
    FileOp* op = Cfd_getFileOp(me->itsCfd, fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp_read() failed\n", "CPcf8575_open");
        return false;
    }
    op->instance = me;
    op->write = CPcf8575_write;
    op->read = CPcf8575_read;
    op->close = CPcf8575_close;
    op->afterSetCallback = nullptr;
    op->lseek = nullptr;
    op->getSize = nullptr;
    return true;
}

// Closes one of the files: 0, or -1 after its message.
int closeFile(CPcf8575* me, CDFile* file, AdapterFd fd, const char* recordMessage, const char* closeMessage) {
    if (Cfd_getFileOp(me->itsCfd, fd) == nullptr) {
        adapterPrint(recordMessage, "CPcf8575_close");
        return kAdapterError;
    }
    if (CDFile_close(file, fd) != 0) {
        adapterPrint(closeMessage, "CPcf8575_close");
        return kAdapterError;
    }
    return 0;
}

// Takes the pointer by reference to clear the caller's member, which makes a second Cleanup
// harmless for that file.
void destroyFile(CDFile*& file) {
    if (file != nullptr) {
        CDFile_destroyMe(file, CDFile_getFd(file));
        file = nullptr;
    }
}

}  // namespace

CPcf8575* CPcf8575_Create(Cfd* table) {
    auto* me = static_cast<CPcf8575*>(frameworkAlloc(sizeof(CPcf8575)));
    if (me != nullptr) {
        CPcf8575_Init(me, table);
    }
    return me;
}

void CPcf8575_Init(CPcf8575* me, Cfd* table) {
    // Zero-filled memory is not enough here: 0 would pass the "descriptor >= 0" tests and look
    // like an open file.
    me->readFd = -1;
    me->writeFd = -1;
    me->itsCfd = table;
    me->itsCDFile_read = CDFile_Create(table);
    if (me->itsCDFile_read == nullptr) {
        adapterPrint("%s: Error: CDFile_Create() for read failed\n", "Init");
    }
    me->itsCDFile_write = CDFile_Create(table);
    if (me->itsCDFile_write == nullptr) {
        adapterPrint("%s: Error: CDFile_Create() for write failed\n", "Init");
    }
}

void CPcf8575_Cleanup(CPcf8575* me) {
    destroyFile(me->itsCDFile_read);
    destroyFile(me->itsCDFile_write);
    me->readFd = -1;
    me->writeFd = -1;
}

void CPcf8575_Destroy(CPcf8575* me) {
    if (me == nullptr) {
        return;
    }
    CPcf8575_Cleanup(me);
    frameworkFree(me);
}

CDFile* CPcf8575_getItsCDFile_read(const CPcf8575* me) { return me == nullptr ? nullptr : me->itsCDFile_read; }

CDFile* CPcf8575_getItsCDFile_write(const CPcf8575* me) { return me == nullptr ? nullptr : me->itsCDFile_write; }

int CPcf8575_open(CPcf8575* me, const char* address, int callbackFlag) {
    CDFile* readFile = CPcf8575_getItsCDFile_read(me);
    if (readFile == nullptr) {
        adapterPrint("%s: Error: CPcf8575_getItsCDFile_read() failed\n", "CPcf8575_open");
        return kAdapterError;
    }
    CDFile* writeFile = CPcf8575_getItsCDFile_write(me);
    if (writeFile == nullptr) {
        adapterPrint("%s: Error: CPcf8575_getItsCDFile_write() failed\n", "CPcf8575_open");
        return kAdapterError;
    }
    if (address == nullptr) {
        address = "";
    }
    char writePath[kPcf8575PathSize];
    int readLength = std::snprintf(me->readPath, sizeof me->readPath, "%s%s/read", kDevicePrefix, address);
    int writeLength = std::snprintf(writePath, sizeof writePath, "%s%s/write", kDevicePrefix, address);
    // snprintf returns the length it needed, so a value of 60 or more means the path was cut.
    // Address "20" needs 32 characters for the read path and 33 for the write path. Clearing
    // readPath makes later reads fail instead of opening a shortened path.
    if (readLength < 0 || readLength >= kPcf8575PathSize || writeLength < 0 || writeLength >= kPcf8575PathSize) {
        me->readPath[0] = '\0';
        return kAdapterError;  // no such expander address
    }
    me->readFd = CDFile_open(readFile, me->readPath, 0, callbackFlag);
    me->writeFd = CDFile_open(writeFile, writePath, O_RDWR, callbackFlag);
    // A file that did not open is skipped without an error. For the read file, CPcf8575_read tries
    // the kept path again.
    if (me->readFd >= 0 && !fillRecord(me, me->readFd)) {
        return kAdapterError;
    }
    if (me->writeFd >= 0 && !fillRecord(me, me->writeFd)) {
        return kAdapterError;
    }
    return 0;
}

int CPcf8575_write(void* instance, AdapterFd /*fd*/, const void* data, int length) {
    auto* me = static_cast<CPcf8575*>(instance);
    CDFile* file = CPcf8575_getItsCDFile_write(me);
    if (file == nullptr) {
        return kAdapterError;
    }
    // The previous write moved the file position, and each port value must start at offset 0.
    if (CDFile_lseek(file, me->writeFd, 0, SEEK_SET) < 0) {
        return kAdapterError;
    }
    return CDFile_write(file, me->writeFd, data, length);
}

int CPcf8575_read(void* instance, AdapterFd /*fd*/, void* buffer, int length) {
    auto* me = static_cast<CPcf8575*>(instance);
    CDFile* file = CPcf8575_getItsCDFile_read(me);
    // The path is empty after a refused address, so there is nothing to reopen.
    if (file == nullptr || me->readPath[0] == '\0') {
        return kAdapterError;
    }
    // a sysfs attribute is read from its start: open it anew
    if (me->readFd >= 0) {
        CDFile_close(file, me->readFd);
    }
    // The reopening passes callback flag 0, whatever flag the first open was given. The new
    // descriptor replaces the old one, and its record must be filled again before use.
    me->readFd = CDFile_open(file, me->readPath, 0, 0);
    if (me->readFd < 0 || !fillRecord(me, me->readFd)) {
        return kAdapterError;
    }
    int received = CDFile_read(file, me->readFd, buffer, length);
    return received < 1 ? kAdapterError : received;  // no text is no port value
}

// Closes both files, whichever descriptor the caller names. A failure on the read file does not
// keep the write file from being closed.
int CPcf8575_close(void* instance, AdapterFd /*fd*/) {
    auto* me = static_cast<CPcf8575*>(instance);
    CDFile* readFile = CPcf8575_getItsCDFile_read(me);
    if (readFile == nullptr) {
        adapterPrint("%s: Error: CEeprom_getItsCDFile_read() failed\n", "CPcf8575_close");
        return kAdapterError;
    }
    CDFile* writeFile = CPcf8575_getItsCDFile_write(me);
    if (writeFile == nullptr) {
        adapterPrint("%s: Error: CEeprom_getItsCDFile_write() failed\n", "CPcf8575_close");
        return kAdapterError;
    }
    int result = 0;
    if (me->readFd >= 0) {
        result = closeFile(me, readFile, me->readFd, "%s: Error: Cfd_getFileOp() for read failed\n",
                           "%s: Error: CDFile_close() for read failed\n");
    }
    if (me->writeFd >= 0) {
        result = closeFile(me, writeFile, me->writeFd, "%s: Error: Cfd_getFileOp() for write failed\n",
                           "%s: Error: CDFile_close() for write failed\n");
    }
    return result;
}
