/*
 * Shared body for devices that read a switch word through a CQr77NodeIdX reader and present it as
 * an adapter descriptor. The state stays in the owning device and is reached through the pointers
 * in the fields structure. Init must come first; open then opens the reader and fills the
 * descriptor's record with the owner's read and close.
 */
#include "adapter/spi/Qr77SwitchDevice.h"

#include "adapter/core/AdapterPrint.h"

void qr77SwitchDeviceInit(const Qr77SwitchDeviceFields& device, Cfd* table) {
    *device.fd = -1;
    *device.itsCQr77NodeIdX = CQr77NodeIdX_Create(table);
    // A null reader is kept, and open, close and read each test for it and report it.
    if (*device.itsCQr77NodeIdX == nullptr) {
        adapterPrint("%s: Error: CQr77NodeIdX_Create() failed\n", "Init");
    }
}

void qr77SwitchDeviceCleanup(const Qr77SwitchDeviceFields& device) {
    if (*device.itsCQr77NodeIdX != nullptr) {
        CQr77NodeIdX_close(*device.itsCQr77NodeIdX);
    }
    // The descriptor is given back only here, since a close leaves it in place for the next open.
    if (*device.fd >= 0 && Cfd_removeFd(device.itsCfd, *device.fd) != 0) {
        adapterPrint("%s: Error: Cfd_removeFd failed\n", "Cleanup");
    }
    *device.fd = -1;
    CQr77NodeIdX_Destroy(*device.itsCQr77NodeIdX);
    *device.itsCQr77NodeIdX = nullptr;
}

AdapterFd qr77SwitchDeviceOpen(const Qr77SwitchDeviceFields& device, const Qr77SwitchDeviceNames& names, void* instance,
                               FileOpRead read, FileOpClose close) {
    CQr77NodeIdX* reader = *device.itsCQr77NodeIdX;
    if (reader == nullptr) {
        // The message is itself the format and receives one argument, the function name, so it
        // must hold exactly one %s.
        adapterPrint(names.missingMessage, names.openName);
        return kAdapterError;
    }
    if (CQr77NodeIdX_open(reader) < 0) {
        adapterPrint("%s: Error: CQr77NodeIdX_open() failed\n", names.openName);
        return kAdapterError;
    }
    // A descriptor left from an earlier open is used again, so reopening returns the same number.
    if (*device.fd < 0) {
        AdapterFd fd = Cfd_getNewFd(device.itsCfd);
        if (fd < 0) {
            adapterPrint("%s: Error: Cfd_getNewFd() failed\n", names.openName);
            // Closes the reader again so that a failed open does not leave it open.
            CQr77NodeIdX_close(reader);
            return kAdapterError;
        }
        *device.fd = fd;
    }
    FileOp* op = Cfd_getFileOp(device.itsCfd, *device.fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", names.openName);
        CQr77NodeIdX_close(reader);
        return kAdapterError;
    }
    op->instance = instance;
    op->read = read;
    op->close = close;
    op->write = nullptr;
    op->afterSetCallback = nullptr;
    op->lseek = nullptr;
    op->getSize = nullptr;
    return *device.fd;
}

int qr77SwitchDeviceClose(const Qr77SwitchDeviceFields& device, const Qr77SwitchDeviceNames& names) {
    CQr77NodeIdX* reader = *device.itsCQr77NodeIdX;
    if (reader == nullptr) {
        adapterPrint(names.missingMessage, names.closeName);
        return kAdapterError;
    }
    return CQr77NodeIdX_close(reader);
}

int qr77SwitchDeviceReadWord(const Qr77SwitchDeviceFields& device, const Qr77SwitchDeviceNames& names,
                             bool reportFailure, std::uint32_t* switchWord) {
    CQr77NodeIdX* reader = *device.itsCQr77NodeIdX;
    if (reader == nullptr) {
        adapterPrint(names.missingMessage, names.readName);
        return kAdapterError;
    }
    if (CQr77NodeIdX_read(reader, switchWord) != 0) {
        // The flag silences only a failed read; a missing reader is reported either way.
        if (reportFailure) {
            adapterPrint("%s: Error: CQr77RotarySwitch_read() failed\n", names.readName);
        }
        return kAdapterError;
    }
    return 0;
}
