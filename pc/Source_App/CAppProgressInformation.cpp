/*
 * Holds one progress report and turns its process type into display text. setProcessType looks the
 * type up in a fixed table through textKey, fetches the translation and, for the three component
 * types, appends the component number stored beforehand. That number has to be set first, since
 * setting it later does not touch the text.
 */
#include "Source_App/CAppProgressInformation.h"

#include "Source_Gui/CGuiTextHandler.h"

namespace {
struct ProcessTypeText {
    int type;
    const char* key;
};

// Searched from the top by textKey. A type with no row, such as 8 or 56, yields an empty key,
// which setProcessType takes as "leave the text alone".
const ProcessTypeText kProcessTypeTexts[] = {
    {CAppProgressInformation::e_pt_Waiting, "TOOL_PROCESS_TYPE_WAITING"},
    {CAppProgressInformation::e_pt_WaitFirmware, "TOOL_PROCESS_TYPE_WAIT_FIRMWARE"},
    {CAppProgressInformation::e_pt_Extract, "TOOL_PROCESS_TYPE_EXTRACT"},
    {CAppProgressInformation::e_pt_SafeMode, "TOOL_PROCESS_TYPE_SAFE_MODE"},
    {CAppProgressInformation::e_pt_UpdateStarted, "TOOL_PROCESS_TYPE_UPDATE_STARTED"},
    {CAppProgressInformation::e_pt_UpdateFinished, "TOOL_PROCESS_TYPE_UPDATE_FINISHED"},
    {CAppProgressInformation::e_pt_WaitUserCommand, "TOOL_PROCESS_TYPE_WAIT_USER_COMMAND"},
    {CAppProgressInformation::e_pt_UpdateMpc, "TOOL_PROCESS_TYPE_UPDATE_MPC"},
    {CAppProgressInformation::e_pt_UpdateDsp, "TOOL_PROCESS_TYPE_UPDATE_DSP"},
    {CAppProgressInformation::e_pt_UpdateCpld, "TOOL_PROCESS_TYPE_UPDATE_CPLD"},
    {CAppProgressInformation::e_pt_StartSwUpdate, "TOOL_PROCESS_TYPE_START_SW_UPDATE"},
    {CAppProgressInformation::e_pt_CheckSwUpdate, "TOOL_PROCESS_TYPE_CHECK_SW_UPDATE"},
    {CAppProgressInformation::e_pt_UpdateGeneratorSw, "TOOL_PROCESS_TYPE_UPDATE_GENERATOR_SW"},
    {CAppProgressInformation::e_pt_SwUpdateError, "TOOL_PROCESS_TYPE_SW_UPDATE_ERROR"},
    {CAppProgressInformation::e_pt_SwUpdateSuccessful, "TOOL_PROCESS_TYPE_SW_UPDATE_SUCCESSFUL"},
    {CAppProgressInformation::e_pt_SwUpdateDisconnected, "TOOL_PROCESS_TYPE_SW_UPDATE_DISCONNECTED"},
};

bool showsComponent(int type)
{
    return type == CAppProgressInformation::e_pt_UpdateMpc || type == CAppProgressInformation::e_pt_UpdateDsp ||
           type == CAppProgressInformation::e_pt_UpdateCpld;
}
}

CAppProgressInformation::CAppProgressInformation()
    : m_processType(e_pt_Waiting), m_text(QLatin1String("")), m_value(0), m_minimum(0), m_maximum(kDefaultMaximum),
      m_componentNumber(0)
{
}

CAppProgressInformation::~CAppProgressInformation() = default;

int CAppProgressInformation::registerMetaType()
{
    // The local static registers at the first call; later calls return the same id. Qt needs the
    // registration before it can queue a signal argument of this type to another thread.
    static const int id = qRegisterMetaType<CAppProgressInformation>("CAppProgressInformation");
    return id;
}

QString CAppProgressInformation::textKey(int processType)
{
    for (const ProcessTypeText& row : kProcessTypeTexts) {
        if (row.type == processType)
            return QLatin1String(row.key);
    }
    return QString();
}

void CAppProgressInformation::setProcessType(int processType)
{
    m_processType = processType;
    const QString key = textKey(processType);
    if (key.isEmpty())
        return;
    // The text is replaced whole, so suffixes do not pile up over repeated calls. With component
    // 3, type 11 gives the translation followed by " [3]"; with component 0 it gives the
    // translation alone.
    m_text = CGuiTextHandler::getInstance()->getText(key);
    if (showsComponent(processType) && m_componentNumber != 0)
        m_text += QStringLiteral(" [%1]").arg(m_componentNumber);
}

void CAppProgressInformation::setValue(qint64 value)
{
    // The value wraps and is not clamped: 4294967297 is stored as 1, and 2147483648 as
    // -2147483648.
    m_value = static_cast<qint32>(static_cast<quint32>(static_cast<quint64>(value) & 0xFFFFFFFFu));
}
