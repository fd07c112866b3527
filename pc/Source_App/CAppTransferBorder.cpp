#include "Source_App/CAppTransferBorder.h"

#include "Source_Com/CComAsipEthernetBackend.h"
#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/CComAsipSerialBackend.h"
#include "Source_Com/CComAsipSerialMaster.h"
#include "Source_Com/CComEthernetFileTransferThread.h"
#include "Source_Com/CComSerialFileTransferThread.h"
#include "Source_Com/ComExchangeInThread.h"

#include <QPointer>
#include <QTimer>

namespace {

// The transfer thread that borrows the backend's link, or null.
CComAsipFileTransferThread_Abstr* transferThreadOf(CComAbstractBackend* backend)
{
    if (auto* ethernet = dynamic_cast<CComAsipEthernetBackend*>(backend))
        return ethernet->master() ? ethernet->master()->fileTransferThread() : nullptr;
    if (auto* serial = dynamic_cast<CComAsipSerialBackend*>(backend))
        return serial->master() ? serial->master()->fileTransferThread() : nullptr;
    return nullptr;
}

} // namespace

namespace AppTransferBorder {

bool transferBusy(CComAbstractBackend* backend)
{
    if (!backend)
        return false;
    if (backend->isFileTransferActive())
        return true;
    // waitForEnd rather than isRunning: an ended thread is then also seen to
    // have handed everything over (its last act takes the same lock).
    CComAsipFileTransferThread_Abstr* thread = transferThreadOf(backend);
    return thread && !thread->waitForEnd(0);
}

bool abortAndAwait(CComAbstractBackend* backend)
{
    if (!backend)
        return true;
    CComAsipFileTransferThread_Abstr* thread = transferThreadOf(backend);
    if (!thread) {
        // A backend without a transfer thread (the demo) ends its transfer
        // within abortFileTransfer.
        if (backend->isFileTransferActive())
            backend->abortFileTransfer();
        return !backend->isFileTransferActive();
    }
    if (thread->waitForEnd(0))
        return true;
    backend->abortFileTransfer();
    return thread->waitForEnd(kAbortWaitMs);
}

void abortAwaitAndDelete(CComAbstractBackend* backend)
{
    if (!backend)
        return;
    if (comExchangeRunningInThisThread()) {
        // An exchange of this thread waits under this call, maybe on this
        // backend's link: its waits end now, and the backend goes once they
        // have unwound.
        comAbortLinkWaits();
        QTimer::singleShot(kDeleteRetryMs, [later = QPointer<CComAbstractBackend>(backend)] {
            abortAwaitAndDelete(later.data());
        });
        return;
    }
    abortAndAwait(backend);
    delete backend;
}

} // namespace AppTransferBorder
