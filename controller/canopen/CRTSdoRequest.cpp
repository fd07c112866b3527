/*
 * Turns SDO commands into transfers that run in the background, and their outcome into one
 * confirmation message. A request either finishes in its first call and is confirmed at once, or
 * parks its transfer in a row of its line, which CRT_SdoWorkStep polls until the result is no
 * longer CO_PENDING. The rows carry no lock, so the functions that touch them rely on running in
 * one task; CRT_ReceiveSdoConfirmation uses only the mailbox and suits the requester's side. After
 * CRT_AbortSdoRows a line's cancelled rows stay occupied until CRT_ResetSdoRows or
 * CRT_ClearSdoRows frees them.
 */
#include "canopen/CRTSdoRequest.h"

#include <cstring>

#include "canopen/CRTMainTask.h"
#include "canopen/NmtOwnNode.h"
#include "canopen/SdoAbortCodes.h"
#include "canopen/SdoAccess.h"
#include "canopen/SdoClient.h"
#include "canopen/USRHooks.h"

namespace {

constexpr std::uint8_t kBadChannel = 12;
constexpr std::uint8_t kClientTimeout = 255;
constexpr std::uint8_t kClientErrorServerAbort = 7;
constexpr std::uint8_t kClientErrorTimeout = 8;

// What a parked transfer needs to finish after its command message is gone. The mailbox and the
// pointers inside the transfer are borrowed, so the requester must keep them valid until the
// confirmation arrives.
struct Row {
    std::uint32_t state;
    CCANopenSdoMessage confirmation;
    CRT_Mailbox* mailbox;
    CCANopenSdoTransfer transfer;
};

// pending counts the occupied rows, cancelled ones included; cursor is the index in client of the
// row the next work step looks at.
struct Rows {
    Row client[kSdoClientChannels];
    Row local;
    std::uint8_t pending;
    std::uint8_t cursor;
};

Rows g_rows[CRT_LINE_COUNT] = {};

Rows* rowsOf(std::uint8_t line) { return line < CRT_LINE_COUNT ? &g_rows[line] : nullptr; }

// Posts the confirmation: to the mailbox, or a failure to the application.
void confirm(const CCANopenSdoMessage& c, CRT_Mailbox* mailbox)
{
    if (mailbox) {
        CRT_SendMail(mailbox, &c, CRT_SDO_MESSAGE_SIZE);
        return;
    }
    // Without a mailbox a success is dropped silently; only failures reach USR_PostMessage.
    if (c.result == 0)
        return;
    CCANopenCommandMessage padded{};
    padded.command = c.command;
    padded.sequence = c.sequence;
    padded.result = c.result;
    padded.line = c.line;
    std::memcpy(padded.p.raw, &c, sizeof c);
    USR_PostMessage(&padded);
}

CCANopenSdoMessage header(const CCANopenCommandMessage* m, std::uint8_t channel)
{
    CCANopenSdoMessage c{};
    c.command = m->command;
    c.sequence = m->sequence;
    c.line = m->line;
    c.channel = channel;
    return c;
}

// Replaces the abort code and error number with what the client channel last recorded, or with 0
// if the call leaves the two variables alone.
void takeAbortInfo(std::uint8_t line, std::uint8_t channel, CCANopenSdoMessage& c)
{
    std::uint32_t code = 0;
    std::uint8_t number = 0;
    SDO_ClientGetAbortInfo(line, channel, &code, &number);
    c.abortCode = code;
    c.errorNumber = number;
}

}  // namespace

