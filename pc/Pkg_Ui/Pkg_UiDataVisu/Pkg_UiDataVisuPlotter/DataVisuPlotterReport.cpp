#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/DataVisuPlotterReport.h"

#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CException.h"

void dataVisuPlotterReport(const QString& file, const QString& function, qint64 line, int code, const QString& text)
{
    CMessageHandler::getInstance()->handleException(CException(file, function, line, code, text), nullptr, "", 3,
                                                    true);
}
