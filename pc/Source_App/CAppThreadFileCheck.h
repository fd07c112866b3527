// CAppThreadFileCheck: runs the unpacking of one update archive
// (CAppUnpack) in a worker thread, so that the GUI thread stays responsive
// while it waits. One object per archive check: setFileInformation, start,
// wait for the end (finished), then read the outcome.
//
// A failure of the unpacking never leaves run(): its CException is kept,
// and the GUI thread asks for it (hasFailed, getFailure) once the thread
// has finished, and reports it there (reportFailure), where the texts of
// the report may be looked up.
#pragma once

#include "Source_App/CException.h"

#include <QThread>

#include <memory>
#include <mutex>

class CAppFileInformation;
class CAppUnpack;

class CAppThreadFileCheck : public QThread
{
public:
    // A thread without parent and without unpacker.
    CAppThreadFileCheck();
    // Waits for the thread's end when it still runs.
    ~CAppThreadFileCheck() override;

    // Creates the unpacker from a copy of `fileInformation`; before start.
    void setFileInformation(const CAppFileInformation& fileInformation);
    // The unpacker (null before setFileInformation); to set its wait and
    // clock before start.
    CAppUnpack* getUnpacker() const { return m_pUnpacker.get(); }
    // Asks the running unpack to stop; any thread.
    void cancel();

    // After the thread has finished: whether the unpacking failed, and how
    // (the code is 0 when it did not). Without unpacker the failure is
    // 20712 (TOOL_ERROR_GUI_FILE_INFO_NOT_AVAILABLE); anything else than a
    // CException that ends the unpacking gives 20752
    // (TOOL_ERROR_GUI_UNHANDLED_EXCEPTION).
    bool hasFailed() const;
    int getErrorCode() const;
    CException getFailure() const;
    // GUI thread: hands a kept failure to the message handler (shown);
    // nothing when the unpacking succeeded.
    void reportFailure() const;

protected:
    void run() override;

private:
    void keep(const CException& failure);

    std::unique_ptr<CAppUnpack> m_pUnpacker;
    mutable std::mutex m_mutex; // guards m_pFailure
    std::unique_ptr<CException> m_pFailure;
};
