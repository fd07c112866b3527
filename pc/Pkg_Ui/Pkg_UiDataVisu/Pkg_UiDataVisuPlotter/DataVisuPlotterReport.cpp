/*
 * Passes failures of the plotter classes to the message handler as exceptions, and moves a form's
 * layout up to the parent widget, using the same report when that is impossible.
 */
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/DataVisuPlotterReport.h"

#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include <QLayout>
#include <QWidget>

void dataVisuPlotterReport(const QString& file, const QString& function, qint64 line, int code, const QString& text)
{
    CMessageHandler::getInstance()->handleException(CException(file, function, line, code, text), nullptr, "", 3,
                                                    true);
}

void dataVisuHandOverLayout(QWidget* self, QObject* parent, QLayout* layout, const QString& file, qint64 line)
{
    QWidget* host = self->parentWidget();
    // Setting a layout that already sits on another widget moves it, and its widgets are
    // reparented to the host.
    if (host && !host->layout()) {
        host->setLayout(layout);
        return;
    }
    // Having no parent at all is a normal case and is not reported.
    if (!parent)
        return;
    // The part after the last backslash, the class name, serves as the function name because
    // constructors call this.
    const QString function = file.section(QLatin1Char('\\'), -1);
    dataVisuPlotterReport(file, function, line, TOOL_ERROR_GUI_UNEXPECTED_VALUE,
                          host ? QStringLiteral("parent widget already has a layout; the form stays on its widget")
                               : QStringLiteral("parent is not a widget; the form stays on its widget"));
}
