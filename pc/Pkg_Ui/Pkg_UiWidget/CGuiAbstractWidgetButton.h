// CGuiAbstractWidgetButton: the base of the parameter widgets whose element
// is a push button: a description label (text slot 0) on the left and the
// button (text slot 1) on the right in one row. It keeps the command value
// that the definition attaches to the parameter (the value entry at
// position 0, cut to an integer toward zero; 0 without one) and greys the
// button out while the widget is not write-enabled or its value is not
// valid ("#####" on the button then).
//
// The concrete buttons decide what a click sends: each connects its button
// in connectSignalsToSlots and builds its package in
// slotCreateParameterPackage. A package goes out only while the edit state
// is on and the parameter is writable (else 20736 is reported); it carries
// the parameter's id, sub-id and data type, the value, the widget index
// and both limits sint32 0. GUI thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiLabelElidedPreFormatted_Gui.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>

class CGuiAbstractWidgetButton : public CGuiAbstractWidget
{
    Q_OBJECT
public:
    explicit CGuiAbstractWidgetButton(QWidget* parent = nullptr);
    // Deletes the button, the extra label, the layout and the description
    // label, in this order.
    ~CGuiAbstractWidgetButton() override;

    // The base's initialize, the command value, the row (label, button),
    // connectSignalsToSlots, the elements (0 label, 1 button) and their
    // texts.
    void initialize(CAppStorageParameter* parameter) override;
    // The base's texts; the button's accessible name follows the
    // description.
    void updateTextSlots() override;
    // Each concrete button connects its elements here.
    virtual void connectSignalsToSlots() = 0;

    int getCommandValue() const { return commandValue; }
    QPushButton* getPushButton() const { return pushButton; }
    QWidget* getExtraLabel() const { return extraLabel; }
    C_UiLabelElidedPreFormatted_Gui* getDescriptionLabel() const { return descriptionLabel; }

public slots:
    // A plain button shows no value.
    void slotShowParameterValue(CAppParamVal value) override;
    // Enabled exactly while write-enabled and valid; valid restores the
    // texts, not valid shows "#####" on the button.
    void slotSetValueValid(bool valid) override;
    // Nothing in the base.
    virtual void slotCreateParameterPackage();

protected:
    // true while the edit state is on and the parameter is writable; a
    // parameter that is not writable is reported (20736 with `source`).
    bool mayWrite(const QString& source, int line) const;
    // Emits the package of a valid `value` (an invalid one is dropped).
    void emitPackage(const CComVariant& value);
    // `number` as a signed 32-bit value converted to the parameter's data
    // type; a number the type cannot hold is reported (9473 with `source`)
    // and gives an invalid value.
    CComVariant integerForParameter(int number, const QString& source, int line) const;
    // A definition's number cut to an integer toward zero (NaN 0, beyond
    // the int range its nearest bound).
    static int truncatedNumber(double number);
    // Reports a failed connection (20707) of `source`.
    void reportConnectionFailure(const QString& source, int line) const;
    // The text of the description: the label's, or the parameter's
    // description when the label shows none.
    QString accessibleDescription(const QWidget* label) const;

    QPointer<QPushButton> pushButton;
    QPointer<QWidget> extraLabel;
    QPointer<C_UiLabelElidedPreFormatted_Gui> descriptionLabel;
    int commandValue = 0;
    QPointer<QHBoxLayout> buttonLayout;
};
