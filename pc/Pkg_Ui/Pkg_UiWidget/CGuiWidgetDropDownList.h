// Drop-down list (kind e_wt_DropDownList): the user chooses the value of an
// enumeration parameter from a combo box (CGuiCustomComboBox), and the
// chosen entry's value is written to the device. Entries come from the
// parameter's value texts in the order of the definition (an entry without
// text shows "value N"); row i holds the i-th value. A value from the
// device selects its first entry without writing; a value outside the list
// leaves no entry selected; while the value is not valid the box shows
// "#####" (a separate item after the entries, so the rows keep their
// values). The mouse wheel changes the entry only while the box has the
// focus; otherwise it scrolls the tab. A choice is written only while the
// edit state is on and the parameter is writable (else 20736 is reported
// and the entry last shown comes back). GUI thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"
#include "Source_Gui/CGuiCustomComboBox.h"

#include <QPointer>

class C_UiLabelElidedPreFormatted_Gui;

class CGuiWidgetDropDownList : public CGuiAbstractWidget
{
    Q_OBJECT
public:
    explicit CGuiWidgetDropDownList(QWidget* parent = nullptr);
    ~CGuiWidgetDropDownList() override;

    // Wheel events over the combo box (see above).
    bool eventFilter(QObject* object, QEvent* event) override;
    // Description (text slot 0) and the combo box with its entries.
    void initialize(CAppStorageParameter* parameter) override;
    // The base's refill, then the marker and the texts of entries without
    // one.
    void updateTextSlots() override;

    CGuiCustomComboBox* comboBox() const { return m_pInputComboBox; }

public slots:
    void slotShowParameterValue(CAppParamVal value) override;
    // The current entry changed: its value becomes the parameter's value
    // and is written (see above).
    void slotCreateParameterPackage(int index);

protected:
    void connectSignalsToSlots();

private:
    // The row of the last valid value (-1: none), with signals blocked; the
    // marker while the value is not valid.
    void showCurrentValue();

    QPointer<C_UiLabelElidedPreFormatted_Gui> m_pLabelDescr;
    QPointer<CGuiCustomComboBox> m_pInputComboBox;
    // A valid value arrived since the last invalid one.
    bool m_valueShown = false;
};
