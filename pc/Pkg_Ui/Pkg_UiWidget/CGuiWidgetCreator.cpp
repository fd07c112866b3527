/*
 * Turns the kind number of a tab entry into a ready parameter widget. A constant table links each
 * supported kind to a maker function and a mode, and makeWidget searches it, falling back to an
 * error cell. Both forms of createWidget end in the one that takes the separate parts. It rejects
 * unfit numbers, makes the widget, settles its width, gives a headline its text and calls
 * initialize last, so that all of this is in place when the widget builds itself.
 */
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetCreator.h"

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetBarGraph.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetButtonFileTransfer.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetButtonParamDump.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetDoubleParameterInputField.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetDoubleParameterOutputField.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetEmpty.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetEmptyLine.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetEnumOutput.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetError.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetHeadline.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetOutputField.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetPushButton.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetSingleBitButton.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetTimeSyncButton.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetToggleButton.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetTextInput.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetTextOutput.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleInputField_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleStaticText_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleBitField_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetDropDownList.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetVlCapacitor.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetVlTimerOutput.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleTimerCalvex.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetRcpTranslator.h"
#include "Source_App/CAppStorageVisuDef.h"

namespace {
using namespace AppWidgetType;

// One row per widget class: the kinds it serves and how it is made. The
// mode is the argument of classes that serve several kinds.
struct FactoryRow {
    E_WidgetType_t type;
    // A plain function pointer, so instances of the two templates below can stand in a constant
    // table.
    CGuiAbstractWidget* (*make)(QWidget* parent, int mode);
    // Handed to make unchanged; makePlain ignores it, so the 0 in its rows has no effect.
    int mode;
};

// For classes whose constructor takes only the parent. The unnamed int is there to give the
// function the signature that FactoryRow::make expects.
template <class Widget>
CGuiAbstractWidget* makePlain(QWidget* parent, int)
{
    return new Widget(parent);
}

// For classes that serve several kinds. What the mode means is up to the class: many rows pass the
// kind itself, while the file transfer and translator pairs pass 0 or 1.
template <class Widget>
CGuiAbstractWidget* makeWithMode(QWidget* parent, int mode)
{
    return new Widget(parent, mode);
}

// The lookup compares the type, so the order of the rows does not matter, but a second row for the
// same kind would never be reached. For example, e_wt_WriteFileButton leads to new
// CGuiWidgetButtonFileTransfer(parent, 1). A new widget class needs its row here, or its kind
// shows as an error cell.
const FactoryRow kRows[] = {
    {e_wt_None, &makePlain<CGuiWidgetError>, 0},
    {e_wt_EmptyWidget, &makePlain<CGuiWidgetEmpty>, 0},
    {e_wt_EmptyLine, &makePlain<CGuiWidgetEmptyLine>, 0},
    {e_wt_HeaderWidget, &makePlain<CGuiWidgetHeadline>, 0},
    {e_wt_StaticText, &makePlain<C_UiWidgetModuleStaticText_Gui>, 0},
    {e_wt_Bargraph, &makePlain<CGuiWidgetBarGraph>, 0},
    {e_wt_EnumOutput, &makePlain<CGuiWidgetEnumOutput>, 0},
    {e_wt_TextOutput, &makeWithMode<CGuiWidgetTextOutput>, e_wt_TextOutput},
    {e_wt_TextOutputShort, &makeWithMode<CGuiWidgetTextOutput>, e_wt_TextOutputShort},
    {e_wt_ValueOutput, &makePlain<CGuiWidgetOutputField>, 0},
    {e_wt_InputField, &makePlain<C_UiWidgetModuleInputField_Gui>, 0},
    {e_wt_PushButton, &makePlain<CGuiWidgetPushButton>, 0},
    {e_wt_SingleBitButton, &makePlain<CGuiWidgetSingleBitButton>, 0},
    {e_wt_TimeSyncButton, &makePlain<CGuiWidgetTimeSyncButton>, 0},
    {e_wt_ToggleButton, &makePlain<CGuiWidgetToggleButton>, 0},
    {e_wt_TextInput, &makeWithMode<CGuiWidgetTextInput>, e_wt_TextInput},
    {e_wt_EthernetInput, &makeWithMode<CGuiWidgetTextInput>, e_wt_EthernetInput},
    {e_wt_DoubleParameterOutputField, &makePlain<CGuiWidgetDoubleParameterOutputField>, 0},
    {e_wt_DoubleParameterInputField, &makePlain<CGuiWidgetDoubleParameterInputField>, 0},
    {e_wt_ValueViewBitfield, &makeWithMode<C_UiWidgetModuleBitField_Gui>, e_wt_ValueViewBitfield},
    {e_wt_BinarySwitches, &makeWithMode<C_UiWidgetModuleBitField_Gui>, e_wt_BinarySwitches},
    {e_wt_CheckBoxField, &makeWithMode<C_UiWidgetModuleBitField_Gui>, e_wt_CheckBoxField},
    {e_wt_DropDownList, &makePlain<CGuiWidgetDropDownList>, 0},
    {e_wt_VlTimerOutput, &makePlain<CGuiWidgetVlTimerOutput>, 0},
    {e_wt_5ByteTimer, &makeWithMode<C_UiWidgetModuleTimerCalvex>, e_wt_5ByteTimer},
    {e_wt_VlCapacitor, &makePlain<CGuiWidgetVlCapacitor>, 0},
    {e_wt_VlTimer, &makeWithMode<C_UiWidgetModuleTimerCalvex>, e_wt_VlTimer},
    {e_wt_rcpToCsvTranslator, &makeWithMode<C_UiWidgetRcpTranslator>, 0},
    {e_wt_csvToRcpTranslator, &makeWithMode<C_UiWidgetRcpTranslator>, 1},
    {e_wt_ReadFileButton, &makeWithMode<CGuiWidgetButtonFileTransfer>, 0},
    {e_wt_WriteFileButton, &makeWithMode<CGuiWidgetButtonFileTransfer>, 1},
    {e_wt_ReadCurTabParamButton, &makeWithMode<CGuiWidgetButtonParamDump>, e_wt_ReadCurTabParamButton},
    {e_wt_ReadAllParamButton, &makeWithMode<CGuiWidgetButtonParamDump>, e_wt_ReadAllParamButton},
    {e_wt_WriteParamButton, &makeWithMode<CGuiWidgetButtonParamDump>, e_wt_WriteParamButton},
};

// Never returns null, which is why createWidget uses the result without a check.
CGuiAbstractWidget* makeWidget(E_WidgetType_t type, QWidget* parent)
{
    for (const FactoryRow& row : kRows) {
        if (row.type == type)
            return row.make(parent, row.mode);
    }
    // A kind whose class is not in this program yet shows as an error cell.
    return new CGuiWidgetError(parent);
}
}

