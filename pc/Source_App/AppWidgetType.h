// E_WidgetType_t: the kinds of widget a description's tab may hold, each
// selected in the description by a lower-case keyword (CAppStorageWidget).
// The kinds are grouped by range markers, each Min marker declared just
// before the first kind of its group and each Max marker just after the
// last. The enumeration is registered with the namespace's meta-object, so a
// value's name is found at run time; a value shared by a marker and a kind
// reads as the marker, the first name declared with it (0 reads
// "e_wt_MinNoWidget"). The parameter widgets' base class takes this enum over
// with a type alias.
#pragma once

#include <QObject>

namespace AppWidgetType {
Q_NAMESPACE

enum E_WidgetType_t {
    // no widget
    e_wt_MinNoWidget = 0,
    e_wt_None = 0, // unknown keywords give this kind
    e_wt_Error = 1, // never set from a description
    e_wt_MaxNoWidget = 1,
    // static widgets and buttons
    e_wt_MinStaticWidget = 2,
    e_wt_EmptyWidget = 2,
    e_wt_EmptyLine = 3,
    e_wt_HeaderWidget = 4,
    e_wt_rcpToCsvTranslator = 5,
    e_wt_csvToRcpTranslator = 6,
    e_wt_ReadCurTabParamButton = 7, // keyword "savecurrenttabparambutton"
    e_wt_ReadAllParamButton = 8,    // keyword "saveallparambutton"
    e_wt_WriteParamButton = 9,      // keyword "loadparambutton"
    e_wt_StaticText = 10,
    e_wt_MaxStaticWidget = 10,
    // output widgets
    e_wt_MinOutputWidget = 11,
    e_wt_DoubleParameterOutputField = 11,
    e_wt_Bargraph = 12,
    e_wt_EnumOutput = 13,
    e_wt_ReadFileButton = 14,
    e_wt_TextOutput = 15,
    e_wt_TextOutputShort = 16,
    e_wt_ValueOutput = 17,
    e_wt_ValueViewBitfield = 18,
    e_wt_VlTimerOutput = 19,
    e_wt_MaxOutputWidget = 19,
    // input widgets
    e_wt_MinInputWidget = 20,
    e_wt_5ByteTimer = 20,
    e_wt_BinarySwitches = 21,
    e_wt_CheckBoxField = 22,
    e_wt_DoubleParameterInputField = 23,
    e_wt_DropDownList = 24,
    e_wt_EthernetInput = 25,
    e_wt_InputField = 26,
    e_wt_PushButton = 27,
    e_wt_SingleBitButton = 28,
    e_wt_TextInput = 29,
    e_wt_TimeSyncButton = 30,
    e_wt_ToggleButton = 31,
    e_wt_VlCapacitor = 32,
    e_wt_VlTimer = 33,
    e_wt_WriteFileButton = 34,
    e_wt_MaxInputWidget = 34
};
Q_ENUM_NS(E_WidgetType_t)

// true for the input kinds (e_wt_MinInputWidget to e_wt_MaxInputWidget).
inline bool isInputWidget(E_WidgetType_t type) { return type >= e_wt_MinInputWidget && type <= e_wt_MaxInputWidget; }
} // namespace AppWidgetType

using AppWidgetType::E_WidgetType_t;