void CRT_SdoRequest(std::uint8_t line, const CCANopenCommandMessage* message)
{
    Rows* r = rowsOf(line);
    if (!r || !message)
        return;
    const CCANopenSdoTransfer& block = message->p.sdo.transfer;
    CRT_Mailbox* mailbox = message->p.sdo.sdoResponse;
    CCANopenSdoMessage c = header(message, block.channel);
    if (block.channel != 1 && block.channel != kSdoOwnDictionary) {
        c.result = kBadChannel;
        c.reason = CRT_SDO_REASON_REMOTE_FIRST_STEP;
        confirm(c, mailbox);
        return;
    }
    // The low seven bits of node decide: with own node id 5, both 0x05 and 0x85 go to the local
    // row even on channel 1.
    const bool local = block.channel == kSdoOwnDictionary || (block.node & 0x7F) == NMT_GetNodeId(line);
    Row& row = local ? r->local : r->client[0];
    const std::uint8_t reason = local ? CRT_SDO_REASON_LOCAL_FIRST_STEP : CRT_SDO_REASON_REMOTE_FIRST_STEP;
    if (row.state != CRT_SDO_ROW_FREE) {
        c.result = CRT_REJECTED;
        c.reason = CRT_SDO_REASON_REMOTE_FIRST_STEP;
        confirm(c, mailbox);
        return;
    }
    row.mailbox = mailbox;
    row.confirmation = c;
    // The row keeps its own copy because CO_PENDING makes the work step call SDO_ProcessRequest
    // again with the same transfer, after the message may have gone.
    row.transfer = block;
    const std::uint8_t v = SDO_ProcessRequest(line, &row.transfer);
    if (v == CO_PENDING) {
        row.state = CRT_SDO_ROW_ACCESS;
        ++r->pending;
        return;
    }
    // An immediate outcome leaves the row state at free and pending untouched, so the next request
    // can use the row straight away.
    if (v == 0) {
        row.confirmation.result = 0;
        row.confirmation.receivedSize = block.sizeOut ? *block.sizeOut : 0;
    } else {
        row.confirmation.result = v;
        row.confirmation.reason = reason;
        row.confirmation.errorNumber = v;
        row.confirmation.abortCode = SDO_GetAbortCode(v);
    }
    confirm(row.confirmation, mailbox);
}

void CRT_SdoClientCommand(std::uint8_t line, const CCANopenCommandMessage* message)
{
    Rows* r = rowsOf(line);
    if (!r || !message)
        return;
    const auto& p = message->p.client;
    CCANopenSdoMessage c = header(message, p.channel);
    const std::uint8_t v =
        message->command == CRT_CMD_SDO_UPLOAD
            ? SDO_ClientStartUpload(line, p.channel, p.index, p.subIndex, p.size, p.dataType, p.data, p.blockFlag)
            : SDO_ClientStartDownload(line, p.channel, p.index, p.subIndex, p.size, p.dataType, p.data, p.blockFlag);
    // The start call's own error wins over kBadChannel. The range check also protects the index
    // channel - 1 below.
    if (v != 0 || p.channel < 1 || p.channel > kSdoClientChannels) {
        c.result = v != 0 ? v : kBadChannel;
        c.reason = CRT_SDO_REASON_REMOTE_FIRST_STEP;
        confirm(c, p.sdoResponse);
        return;
    }
    Row& row = r->client[p.channel - 1];
    row.mailbox = p.sdoResponse;
    row.confirmation = c;
    row.state = CRT_SDO_ROW_CLIENT;
    ++r->pending;
}

