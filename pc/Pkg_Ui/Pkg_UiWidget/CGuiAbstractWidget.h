// CGuiAbstractWidget: the base of every parameter widget of a dynamic tab.
//
// A widget stands for one widget entry of the visualisation definition and,
// in most kinds, for one device parameter, of which it keeps its own copy.
// The base holds what every kind shares: the widget kind, the parameter
// copy and the value record last shown (paramVal), the write-enable and
// value-valid states and how they enable the widget, the grid size in
// column units (1 to 3) and rows of 50 pixels, the range-state label along
// the bottom edge, and the debug display of the parameter's definition
// (shown only while the developer switch "--ShowDebug_GuiWidgetInfo" is on).
// Kinds derive from it, build their elements in their initialize (calling
// the base's first, and updateTextSlots last) and show values in their
// slotShowParameterValue after the base's.
//
// Lifetime: the widget factory creates a widget without parent; the tab
// re-parents it. The parameter copy and the text slot belong to the widget
// and go with it (or earlier, when the application is about to quit).
// Everything runs on the GUI thread.
#pragma once

#include "Source_App/AppWidgetType.h"
#include "Source_App/CAppParamVal.h"
#include "Source_App/CAppStorageParameter.h"
#include "Source_Gui/CGuiLabelSig.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTime>

class QHBoxLayout;

class CGuiAbstractWidget : public QFrame
{
    Q_OBJECT
public:
    using E_WidgetType_t = AppWidgetType::E_WidgetType_t;

    // Height 50, minimum width 240, no focus; the hidden debug label.
    explicit CGuiAbstractWidget(QWidget* parent = nullptr);
    // Frees the parameter copy and the text slot.
    ~CGuiAbstractWidget() override;

    // --- overridable operations, in this order for every kind ------------
    virtual void setWidgetType(E_WidgetType_t type) { m_widgetType = type; }
    // Stores the flag only.
    virtual void setEditState(bool state) { m_editState = state; }
    virtual bool getEditState() const { return m_editState; }
    // Write enable = the parameter copy's writable flag and `enable` (false
    // without a copy); the edit state follows; the widget is enabled while
    // write enable and validity both hold. With the developer switch on,
    // every child follows as well, except the debug display, which stays
    // enabled.
    virtual void setWriteEnabled(bool enable);
    virtual bool isWriteEnabled() const { return m_writeEnabled; }
    virtual void setWidgetIndex(int index) { m_widgetIndex = index; }
    virtual int getWidgetIndex() const { return m_widgetIndex; }
    virtual bool isValueValid() const { return m_valueValid; }
    virtual int getWidthUnits() const { return m_widthUnits; }
    // A value other than the stored one is stored, a value above 3 as 1.
    virtual void setWidthUnits(int units);
    virtual int getHeightUnits() const { return m_heightUnits; }
    // A value other than the stored one is stored and fixes the height at
    // units x 50 pixels.
    virtual void setHeightUnits(int units);
    // Hides the range-state label when there is one.
    virtual void hideRangeState();
    // Creates the range-state label when needed, sets the text (an empty
    // text keeps the previous one), raises and shows it.
    virtual void setRangeStateText(const QString& text);
    // 0 hides the label; 1, 2, 3 show the texts of "TOOL_LABEL_EXCEED_MIN",
    // "TOOL_LABEL_EXCEED_MAX", "TOOL_LABEL_INCOMPATIBLE_TYPE", each key with
    // "_LIM" appended when `limit` is true.
    virtual void showRangeState(const CComVariant::E_TypeRangeExceeded& state, bool limit);
    // The widget keeps a copy of the entry's text slot (null clears it); the
    // description keeps its own.
    virtual void setTextSlot(CAppStorageTextSlot* textSlot);
    // Keeps a copy of the parameter (null keeps none), sets paramVal's
    // definition, a zero value of the parameter's type and the writable
    // flag; then refreshes the debug display.
    virtual void initialize(CAppStorageParameter* parameter);
    // Nothing in the base.
    virtual void retranslate() {}
    // The translated texts of the parameter's slots, value texts and text
    // slots into the elements (combo boxes are emptied before refilling).
    virtual void updateTextSlots();
    virtual CAppStorageParameter* getAppStorageParameter() const { return m_pAppStorageParameter; }
    virtual CAppStorageTextSlot* getTextSlot() const { return m_pTextSlot; }
    virtual CAppParamVal& getParamVal() { return m_paramVal; }
    // The parameter copy's data type; none without a copy.
    virtual CComVariant::E_Type getParamDataType() const;

    E_WidgetType_t getWidgetType() const { return m_widgetType; }
    // false for a non-input kind or without a parameter copy; for an input
    // kind the copy's writable flag.
    bool isWritable() const;
    // Refreshes the debug display from the parameter copy.
    void updateDebugInfo();
    // The element that shows the caption (text slot 0), or null.
    QWidget* captionWidget() const { return m_elements.value(0); }
    // The element the accessibility layer finds by the caption: the value
    // element, or the text field of a spin box; null for none.
    virtual QWidget* accessibleValueField() const;
    // Marks what the widget shows as current (the default) or not (the
    // device has not answered since it was shown): not current, the widget
    // is greyed (a grey colour effect over it), and its value labels
    // (CGuiValueLabel::setNotCurrentNote) and its value field (accessible
    // description) carry `note`. Current again, both go.
    void setValueCurrent(bool current, const QString& note = QString());
    bool isValueCurrent() const { return m_valueCurrent; }
    // Greys `widget` (a grey colourise effect) or takes the grey away: how
    // the window marks what is not current.
    static void setGreyed(QWidget* widget, bool greyed);

