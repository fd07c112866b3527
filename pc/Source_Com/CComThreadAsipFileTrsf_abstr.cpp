/*
 * Moves a file between the PC and the device in two stages: a select exchange in the caller's
 * thread, then a block loop in this one. selectRead() and selectWrite() share prepareSelect(),
 * which claims the object by setting progress to 0, and startTransfer(), which lends out the link
 * and starts run(). run() lets readFile() or writeFile() do the work, gives the link back,
 * publishes the end, goes idle and reports, in that order. Progress, status and names pass between
 * the threads under m_stateMutex; handle and size are plain members, written only while no run is
 * under way.
 */
#include "Source_Com/CComThreadAsipFileTrsf_abstr.h"

#include "Source_Com/CComAsipMasterProtocol.h"
#include "Source_Com/CComVariant.h"
#include "Source_Com/ComErrorReport.h"

#include <QFileInfo>
#include <QMetaType>

#include <memory>

namespace {
// A device that ended the transfer itself (result byte 65) leaves progress
// at 100; every other failure at -1.
int failureProgress(E_ComErrorCode code) { return code == TOOL_ERROR_PARAM_VALUE_TRANSFER_FINALIZE_ERROR ? 100 : -1; }

// The end of a transfer that its owner aborted before all of it went: the
// file layer's abort code (20502), as every backend ends such a transfer.
// The owner asked for it and tells the user; it is not reported here.
constexpr E_ComErrorCode kTransferAborted = static_cast<E_ComErrorCode>(20502);

// Callers see these numbers through transferDirection(), so they must not be renumbered.
enum E_Direction { e_Idle = 0, e_Read = 1, e_Write = 2 };
}

CComAsipFileTransferThread_Abstr::CComAsipFileTransferThread_Abstr(QThread* ownerThread)
    : QThread(nullptr)
    , m_ownerThread(ownerThread)
    , m_pCodec(new CComAsipMasterProtocol)
    , m_endedRuns(0)
    , m_progress(-1)
    , m_status(TOOL_ERROR_COM_NONE)
    , m_direction(e_Idle)
    , m_abortRequested(false)
    , m_linkAttached(false)
    , m_remoteName()
    , m_localPath(QStringLiteral("tmpFileTransfer.txt"))
    , m_handle(0)
    , m_fileSize(0)
    , m_busyPauseMs(kBusyPauseMs)
    , m_busyMaxRepeats(kBusyMaxRepeats)
{
    // The end signal can cross threads, and Qt queues an argument only if its type is registered.
    qRegisterMetaType<E_ComErrorCode>("E_ComErrorCode");
}

CComAsipFileTransferThread_Abstr::~CComAsipFileTransferThread_Abstr()
{
    // Set directly, as abortFileTransfer() would drop the request outside progress 0 to 99. The
    // codec is deleted only after the wait, because the block loop parses with it.
    m_abortRequested = true;
    waitForEnd();
    delete m_pCodec;
}

bool CComAsipFileTransferThread_Abstr::waitForEnd(unsigned long timeoutMs)
{
    if (!wait(timeoutMs))
        return false;
    // run() releases this lock as its last act, so taking it here orders the thread's writes
    // before the caller's reads. After a timeout that does not hold, and the thread may still be
    // writing.
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return true;
}

void CComAsipFileTransferThread_Abstr::publish(int progress, E_ComErrorCode status)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_progress = progress;
    m_status = status;
}

int CComAsipFileTransferThread_Abstr::currentProgress() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_progress;
}

E_ComErrorCode CComAsipFileTransferThread_Abstr::fileTransferStatus(int* progressOut)
{
    // One lock covers both values, so a caller cannot get the progress of one publish() with the
    // status of another.
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (progressOut)
        *progressOut = m_progress;
    return m_status;
}

QString CComAsipFileTransferThread_Abstr::getLocalPath() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_localPath;
}

QString CComAsipFileTransferThread_Abstr::getRemoteName() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_remoteName;
}

// Negative values become 0; with 0 repeats the first busy answer already ends the download. The
// thread reads both numbers without a lock, so set them while no transfer runs.
void CComAsipFileTransferThread_Abstr::setBusyRepeat(int pauseMs, int maxRepeats)
{
    m_busyPauseMs = pauseMs < 0 ? 0 : pauseMs;
    m_busyMaxRepeats = maxRepeats < 0 ? 0 : maxRepeats;
}

