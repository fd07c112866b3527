#ifndef C_CANOPEN_FRONT_H
#define C_CANOPEN_FRONT_H

// The CANopen front of a CAN line, as parameters use it to transfer their
// values by SDO and to become network variables of the process image. The
// CANopen front implements these operations; the hardware package hands out
// the front of a line. The package initialiser (OCANopenPackage.h) installs
// them for the model (model/CANopenAccess.h).

#include <cstdint>

#include "model/CANopenAccess.h"  // the request record, result codes and value callback

struct CCANopenFront;

// Takes a free SDO slot, copies the request into it and starts the transfer:
// the slot 0..24; -1 when the line is not running, the request is null or no
// slot is free (the last error says which).
int CCANopenFront_sdoRequest(CCANopenFront* me, const CCANopenSdoRequest* request);

// Waits up to waitMs milliseconds for the confirmation of the slot's transfer
// and frees the slot: one of the kSdoResult values; the abort code goes to
// abortCode (may be null) when the node aborted.
int CCANopenFront_sdoResult(CCANopenFront* me, int slot, int waitMs, std::uint32_t* abortCode);

// The front's last result code.
int CCANopenFront_getLastError(CCANopenFront* me);

// Makes the parameter the target of the network variable (CANopen index,
// subindex) of the process image: 0; 20 for an index outside the network
// variable ranges; else the line's last error.
int CCANopenFront_writeNetworkVariable(CCANopenFront* me, std::uint16_t index, std::uint8_t subindex,
                                       std::uint16_t parameterIndex);

// Registers the line's network-variable value callback: 0 when the line is
// started, else the line's last error.
int CCANopenFront_setValueCallback(CCANopenFront* me, void* instance, CANopenValueCallback function);

// The front's lock that serialises the SDO requests of several callers.
void CCANopenFront_lock(CCANopenFront* me);
void CCANopenFront_unlock(CCANopenFront* me);

// The front of CAN line 1 or 2, created and started on first use; null for
// another line or when the line cannot be started (hardware package).
CCANopenFront* OHardware_getCanLine(std::uint8_t line);

#endif