    // The process-wide developer switch "--ShowDebug_GuiWidgetInfo"
    // (Source_App/CAppDebugSwitches.h), which the developer tab loads and
    // toggles; setDebugInfoShown sets it for the program's run (widgets
    // follow at their next refresh); reloadDebugInfoShown sets it from
    // state.ini.
    static bool isDebugInfoShown();
    static void setDebugInfoShown(bool shown);
    static void reloadDebugInfoShown();

    // Counters for tests and benchmarks: initialize calls of the base, and
    // refills of debug combo boxes, since the program started.
    static quint64 initializeCount();
    static quint64 debugComboRefillCount();

signals:
    // A kind hands a changed value on; the base never emits it.
    void signalSendParameterValue(CAppParamVal value);
    void signalGetDependency(CAppParamVal value);

public slots:
    // Takes the value into paramVal (converted to the parameter's type) when
    // its error code reports success; a failed code is kept in paramVal, the
    // earlier value stays, and the widget turns invalid (disabled; a click
    // reports the error).
    virtual void slotShowParameterValue(CAppParamVal value);
    // The outcome of the widget's read: one the device did not answer (a
    // time-out, comIsNoAnswer) keeps the value shown and marks it not
    // current, naming the time of the first such read in a row; any other
    // outcome ends that mark and goes to slotShowParameterValue.
    void slotShowReadOutcome(CAppParamVal value);
    // The parameter copy's minimum (maximum) becomes the value as a double;
    // nothing without a copy. Then the debug display is refreshed.
    virtual void slotSetParamLowerLimit(CAppParamVal value);
    virtual void slotSetParamUpperLimit(CAppParamVal value);
    // Stores validity; enabled exactly while valid and write-enabled.
    virtual void slotSetValueValid(bool valid);
    // Nothing in the base.
    virtual void slotInitRcpParameters(QList<CAppStorageParameter*> parameters);
    // 0 hides the range state, any other state shows it with the limit flag.
    virtual void slotValueStateChanged(CComVariant::E_TypeRangeExceeded state);
    // Frees the parameter copy and the text slot; the application's
    // aboutToQuit calls it for every live widget.
    void slotCleanUp();
    // The debug label was clicked: the debug combo box replaces it and opens.
    void slotExtendDbgInfo();

protected:
    // Stretch of the value element: elementStretch[0] x width units.
    virtual void applyValueStretch();
    virtual void createRangeStateLabel();
    // The copy; a definition without writable flag gets one now: true for
    // an input kind, false for every other.
    virtual void setAppStorageParameter(CAppStorageParameter* parameter);
    // No focus, "LabelRole" and "BkgndRole" "output", then setupValueWidget.
    virtual void setupOutputValueWidget(QWidget* widget, int stretch);
    // Height 25, horizontal policy Ignored with `stretch`, vertical Fixed; a
    // QLabel is right-aligned, selectable and named "m_pLabelValue".
    virtual void setupValueWidget(QWidget* widget, int stretch);
    // A new layout without parent: spacing 3, margins 3, "m_pHorizontalLayout".
    virtual QHBoxLayout* createHorizontalLayout();
    // The hidden debug label at (2, 0), 240 x 14, clickable, with its style.
    void createDebugLabel();

    // A press reaches mousePressEvent also while the widget is disabled
    // (exactly once per press).
    bool event(QEvent* event) override;
    // An invalid value is reported (code and one-line dump of paramVal).
    void mousePressEvent(QMouseEvent* event) override;
    // While the value is invalid: orange under the mouse, light blue after.
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // Refreshes the debug display.
    void showEvent(QShowEvent* event) override;

    // Stores the width units as they are (kinds with rules of their own).
    void storeWidthUnits(int units) { m_widthUnits = units; }

    QLabel* rangeStateLabel() const { return m_pRangeStateLabel; }
    // The debug label (hidden; made on the first call).
    CGuiLabelSig* debugLabel() const;
    QComboBox* debugComboBox() const { return m_pDebugComboBox; }
    QWidget* valueWidget() const { return m_pValueWidget; }

    // Text elements and combo boxes by text-slot position; kinds fill it.
    QMap<int, QWidget*> m_elements;
    // Horizontal stretch of the value element and of the first and second
    // text element.
    int m_elementStretch[3] = {10, 5, 3};
    // Ends of a scale (the bar graph).
    double m_upperLimit = 0.0;
    double m_lowerLimit = 0.0;

private:
    // The live widgets in order of construction, for the application's
    // end: one connection to aboutToQuit serves them all (a page holds
    // thousands, and a connection each costs their construction and
    // destruction).
    void enterLiveList();
    void leaveLiveList();
    static void cleanUpLiveWidgets();
    CGuiAbstractWidget* m_pPreviousLive = nullptr;
    CGuiAbstractWidget* m_pNextLive = nullptr;

    E_WidgetType_t m_widgetType = AppWidgetType::e_wt_None;
    bool m_editState = true;
    bool m_writeEnabled = true;
    int m_widgetIndex = -1;
    int m_widthUnits = 1;
    int m_heightUnits = 1;
    CAppStorageParameter* m_pAppStorageParameter = nullptr;
    uint m_debugInfoHash = 0;
    CAppStorageTextSlot* m_pTextSlot = nullptr;
    CAppParamVal m_paramVal;
    QPointer<CGuiLabelSig> m_pDebugLabel;
    QPointer<QComboBox> m_pDebugComboBox;
    QPointer<QLabel> m_pRangeStateLabel;
    QWidget* m_pValueWidget = nullptr;
    bool m_valueValid = true;
    bool m_valueCurrent = true;
    // The first read in a row that the device did not answer; null: none.
    QTime m_readUnansweredSince;
};
