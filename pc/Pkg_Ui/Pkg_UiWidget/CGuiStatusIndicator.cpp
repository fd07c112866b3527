/*
 * Adds to the bit field view one step that sends its parameter's definition out as a signal.
 */
#include "Pkg_Ui/Pkg_UiWidget/CGuiStatusIndicator.h"

#include "Source_Com/CComParamDef.h"
#include "Source_Com/CComParamVal.h"

#include <QVariant>

CGuiStatusIndicator::CGuiStatusIndicator(QWidget* parent)
    : C_UiWidgetModuleBitField_Gui(parent, AppWidgetType::e_wt_ValueViewBitfield)
{
    setProperty("OnTab", QVariant(false));
}

CGuiStatusIndicator::~CGuiStatusIndicator() = default;

void CGuiStatusIndicator::registerDeviceStatusParameter()
{
    const CAppStorageParameter* parameter = getAppStorageParameter();
    if (!parameter)
        return;
    // The package is built from these four fields alone, so it identifies the parameter but does
    // not pass on a current value.
    const CComParamDef definition(parameter->getId(), parameter->getSubId(), parameter->getDataType(),
                                  parameter->getDescription());
    emit signalRegisterDeviceStatusParameter(CAppParamVal(CComParamVal(definition)));
}
