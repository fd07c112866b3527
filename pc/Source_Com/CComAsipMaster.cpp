/*
 * Carries the link-independent core of the ASIP client: the traced exchange, the file-transfer
 * entry points, the access-code calculation, the trace-switch pseudo-parameter and the masking of
 * secrets. A request passes through exchange() to the subclass's transceive(), and the result is
 * traced whether it succeeded or not. Transfers are started by the subclass too, and
 * isFileTransferActive() works out from its status and direction whether the link is busy. Trace
 * and failure counters belong to one master, while the settings path is shared by all of them
 * under a mutex.
 */
#include "Source_Com/CComAsipMaster.h"

#include "Source_Com/CComAsipMasterProtocol.h"
#include "Source_Com/ComParameterIndices.h"
#include "Source_Com/PcConstants.h"
#include "Source_Com/CComVariant.h"

#include "interfaces/AccessCode.h"

#include <QDir>
#include <QFile>

#include <mutex>

namespace {
std::mutex g_settingsMutex;
QString g_settingsFile;

// secretValueMask() hides the values of these indexes in requests and answers alike, so a new
// secret parameter has to be added here.
bool isSecretIndex(int index)
{
    return index == kParamLogOnAccessCode || index == kParamReferenceCode || index == kParamInterfaceAccessCode
        || index == kParamUserPassword;
}
}

CComAsipMaster::CComAsipMaster()
    : QObject(nullptr)
    , m_pProtocol(nullptr)
    , m_userRole(0)
    , m_readFailureCount(0)
    , m_statusFailureCount(0)
    , m_trace()
{
    m_pProtocol = new CComAsipMasterProtocol;
    // Installed before any exchange can run. The function is static, so the trace needs no pointer
    // back to the master.
    m_trace.setMasker(&CComAsipMaster::secretValueMask);
}

CComAsipMaster::~CComAsipMaster() { delete m_pProtocol; }

E_ComErrorCode CComAsipMaster::filterLinkError(E_ComErrorCode code)
{
    // One success clears the counter, so it holds the length of the current run of failures.
    if (comIsSuccess(code)) {
        m_readFailureCount = 0;
        return code;
    }
    // Stops at 255: the 8-bit counter would otherwise wrap to 0 and a long run of failures would
    // look like none.
    if (m_readFailureCount < 0xFF)
        ++m_readFailureCount;
    return code;
}

E_ComErrorCode CComAsipMaster::exchange(const QByteArray& request, QByteArray& response)
{
    const E_ComErrorCode result = transceive(request, response);
    // (success only when an answer arrived)
    if (comIsSuccess(result) && m_pAnswerClock)
        m_pAnswerClock->noteAnswer();
    m_trace.traceTransaction(request, response, QString::number(result));
    return result;
}

// --- file transfer ---------------------------------------------------------

E_ComErrorCode CComAsipMaster::uploadFile(const QString& localPath, const QString& remoteName)
{
    return startFileUpload(localPath, remoteName);
}

E_ComErrorCode CComAsipMaster::downloadFile(const QString& remoteName, const QString& localPath)
{
    // The argument order changes here: remote name first in this method, local path first in the
    // link's. Both are strings, so a mix-up would compile.
    return startFileDownload(localPath, remoteName);
}

E_ComErrorCode CComAsipMaster::updateSoftware(const QString& localPath, const QString& remoteName)
{
    return startFileUpload(localPath, remoteName);
}

E_ComErrorCode CComAsipMaster::getFileTransferStatus(int* progress)
{
    if (!progress)
        return TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER;
    return fileTransferStatus(progress);
}

bool CComAsipMaster::isFileTransferActive()
{
    // Starts at -1 so that a status call that leaves it untouched counts as no transfer.
    int progress = -1;
    getFileTransferStatus(&progress);
    // The cast turns -1 into a huge number, so one comparison tests for 0 to 99. At 100 only the
    // direction can still report a transfer, while its thread is finishing.
    return static_cast<unsigned>(progress) <= 99u || fileTransferDirection() != 0;
}

E_ComErrorCode CComAsipMaster::checkFileTransferIdle()
{
    return isFileTransferActive() ? TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS : TOOL_ERROR_COM_NONE;
}

// --- log-on ----------------------------------------------------------------

int CComAsipMaster::roleToLevel(quint32 role)
{
    // Role numbers do not rise with the level (role 3 is the lowest, level 1), so roles must not
    // be compared by size.
    switch (role) {
    case 3:
        return 1;
    case 0:
        return 2;
    case 1:
        return 3;
    case 2:
        return 4;
    case 4:
        return 5;
    default:
        return 0;
    }
}

bool CComAsipMaster::roleNeedsAccessCode(quint32 role) { return role == 1 || role == 2 || role == 4; }