void CComAsipFileTransferThread_Abstr::abortFileTransfer()
{
    // The cast turns -1 into a huge number, so one comparison accepts 0 to 99 and rejects both -1
    // and 100.
    if (static_cast<unsigned>(currentProgress()) <= 99u)
        m_abortRequested = true;
}

E_ComErrorCode CComAsipFileTransferThread_Abstr::prepareSelect(const QString& remoteName, const QString& localPath)
{
    // A slot connected directly to signalFileTransferEnd runs in this thread. It cannot start the
    // next transfer, since waitForEnd() would wait for the very thread it is called from.
    if (QThread::currentThread() == this)
        return TOOL_ERROR_ETHERNET_FILE_TRANSFER_IN_PROGRESS;
    if (static_cast<unsigned>(currentProgress()) <= 99u)
        return TOOL_ERROR_ETHERNET_FILE_TRANSFER_IN_PROGRESS;
    // The previous transfer has ended (a caller that saw its 100 % may come
    // at once); its thread may still be returning, and sets the direction
    // idle last.
    waitForEnd();
    if (m_direction != e_Idle)
        return TOOL_ERROR_ETHERNET_FILE_TRANSFER_IN_PROGRESS;
    {
        // From here on progress 0 marks the object as taken. A select that fails later has to pass
        // through failSelect(), or the following selects would be turned away as in progress.
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_remoteName = remoteName;
        m_localPath = localPath;
        m_progress = 0;
        m_status = TOOL_ERROR_COM_NONE;
    }
    // An abort left over from an earlier select must not stop this one.
    m_abortRequested = false;
    // 0 stands for no open handle; closeTransfer() sends nothing for it.
    m_handle = 0;
    m_fileSize = 0;
    return TOOL_ERROR_COM_NONE;
}

// Ends a select that did not get as far as startTransfer(). No thread has run, so no end signal
// follows; the caller learns of the failure from the return code and the status.
void CComAsipFileTransferThread_Abstr::failSelect(E_ComErrorCode code)
{
    publish(failureProgress(code), code);
}

E_ComErrorCode CComAsipFileTransferThread_Abstr::selectRead(const QString& remoteName, const QString& localPath)
{
    E_ComErrorCode result = prepareSelect(remoteName, localPath);
    if (!comIsSuccess(result))
        return result;
    // An empty request means that the builder refused the input and left its reason in result.
    const QByteArray request = CComAsipMasterProtocol::buildSelectReadRequest(remoteName, &result);
    if (request.isEmpty()) {
        failSelect(result);
        return result;
    }
    QByteArray answer;
    result = transceive(request, &answer, nullptr);
    quint8 handle = 0;
    int fileSize = 0;
    if (comIsSuccess(result))
        result = m_pCodec->parseSelectReadResponse(answer, &handle, &fileSize);
    if (!comIsSuccess(result)) {
        failSelect(result);
        return result;
    }
    if (fileSize < 0) {
        failSelect(TOOL_ERROR_ETHERNET_WRONG_FILE_SIZE);
        return TOOL_ERROR_ETHERNET_WRONG_FILE_SIZE;
    }
    m_handle = handle;
    m_fileSize = fileSize;
    startTransfer(e_Read);
    return TOOL_ERROR_COM_NONE;
}

// Takes the local path first, the reverse of selectRead(). The file is opened here only to learn
// its size and to fail before the device is asked; writeFile() opens it anew. If it has shrunk by
// then, a short read ends the transfer; if it has grown, the added bytes are not sent, because the
// announced size bounds the loop.
E_ComErrorCode CComAsipFileTransferThread_Abstr::selectWrite(const QString& localPath, const QString& remoteName)
{
    E_ComErrorCode result = prepareSelect(remoteName, localPath);
    if (!comIsSuccess(result))
        return result;
    QFile* file = nullptr;
    result = openLocalFile(&file, localPath, QIODevice::ReadOnly);
    std::unique_ptr<QFile> owned(file);
    if (!comIsSuccess(result)) {
        failSelect(result);
        return result;
    }
    const qint64 size = owned->size();
    owned.reset();
    // The request takes the size as an int, so 2147483647 bytes is the most that can be announced.
    // The check must come before the cast.
    if (size > 0x7FFFFFFF) {
        failSelect(TOOL_ERROR_ETHERNET_FILE_SIZE_NOT_FIT_MESSAGE);
        return TOOL_ERROR_ETHERNET_FILE_SIZE_NOT_FIT_MESSAGE;
    }
    const QByteArray request =
        CComAsipMasterProtocol::buildSelectWriteRequest(remoteName, static_cast<int>(size), &result);
    if (request.isEmpty()) {
        failSelect(result);
        return result;
    }
    QByteArray answer;
    result = transceive(request, &answer, nullptr);
    quint8 handle = 0;
    if (comIsSuccess(result))
        result = m_pCodec->parseSelectWriteResponse(answer, &handle);
    if (!comIsSuccess(result)) {
        failSelect(result);
        return result;
    }
    m_handle = handle;
    m_fileSize = size;
    startTransfer(e_Write);
    return TOOL_ERROR_COM_NONE;
}

