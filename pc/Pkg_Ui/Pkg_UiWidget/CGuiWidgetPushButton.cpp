/*
 * Turns a click into one write: connectSignalsToSlots ties the button to the slot, and the slot
 * converts the fixed commandValue and emits it.
 */
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetPushButton.h"

#include <QPushButton>

namespace {
const QString kPushButtonSource = QStringLiteral("Source_Gui\\CGuiWidgetPushButton");
}

CGuiWidgetPushButton::CGuiWidgetPushButton(QWidget* parent)
    : CGuiAbstractWidgetButton(parent)
{
    setWidgetType(AppWidgetType::e_wt_PushButton);
}

CGuiWidgetPushButton::~CGuiWidgetPushButton() = default;

void CGuiWidgetPushButton::connectSignalsToSlots()
{
    if (!connect(pushButton, &QPushButton::clicked, this, &CGuiWidgetPushButton::slotCreateParameterPackage))
        reportConnectionFailure(kPushButtonSource, __LINE__);
}

void CGuiWidgetPushButton::slotCreateParameterPackage()
{
    // The check comes first, so a refused click neither converts nor emits anything.
    if (mayWrite(kPushButtonSource, __LINE__))
        emitPackage(integerForParameter(commandValue, kPushButtonSource, __LINE__));
}
