// The border between the GUI thread and a backend's file-transfer thread.
//
// A transfer publishes its last progress (100, or -1 after a failure)
// before its thread has handed the link (socket or serial link) back to the
// GUI thread. Until the thread has ended, the GUI thread must neither use
// the link for other exchanges nor disconnect or delete it. These helpers
// see the thread itself for the service-protocol backends (TCP and serial),
// whose links a transfer borrows; for any other backend they rely on the
// backend's own isFileTransferActive and abortFileTransfer.
//
// GUI thread only. No link mutex is held while they wait.
#pragma once

class CComAbstractBackend;

namespace AppTransferBorder {

// Longest wait for a transfer thread to end after an abort, in ms: three
// attempts of write and answer wait per exchange, with room to spare.
constexpr unsigned long kAbortWaitMs = 30000;

// True while the backend reports a running transfer or its transfer thread
// has not yet ended; false for a null backend.
bool transferBusy(CComAbstractBackend* backend);

// Aborts a running transfer and waits until its thread has ended (at most
// kAbortWaitMs). True when no transfer thread runs afterwards (also for a
// null backend). A backend without a transfer thread is asked to abort
// while it reports a transfer; true when it then reports none.
bool abortAndAwait(CComAbstractBackend* backend);

// abortAndAwait, then deletes the backend (null: nothing). Called while an
// exchange waits in this thread (from its events), it aborts the thread's
// link waits and deletes the backend only after the waiting frames have
// unwound (tried again every kDeleteRetryMs; the backend deleted by someone
// else meanwhile is left alone): never under a waiting call.
void abortAwaitAndDelete(CComAbstractBackend* backend);
constexpr int kDeleteRetryMs = 10;

} // namespace AppTransferBorder
