/*
 * Both exports check their list, then hand writeCsv the column names and a callback that streams
 * the rows. writeCsv opens the target, writes three device lines and the column line, runs the
 * callback and closes the file. Failures on the way leave as a CException, so a normal return
 * means the rows were written out.
 */
#include "standins/csv/CAppDataToCsvAdapter.h"

#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <functional>

namespace {

const QString kSource = QStringLiteral("Source_App\\CAppDataToCsvAdapter");
const QChar kSeparator = QLatin1Char(';');

// `function` names the public caller in the exception, and `lines` runs once, after the column
// line; its field order has to match `columns`.
void writeCsv(const CAppDataToCsvInfo& info, const char* function, const QStringList& columns,
              const std::function<void(QTextStream&)>& lines)
{
    const QString path = info.getTarget().absoluteFilePath();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw CException(kSource, function, __LINE__, TOOL_ERROR_FILE_OPEN_ERROR, path);
    {
        QTextStream out(&file);
        const CComDeviceInfo& device = info.getDeviceInfo();
        out << "Device type" << kSeparator << device.devType << '\n';
        out << "Integration level" << kSeparator << device.il << '\n';
        out << "Software version" << kSeparator << device.swVersionText << '\n';
        out << columns.join(kSeparator) << '\n';
        lines(out);
        // The stream is flushed and destroyed before the file closes, so no text is left in its
        // buffer.
        out.flush();
    }
    file.close();
    // Checked after close, because closing writes out what QFile still buffers and that last write
    // can fail too.
    if (file.error() != QFileDevice::NoError)
        throw CException(kSource, function, __LINE__, TOOL_ERROR_FILE_OPEN_ERROR, path);
}

} // namespace

void CAppDataToCsvAdapter::writeMessageList(const CAppDataToCsvInfo& info, const CComMessageList* messages)
{
    // Tested before writeCsv, which truncates on opening: a null list leaves an existing target
    // file untouched.
    if (!messages)
        throw CException(kSource, "writeMessageList", __LINE__, TOOL_ERROR_GUI_UNEXPECTED_VALUE, QString());
    writeCsv(info, "writeMessageList",
             {"Time stamp", "Type", "Group", "Id", "Module", "Additional information"}, [&](QTextStream& out) {
                 for (int i = 0; i < messages->count(); ++i) {
                     const CComMessage m = messages->getMessage(static_cast<unsigned>(i));
                     // The cast makes the stream print the group as a number.
                     out << m.getTimeStampText() << kSeparator << m.getMessageType() << kSeparator
                         << int(m.getCodeGroup()) << kSeparator << m.getMessageId() << kSeparator << m.getModuleId()
                         << kSeparator << m.getAdditionalInfo() << '\n';
                 }
             });
}

void CAppDataToCsvAdapter::writeEventList(const CAppDataToCsvInfo& info, const CComEventList* events)
{
    if (!events)
        throw CException(kSource, "writeEventList", __LINE__, TOOL_ERROR_GUI_UNEXPECTED_VALUE, QString());
    // An empty list is no error; the file then ends after the column line.
    writeCsv(info, "writeEventList", {"Time stamp", "Event", "Module", "Function"}, [&](QTextStream& out) {
        for (int i = 0; i < events->count(); ++i) {
            const CComEvent e = events->getEvent(i);
            out << e.getTimeStampText() << kSeparator << e.getEventId() << kSeparator << e.getModuleId()
                << kSeparator << e.getFunctionId() << '\n';
        }
    });
}
