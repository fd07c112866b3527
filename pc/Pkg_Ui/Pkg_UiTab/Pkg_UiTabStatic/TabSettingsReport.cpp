/*
 * Hands failures of the configuration tabs to the message handler as a CException that carries the
 * caller's source, function, line and code. reportSettingsFailure filters out success and passes
 * the rest to reportTabFailure.
 */
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/TabSettingsReport.h"

#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"

void reportTabFailure(const QString& source, const QString& function, int line, int code)
{
    CMessageHandler::getInstance()->handleException(CException(source, function, line, code, QString()), nullptr, "",
                                                    3, true);
}

void reportSettingsFailure(const QString& source, const QString& function, int line, int result)
{
    if (result != TOOL_ERROR_SETTINGS_NONE)
        reportTabFailure(source, function, line, result);
}