QString CComAsipMaster::accessCodeSettingsFile()
{
    // The path is copied while the lock is held, so a concurrent change cannot disturb the
    // caller's string.
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    if (!g_settingsFile.isEmpty())
        return g_settingsFile;
    return appDataFolderPath() + QLatin1Char('/') + ACCESS_CODE_FILE_NAME;
}

void CComAsipMaster::setAccessCodeSettingsFile(const QString& path)
{
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_settingsFile = path;
}

// A result of 0 does not show a failure by itself: a role without a code gives 0 with *ok true.
// Only *ok tells the cases apart.
qint32 CComAsipMaster::calculateAccessCode(qint32 challenge, quint32 role, bool* ok) const
{
    if (ok)
        *ok = true;
    if (!roleNeedsAccessCode(role))
        return 0;
    // The constants are read for each log-on and kept nowhere else.
    QFile file(accessCodeSettingsFile());
    AccessCodeSettings settings{};
    if (!file.open(QIODevice::ReadOnly)
        || !accessCodeParseSettings(file.readAll().toStdString(), &settings, nullptr)) {
        if (ok)
            *ok = false;
        return 0;
    }
    // Only the low 16 bits of the challenge count: 0x00012345 enters the calculation as 0x2345,
    // and -1 as 0xFFFF.
    const auto code = accessCodeForLevel(roleToLevel(role), static_cast<std::uint16_t>(challenge & 0xFFFF),
                                         settings.constants);
    return static_cast<qint32>(code);
}

// --- pseudo-parameters -----------------------------------------------------

void CComAsipMaster::writePseudoParameter(const CComParamVal& value)
{
    if (value.getId() == kTraceSwitchIndex)
        m_trace.setEnabledFlag(value.getValue().toBit());
}

CComParamVal CComAsipMaster::readPseudoParameter(const CComParamDef& value)
{
    // Any index other than the trace switch gets this default-constructed value back, without the
    // id or type of the definition.
    CComParamVal result;
    if (value.getId() == kTraceSwitchIndex) {
        result.setId(kTraceSwitchIndex);
        result.setSubId(value.getSubId());
        result.setDataType(value.getDataType());
        result.setValue(CComVariant(m_trace.isTraceEnabled() ? 1 : 0, CComVariant::bit));
    }
    return result;
}

CComParamVal* CComAsipMaster::createPseudoParameterValue(const CComParamDef& definition)
{
    return new CComParamVal(readPseudoParameter(definition));
}

// --- trace masking ---------------------------------------------------------

QBitArray CComAsipMaster::secretValueMask(const QByteArray& bytes, bool isRequest)
{
    // An empty mask means nothing to hide; it gets its size only when the first byte has to be
    // masked.
    QBitArray mask;
    const int headerBytes = isRequest ? 3 : 2;
    if (bytes.size() <= headerBytes)
        return mask;
    // The service is the last header byte: the third byte of a request, the second of an answer.
    const quint8 service = static_cast<quint8>(bytes.at(headerBytes - 1));
    if (service != CComAsipMasterProtocol::e_ServiceRead && service != CComAsipMasterProtocol::e_ServiceWrite
        && service != CComAsipMasterProtocol::e_ServiceReadLowerLimits
        && service != CComAsipMasterProtocol::e_ServiceReadUpperLimits)
        return mask;
    auto byteAt = [&bytes](int i) { return static_cast<quint8>(bytes.at(i)); };
    int pos = headerBytes;
    // Walks the items. Each starts with four bytes: index with the low byte first (34 12 is
    // 0x1234), a byte not needed here, and a flag.
    while (pos + 4 <= bytes.size()) {
        const int index = byteAt(pos) | (byteAt(pos + 1) << 8);
        const quint8 flag = byteAt(pos + 3);
        pos += 4;
        // With a nonzero flag no type or value is expected, so the next item starts right here.
        if (flag != 0x00)
            continue;
        if (pos >= bytes.size())
            break;
        const auto type = static_cast<CComVariant::E_Type>(byteAt(pos));
        ++pos;
        int size = 0;
        // A vector brings its own length: a length byte of 5 gives size 6, so the length byte is
        // masked along with the content.
        if (type == CComVariant::vector)
            size = pos < bytes.size() ? 1 + byteAt(pos) : 0;
        else
            size = CComVariant::typeSize(type);
        const bool unknown = size <= 0 && type != CComVariant::vector;
        // Without a known size the next item cannot be found, so everything up to the end is
        // masked and the walk stops. For known sizes, qMin keeps a truncated value inside the
        // data.
        const int end = unknown ? bytes.size() : qMin(pos + size, bytes.size());
        if (isSecretIndex(index) || unknown) {
            if (mask.isEmpty())
                mask.resize(bytes.size());
            for (int i = pos; i < end; ++i)
                mask.setBit(i);
        }
        if (unknown)
            break;
        pos = end;
    }
    return mask;
}
