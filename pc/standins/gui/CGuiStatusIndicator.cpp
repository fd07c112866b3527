/*
 * Builds a parameter value from the stored definition when registration is asked for, emits it,
 * and keeps whatever value comes back through the slot. initialize has to come first.
 */
#include "standins/gui/CGuiStatusIndicator.h"

#include "Source_App/CAppStorageParameter.h"
#include "Source_Com/CComParamDef.h"
#include "Source_Com/CComParamVal.h"

CGuiStatusIndicator::CGuiStatusIndicator(QWidget* parent) : QWidget(parent)
{
    setProperty("OnTab", QVariant(false));
}

CGuiStatusIndicator::~CGuiStatusIndicator() = default;

// Only the pointer is kept, so the parameter must outlive its use here or be cleared with null.
void CGuiStatusIndicator::initialize(CAppStorageParameter* parameter) { m_pParameter = parameter; }

void CGuiStatusIndicator::registerDeviceStatusParameter()
{
    if (!m_pParameter)
        return;
    const CComParamDef definition(m_pParameter->getId(), m_pParameter->getSubId(), m_pParameter->getDataType(),
                                  m_pParameter->getDescription());
    emit signalRegisterDeviceStatusParameter(CAppParamVal(CComParamVal(definition)));
}

void CGuiStatusIndicator::slotShowParameterValue(CAppParamVal value) { m_lastValue = value; }
