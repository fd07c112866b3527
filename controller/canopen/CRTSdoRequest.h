#ifndef CRT_SDO_REQUEST_H
#define CRT_SDO_REQUEST_H

// SDO requests of the stack's main task: a command that asks for an SDO
// transfer takes a request row of its line, starts the transfer and returns
// at once; the main task's SDO work steps the running transfers every 10 ms
// and, besides, right after the request and after every received frame of
// the line; the outcome goes back as a CCANopenSdoMessage into the requester's SDO
// response mailbox. Runs in the main task.

#include <cstdint>

#include "canopen/CRTRuntime.h"
#include "canopen/CanopenBuild.h"

struct CCANopenCommandMessage;

// The SDO confirmation.
struct CCANopenSdoMessage {
    std::int16_t command;        // 80, 64 or 65
    std::uint8_t sequence;       // of the request
    std::uint8_t result;         // 0 done, 2 failed, 12 bad channel, 255 time-out, or the first step's value
    std::uint8_t line;
    std::uint8_t channel;        // channel selector of the request
    std::uint8_t reason;         // CRT_SDO_REASON_...
    std::uint8_t receivedSize;
    std::uint32_t abortCode;     // CiA 301 abort code, 0 when none
    std::uint8_t errorNumber;    // SDO error number; the client's after a client failure
};

// Reasons of a failed request.
constexpr std::uint8_t CRT_SDO_REASON_REMOTE_FIRST_STEP = 18;
constexpr std::uint8_t CRT_SDO_REASON_LOCAL_FIRST_STEP = 19;
constexpr std::uint8_t CRT_SDO_REASON_SERVER_ABORT = 16;
constexpr std::uint8_t CRT_SDO_REASON_CLIENT_FAILURE = 17;
constexpr std::uint8_t CRT_SDO_REASON_LINE_STOPPED = 20;

// Row states.
constexpr std::uint32_t CRT_SDO_ROW_FREE = 0;
constexpr std::uint32_t CRT_SDO_ROW_CLIENT = 1;
constexpr std::uint32_t CRT_SDO_ROW_ACCESS = 2;
constexpr std::uint32_t CRT_SDO_ROW_CANCELLED = 3;

// Slots of an SDO response mailbox.
constexpr std::uint16_t CRT_SDO_MESSAGE_SIZE = sizeof(CCANopenSdoMessage);

// Command 80: SDO access by node (the dispatch answers CO_PENDING).
void CRT_SdoRequest(std::uint8_t line, const CCANopenCommandMessage* message);

// Commands 64/65: starts a client upload or download (the dispatch answers 0).
void CRT_SdoClientCommand(std::uint8_t line, const CCANopenCommandMessage* message);

// One step of the line's SDO work: 0 more rows in this round, 1 round complete.
std::uint8_t CRT_SdoWorkStep(std::uint8_t line);

// Frees every client-channel row of the line; the row cursors of all lines go to 0: 0.
std::uint8_t CRT_ResetSdoRows(std::uint8_t line);

// Cancels the line's running client-channel rows (result 2, reason 20).
void CRT_AbortSdoRows(std::uint8_t line);

// Receives one confirmation: the receive result (CRT_MAIL_...); *result the
// confirmation's result byte, CO_PENDING on time-out, 2 when the receive failed.
std::uint8_t CRT_ReceiveSdoConfirmation(CRT_Mailbox* mailbox, CCANopenSdoMessage* buffer, std::int32_t timeoutMs,
                                        std::uint8_t* result);

// Pending requests of the line (rows running or cancelled, not yet freed).
std::uint8_t CRT_GetPendingSdo(std::uint8_t line);
// State of the client-channel row (channel 1) or of the local row (0x80).
std::uint32_t CRT_GetSdoRowState(std::uint8_t line, std::uint8_t channel);
// Forgets every row (tests).
void CRT_ClearSdoRows(void);

#endif