CGuiWidgetCreator::CGuiWidgetCreator() = default;

CGuiWidgetCreator::CGuiWidgetCreator(QObject* parent)
    : CGuiAbstractWidgetCreator(parent)
{
}

CGuiWidgetCreator::~CGuiWidgetCreator() = default;

// Unpacks the entry for the other form; the null check has to come first because each argument is
// read from the entry.
CGuiAbstractWidget* CGuiWidgetCreator::createWidget(CAppStorageWidget* storageWidget, QWidget* parent)
{
    if (!storageWidget)
        return nullptr;
    return createWidget(storageWidget->getType(), storageWidget->getPrefColSpan(), storageWidget->getTextSlot(),
                        storageWidget->getParameter(), parent);
}

CGuiAbstractWidget* CGuiWidgetCreator::createWidget(int typeValue, int colSpan, CAppStorageTextSlot* textSlot,
                                                    CAppStorageParameter* parameter, QWidget* parent)
{
    // The test works on the plain int, before the cast, so a number outside the range never
    // becomes an enum value. e_wt_None passes and gets its error cell from the table.
    if (typeValue < e_wt_MinNoWidget || typeValue > e_wt_MaxInputWidget || typeValue == e_wt_Error)
        return nullptr;
    const auto type = static_cast<E_WidgetType_t>(typeValue);

    CGuiAbstractWidget* widget = makeWidget(type, parent);
    // The marker for "not given" must not reach the widget as a width: 127 would be cut to 3 below
    // and stretch the widget, instead of leaving it the width its class chose.
    if (colSpan != WIDGET_COL_SPAN_NOT_GIVEN)
        widget->setWidthUnits(colSpan);
    // Asks the widget and not colSpan, so a width set by the class itself is limited too. A span
    // of 5 ends as 3, a span of 2 stays.
    if (widget->getWidthUnits() > WIDGET_COL_SPAN_MAX)
        widget->setWidthUnits(WIDGET_COL_SPAN_MAX);
    // Other kinds do not get the slot here; for them the argument has no effect.
    if (type == e_wt_HeaderWidget)
        widget->setTextSlot(textSlot);
    widget->initialize(parameter);
    return widget;
}
