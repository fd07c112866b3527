/*
 * Gives a backend without file transfer, short wait or answer limit of its own neutral defaults,
 * and builds the single-limit read on the two list reads a subclass supplies.
 */
#include "Source_Com/CComAbstractBackend.h"

namespace {
const int kMetaType =
    qRegisterMetaType<CComAbstractBackend::E_ComConnectionState>("CComAbstractBackend::E_ComConnectionState");
}

CComAbstractBackend::CComAbstractBackend() : QObject(nullptr), m_userRole(0) {}

CComAbstractBackend::~CComAbstractBackend() = default;

void CComAbstractBackend::abortFileTransfer() {}

bool CComAbstractBackend::isFileTransferActive() { return false; }

void CComAbstractBackend::setShortWait(int /*milliseconds*/) {}

int CComAbstractBackend::noAnswerLimitMs() { return 0; }

void CComAbstractBackend::slotSetVisuData(CAppStorageSwVersion* /*data*/) {}

QString CComAbstractBackend::toHexText(int value)
{
    // Four is a minimum width, not a limit: 255 gives 0x00ff, 70000 gives 0x11170.
    return QStringLiteral("0x%1").arg(qint64(value), 4, 16, QLatin1Char('0'));
}

E_ComErrorCode CComAbstractBackend::readParameterLimit(const CComParamDef& definition, CComParamVal* value,
                                                       bool lower)
{
    CComParamDefList definitions;
    definitions.append(definition);
    CComParamValList values;
    const E_ComErrorCode result =
        lower ? readLowerLimits(definitions, &values) : readUpperLimits(definitions, &values);
    // An empty answer leaves *value alone although the result still reports success; a null value
    // does not prevent the read.
    if (comIsSuccess(result) && value && !values.isEmpty())
        *value = values.first();
    return result;
}