// start() has to come last: run() reads the direction at once, needs the link already lent, and
// gives it back only if m_linkAttached is set.
void CComAsipFileTransferThread_Abstr::startTransfer(int direction)
{
    m_direction = direction;
    publish(0, TOOL_ERROR_COM_NONE);
    attachLink();
    m_linkAttached = true;
    start(QThread::InheritPriority);
}

void CComAsipFileTransferThread_Abstr::ensureDetached()
{
    // Both closeTransfer() and run() come here; the exchange lets only the first of them detach.
    if (m_linkAttached.exchange(false))
        detachLink();
}

// readFile() and writeFile() can return without closeTransfer(), for instance when the local file
// does not open, so the link is given back here as well.
void CComAsipFileTransferThread_Abstr::run()
{
    const int direction = m_direction;
    E_ComErrorCode result = TOOL_ERROR_COM_NONE;
    if (direction == e_Read)
        result = readFile();
    else if (direction == e_Write)
        result = writeFile();
    // The link goes back to the owner before the end is published: an owner
    // that sees the end uses the link at once (its next request, a
    // disconnect) and must find it in its own thread, not still being moved.
    ensureDetached();
    if (direction != e_Idle)
        publish(comIsSuccess(result) ? 100 : failureProgress(result), result);
    // Idle is set before the report, so a receiver of the end signal finds direction 0. The lock
    // is taken only after the signal, which lets a directly connected slot call the locking
    // getters.
    m_direction = e_Idle;
    if (direction != e_Idle)
        updateErrStatus(result);
    // The thread's last act: whoever waits for its end with waitForEnd()
    // takes this lock after it.
    std::lock_guard<std::mutex> lock(m_stateMutex);
    ++m_endedRuns;
}

E_ComErrorCode CComAsipFileTransferThread_Abstr::openLocalFile(QFile** fileOut, const QString& path,
                                                               QIODevice::OpenMode mode)
{
    if (!fileOut)
        return TOOL_ERROR_COM_UNINITIALIZED_POINTER;
    *fileOut = nullptr;
    if ((mode & QIODevice::ReadOnly) && !QFileInfo::exists(path))
        return TOOL_ERROR_ETHERNET_FILE_DOES_NOT_EXISTS;
    // *fileOut is set even when open() then fails, so a caller must take ownership before it looks
    // at the code.
    auto* file = new QFile(path);
    *fileOut = file;
    if (!file->open(mode))
        return TOOL_ERROR_ETHERNET_OPEN_FILE_NOT_POSSIBLE;
    return TOOL_ERROR_COM_NONE;
}

int CComAsipFileTransferThread_Abstr::percentDone(qint64 remaining, qint64 total)
{
    if (total <= 0)
        return 0;
    // With 1000 bytes in all and two blocks of 247 done, 506 remain: 100 - 50.6 = 49.4, shown as
    // 49. The cap at 99 keeps 100 for the published end, as 100 would let a new select in.
    const int percent = static_cast<int>(100.0 - static_cast<double>(remaining) / static_cast<double>(total) * 100.0);
    return percent < 0 ? 0 : (percent > 99 ? 99 : percent);
}

