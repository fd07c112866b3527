// The widget factory: one parameter widget per widget entry of a tab.
//
// createWidget picks the class of the entry's kind, creates it under the
// given parent (none by default; a tab hands the page the widget will stay
// on, so that the widget takes its style once), applies the entry's column span (none for the "not given" span
// 127; a widget that then reports more than 3 units gets 3), hands a
// headline a copy of the entry's text slot and calls initialize once with
// the entry's parameter (which may be null). The caller owns the result.
//
// Null for a null entry, the kind e_wt_Error and a kind outside 0 to 34.
// The kind e_wt_None (an unknown keyword) gives the red error cell; so does
// a known kind whose widget class this program does not have yet.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidgetCreator.h"

class CAppStorageParameter;
class CAppStorageTextSlot;
class CAppStorageWidget;
class CGuiAbstractWidget;
class QWidget;

class CGuiWidgetCreator : public CGuiAbstractWidgetCreator
{
    Q_OBJECT
public:
    CGuiWidgetCreator();
    explicit CGuiWidgetCreator(QObject* parent);
    ~CGuiWidgetCreator() override;

    static CGuiAbstractWidget* createWidget(CAppStorageWidget* storageWidget, QWidget* parent = nullptr);
    // The same from the entry's parts: its kind value, column span, text
    // slot and parameter.
    static CGuiAbstractWidget* createWidget(int type, int colSpan, CAppStorageTextSlot* textSlot,
                                            CAppStorageParameter* parameter, QWidget* parent = nullptr);
};
