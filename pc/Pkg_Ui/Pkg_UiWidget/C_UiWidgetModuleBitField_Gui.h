// Bit field (kinds e_wt_ValueViewBitfield, e_wt_BinarySwitches and
// e_wt_CheckBoxField): the bits of one integer parameter as one or two rows
// of small elements, each with its text beside it. The LED view shows the
// picture of each bit's colour and state and never writes; the radio
// switches and the check boxes set and clear single bits, and each click
// writes the whole word, composed from the last word known.
//
// The slots of the parameter give the bits: each slot's bit names its
// position (1 is bit 0, 32 is bit 31) and colour, its text slot the text.
// At most twelve slots are shown. A slot whose bit is missing or outside 1
// to 32 keeps its text but gets no element, and the build reports it once
// (20751). Nothing is written before the first valid value has been shown,
// nor for a parameter that is not writable (20736); a refused click shows
// the known word again. Showing a word never writes. GUI thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"

#include <QList>
#include <QMap>
#include <QPointer>

class QFrame;
class QHBoxLayout;
class QVBoxLayout;

namespace Ui {
class C_UiWidgetModuleBitField_Gui_ui;
}

class C_UiWidgetModuleBitField_Gui : public CGuiAbstractWidget
{
    Q_OBJECT
public:
    // The kind is the mode; width units 127 (not given) until the first
    // build chooses them.
    C_UiWidgetModuleBitField_Gui(QWidget* parent, int type);
    ~C_UiWidgetModuleBitField_Gui() override;

    // The base's, then the rows, then the word 0 shown.
    void initialize(CAppStorageParameter* parameter) override;
    // Builds the rows (it replaces the base's text refill).
    void updateTextSlots() override;
    // Stores the units as given (127 stands for "not given").
    void setWidthUnits(int units) override;
    // The same as the base's setWriteEnabled.
    void setWriteEnabledPlain(bool enable) { CGuiAbstractWidget::setWriteEnabled(enable); }

    // Shows a word in the elements, their signals blocked; the last word
    // stays as it is.
    void showBitValues(quint32 word);

    // What tests and benchmarks look at.
    const QList<QWidget*>& bitElements() const { return m_bitElements; }
    const QList<QWidget*>& textLabels() const { return m_textLabels; }
    quint32 lastValue() const { return static_cast<quint32>(m_lastValue); }
    QHBoxLayout* topRow() const { return m_pBitFieldHLayoutTop; }
    QHBoxLayout* bottomRow() const { return m_pBitFieldHLayoutBottom; }
    // LED pictures set into the LEDs of every LED view since the program
    // started.
    static quint64 ledPictureLoadCount();

public slots:
    // The base's first; a valid word that differs from the last one is shown
    // and becomes the last one.
    void slotShowParameterValue(CAppParamVal value) override;
    // Composes the word from the elements and writes it (see above).
    void slotCreateParameterPackage();

protected:
    void connectSignalsToSlots();

private:
    // The bit number of slot j, or -1 for a slot without usable bit.
    int bitNumberOf(int slotIndex) const;
    // Puts the last known word (0 before the first) back into the elements.
    void restoreShownWord();

    Ui::C_UiWidgetModuleBitField_Gui_ui* ui;
    QMap<int, int> m_bitOffsets;
    QPointer<QVBoxLayout> m_pBitFieldVLayout;
    QPointer<QHBoxLayout> m_pBitFieldHLayoutTop;
    QPointer<QHBoxLayout> m_pBitFieldHLayoutBottom;
    QList<QWidget*> m_bitElements;
    QList<QWidget*> m_textLabels;
    qint32 m_lastValue = -1;
    // A valid value has been shown: only then may a click compose a word.
    bool m_valueKnown = false;
};