// Asks for blocks until the size announced at the select has arrived. The local file is truncated
// before the first request, so its old content is lost even if the download then fails. A size of
// 0 skips the loop, leaves an empty file and goes straight to the close.
E_ComErrorCode CComAsipFileTransferThread_Abstr::readFile()
{
    QFile* rawFile = nullptr;
    E_ComErrorCode result = openLocalFile(&rawFile, getLocalPath(), QIODevice::WriteOnly | QIODevice::Truncate);
    std::unique_ptr<QFile> file(rawFile);
    if (!comIsSuccess(result))
        return result;
    qint64 remaining = m_fileSize;
    int blockKind = CComAsipMasterProtocol::e_FirstBlock;
    int idleRepeats = 0;
    E_ComErrorCode failure = TOOL_ERROR_COM_NONE;
    beginBlockLoop();
    while (remaining > 0 && !m_abortRequested) {
        publish(percentDone(remaining, m_fileSize), TOOL_ERROR_COM_NONE);
        const QByteArray request = CComAsipMasterProtocol::buildBlockReadRequest(blockKind, m_handle);
        QByteArray answer;
        int kind = blockKind;
        result = transceive(request, &answer, &kind);
        if (!comIsSuccess(result)) {
            failure = result;
            break;
        }
        // The link asked for a repeat: the answer is dropped undecoded, remaining stays as it was,
        // and the next request asks for the last block again.
        if (kind == CComAsipMasterProtocol::e_RepeatBlock) {
            blockKind = kind;
            continue;
        }
        quint8 answerHandle = 0;
        int blockFlag = CComAsipMasterProtocol::e_MoreBlocks;
        CComVariant data;
        result = m_pCodec->parseBlockReadResponse(answer, &answerHandle, &blockFlag, &data);
        // blockKind is kept, so the same request goes out again. With the default values 100 busy
        // answers in a row are each followed by 100 ms, about 10 s of pauses, and the 101st ends
        // the download.
        if (result == TOOL_ERROR_PARAM_VALUE_EMPTY_FILE) {
            // The device is busy: ask again after a pause, a bounded number
            // of times.
            if (++idleRepeats > m_busyMaxRepeats) {
                failure = result;
                break;
            }
            msleep(static_cast<unsigned long>(m_busyPauseMs));
            continue;
        }
        if (!comIsSuccess(result)) {
            failure = result;
            break;
        }
        // A block that belongs to another handle must not get into this file.
        if (answerHandle != m_handle) {
            failure = TOOL_ERROR_ETHERNET_DATA_FOR_WRONG_FILE_HANDLE;
            break;
        }
        bool ok = false;
        const CComVector vector = data.toVector(&ok);
        const qint64 count = ok ? vector.length : 0;
        // An empty block with the last flag is let through on purpose: the size check further down
        // ends the transfer, because bytes are still due.
        if (count == 0 && blockFlag != CComAsipMasterProtocol::e_LastBlock) {
            // An empty block brings the transfer no further: bounded like 66.
            if (++idleRepeats > m_busyMaxRepeats) {
                failure = TOOL_ERROR_ETHERNET_WRONG_FILE_SIZE;
                break;
            }
            blockKind = CComAsipMasterProtocol::e_NextBlock;
            continue;
        }
        // Only a block that passed the checks above clears the count, so busy and empty answers in
        // turn share one bound.
        idleRepeats = 0;
        // Never more than the announced size goes into the file.
        const qint64 take = count > remaining ? remaining : count;
        if (take > 0
            && file->write(reinterpret_cast<const char*>(vector.bytes), take) != take) {
            failure = TOOL_ERROR_ETHERNET_WRITE_DATA_RETURNS_ERROR;
            break;
        }
        remaining -= take;
        // With 100 bytes due and a block of 247, the first 100 are written and the surplus then
        // fails the transfer.
        if (count > take) {
            failure = TOOL_ERROR_ETHERNET_WRONG_FILE_SIZE;
            break;
        }
        if (remaining > 0 && blockFlag == CComAsipMasterProtocol::e_LastBlock) {
            failure = TOOL_ERROR_ETHERNET_WRONG_FILE_SIZE;
            break;
        }
        blockKind = CComAsipMasterProtocol::e_NextBlock;
    }
    // QFile buffers its writes, so a full disk may show only here. An earlier failure keeps its
    // own code.
    if (!file->flush() && comIsSuccess(failure))
        failure = TOOL_ERROR_ETHERNET_WRITE_DATA_RETURNS_ERROR;
    file->close();
    // An abort counts only while bytes are due; one that comes after the last byte leaves a
    // complete file and a normal close.
    if (comIsSuccess(failure) && remaining > 0 && m_abortRequested)
        failure = kTransferAborted;
    m_abortRequested = false;
    if (!comIsSuccess(failure)) {
        // The loop's failure is the transfer's result, whatever the close
        // answers: a download cut short never counts as complete.
        if (failureProgress(failure) != 100)
            closeTransfer();
        return failure;
    }
    return closeTransfer();
}