std::uint8_t CRT_SdoWorkStep(std::uint8_t line)
{
    Rows* r = rowsOf(line);
    if (!r)
        return 1;
    if (r->cursor >= kSdoClientChannels)
        r->cursor = 0;
    Row& row = r->client[r->cursor];
    const std::uint8_t channel = static_cast<std::uint8_t>(r->cursor + 1);
    auto advance = [&] {
        r->cursor = static_cast<std::uint8_t>(r->cursor + 1 >= kSdoClientChannels ? 0 : r->cursor + 1);
    };
    // An idle or cancelled row costs one call and returns 1 only when the cursor wraps to 0. A
    // running row ends the round at once, so a round polls at most one transfer and the cursor
    // gives the next channel its turn.
    if (row.state != CRT_SDO_ROW_CLIENT && row.state != CRT_SDO_ROW_ACCESS) {
        advance();
        return r->cursor == 0 ? 1 : 0;
    }
    std::uint8_t size = 0;
    const std::uint8_t v = row.state == CRT_SDO_ROW_ACCESS ? SDO_ProcessRequest(line, &row.transfer)
                                                            : SDO_ClientPoll(line, channel, &size);
    if (v != CO_PENDING) {
        // The guard keeps the unsigned count from wrapping from 0 to 255.
        if (r->pending > 0)
            --r->pending;
        CCANopenSdoMessage& c = row.confirmation;
        if (v == 0) {
            c.result = 0;
            // receivedSize depends on the row state, so it must be read before the state is set to
            // free below.
            c.receivedSize = row.state == CRT_SDO_ROW_ACCESS && row.transfer.sizeOut ? *row.transfer.sizeOut : 0;
        } else if (v == kClientTimeout) {
            c.result = kClientTimeout;
            c.reason = CRT_SDO_REASON_CLIENT_FAILURE;
            takeAbortInfo(line, channel, c);
        } else {
            // Failures other than 255 collapse to CRT_REJECTED, and the error number tells them
            // apart: 7 gives the server-abort reason, 8 leaves reason at 0, the rest count as
            // client failure.
            c.result = CRT_REJECTED;
            takeAbortInfo(line, channel, c);
            if (c.errorNumber == kClientErrorServerAbort)
                c.reason = CRT_SDO_REASON_SERVER_ABORT;
            else if (c.errorNumber != kClientErrorTimeout)
                c.reason = CRT_SDO_REASON_CLIENT_FAILURE;
        }
        row.state = CRT_SDO_ROW_FREE;
        confirm(c, row.mailbox);
    }
    advance();
    return 1;
}

std::uint8_t CRT_ResetSdoRows(std::uint8_t line)
{
    Rows* r = rowsOf(line);
    if (!r)
        return 0;
    // Frees rows without confirming them, so a requester still waiting hears nothing unless
    // CRT_AbortSdoRows ran first. The local row is left as it is.
    for (Row& row : r->client) {
        if (row.state != CRT_SDO_ROW_FREE) {
            row.state = CRT_SDO_ROW_FREE;
            if (r->pending > 0)
                --r->pending;
        }
    }
    for (Rows& any : g_rows)
        any.cursor = 0;
    return 0;
}

void CRT_AbortSdoRows(std::uint8_t line)
{
    Rows* r = rowsOf(line);
    if (!r)
        return;
    for (Rows& any : g_rows)
        any.cursor = 0;
    for (Row& row : r->client) {
        if (row.state != CRT_SDO_ROW_CLIENT && row.state != CRT_SDO_ROW_ACCESS)
            continue;
        row.confirmation.result = CRT_REJECTED;
        row.confirmation.reason = CRT_SDO_REASON_LINE_STOPPED;
        // The cancelled state stops further polling and a second confirmation, yet still counts in
        // pending and makes CRT_SdoRequest refuse the row.
        row.state = CRT_SDO_ROW_CANCELLED;
        confirm(row.confirmation, row.mailbox);
    }
}

std::uint8_t CRT_ReceiveSdoConfirmation(CRT_Mailbox* mailbox, CCANopenSdoMessage* buffer, std::int32_t timeoutMs,
                                        std::uint8_t* result)
{
    const std::uint8_t received = CRT_ReceiveMail(mailbox, buffer, timeoutMs, CRT_SDO_MESSAGE_SIZE);
    // The buffer is read only after a successful receive, since a time-out or failure gives no
    // message to take a result from.
    if (result)
        *result = received == CRT_MAIL_RECEIVED ? buffer->result
                  : received == CRT_MAIL_TIMEOUT ? CO_PENDING
                                                 : CRT_REJECTED;
    return received;
}

std::uint8_t CRT_GetPendingSdo(std::uint8_t line)
{
    Rows* r = rowsOf(line);
    return r ? r->pending : 0;
}

std::uint32_t CRT_GetSdoRowState(std::uint8_t line, std::uint8_t channel)
{
    Rows* r = rowsOf(line);
    if (!r)
        return CRT_SDO_ROW_FREE;
    if (channel == kSdoOwnDictionary)
        return r->local.state;
    // An unknown line or channel also reads as free, so a free answer does not prove that the
    // channel exists.
    return channel >= 1 && channel <= kSdoClientChannels ? r->client[channel - 1].state : CRT_SDO_ROW_FREE;
}

void CRT_ClearSdoRows(void)
{
    for (Rows& r : g_rows)
        r = Rows{};
}