E_ComErrorCode CComAsipFileTransferThread_Abstr::writeFile()
{
    QFile* rawFile = nullptr;
    E_ComErrorCode result = openLocalFile(&rawFile, getLocalPath(), QIODevice::ReadOnly);
    std::unique_ptr<QFile> file(rawFile);
    if (!comIsSuccess(result))
        return result;
    qint64 remaining = m_fileSize;
    int blockKind = CComAsipMasterProtocol::e_FirstBlock;
    E_ComErrorCode failure = TOOL_ERROR_COM_NONE;
    while (remaining > 0 && !m_abortRequested) {
        publish(percentDone(remaining, m_fileSize), TOOL_ERROR_COM_NONE);
        // The block that reaches the announced size carries the last flag,
        // also when it is a full block.
        const qint64 chunk = remaining < kBlockBytes ? remaining : kBlockBytes;
        // For 500 bytes the blocks are 247, 247 and 6, and the third carries the last flag. For
        // 494 it is the second, full block, since 247 remain when it is built.
        const int flag = remaining <= kBlockBytes ? CComAsipMasterProtocol::e_LastBlock
                                                  : CComAsipMasterProtocol::e_MoreBlocks;
        const QByteArray data = file->read(chunk);
        if (data.size() != chunk) {
            failure = TOOL_ERROR_ETHERNET_READ_DATA_RETURNS_ERROR;
            break;
        }
        const QByteArray request =
            CComAsipMasterProtocol::buildBlockWriteRequest(data, blockKind, flag, m_handle, &result);
        if (request.isEmpty()) {
            failure = result;
            break;
        }
        QByteArray answer;
        result = transceive(request, &answer, nullptr);
        quint8 answerHandle = 0;
        if (comIsSuccess(result))
            result = m_pCodec->parseBlockWriteResponse(answer, &answerHandle);
        if (!comIsSuccess(result)) {
            failure = result;
            break;
        }
        if (answerHandle != m_handle) {
            failure = TOOL_ERROR_ETHERNET_DATA_FOR_WRONG_FILE_HANDLE;
            break;
        }
        // Counted only once the device has confirmed the block under the right handle, so progress
        // shows what was accepted, not what was sent.
        remaining -= chunk;
        blockKind = CComAsipMasterProtocol::e_NextBlock;
    }
    file->close();
    // Cut short by the owner: the device's handle is closed (the device
    // keeps no part of it), and the transfer ends as aborted.
    if (comIsSuccess(failure) && remaining > 0 && m_abortRequested)
        failure = kTransferAborted;
    m_abortRequested = false;
    if (!comIsSuccess(failure)) {
        if (failureProgress(failure) != 100)
            closeTransfer();
        return failure;
    }
    return closeTransfer();
}

// After a clean loop the result of this exchange is the result of the whole transfer, so a failed
// close fails it although all data went. The link is given back whatever the answer, so no
// exchange may follow in this run.
E_ComErrorCode CComAsipFileTransferThread_Abstr::closeTransfer()
{
    E_ComErrorCode result = TOOL_ERROR_COM_NONE;
    if (currentProgress() <= 99 && m_handle != 0) {
        const QByteArray request = CComAsipMasterProtocol::buildCloseRequest(m_handle);
        QByteArray answer;
        result = transceive(request, &answer, nullptr);
        if (comIsSuccess(result))
            result = m_pCodec->parseCloseResponse(answer, m_handle);
    }
    ensureDetached();
    return result;
}

void CComAsipFileTransferThread_Abstr::updateErrStatus(E_ComErrorCode result)
{
    // Timeouts and aborts by the owner skip the message handler only; the end signal goes out for
    // them too.
    if (!comIsSuccess(result) && result != TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT && result != kTransferAborted) {
        comReportError(QStringLiteral("Source_Com\\CComThreadAsipFileTrsf_abstr"), QStringLiteral("updateErrStatus"),
                       86, result,
                       QStringLiteral("Transfer file to or from generator failed:\n- local file: %1\n- remote file: %2")
                           .arg(getLocalPath(), getRemoteName()));
    }
    emit signalFileTransferEnd(result);
}
