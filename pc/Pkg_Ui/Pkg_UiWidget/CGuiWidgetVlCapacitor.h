// Capacitor selection of a generator on the variable-length protocol (kind
// e_wt_VlCapacitor): which capacitor is fitted at the four positions C1 to
// C4, each a box of capacitor codes (0 unmounted, 1 to 10 the capacitances
// from 50 nF to 2500 nF, 11 short-circuited; C3 and C4 offer no short
// circuit). One unsigned 32-bit parameter holds the four codes, C1 in the
// low byte.
//
// Every user's choice writes all four positions. A box that cannot show
// the code received for its position (11 in C3 or C4, 12 and above) shows
// no selection and writes back the byte received, never a filler. Nothing
// is written before the device's word is known, nor while the edit state
// is off; a read-only parameter is reported and its boxes show the device's
// word again. A value of another type than uint16 or uint32 is reported
// once and changes no box; a box the user works in keeps its choice. GUI
// thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QStringList>

class CGuiWidgetVlCapacitor : public CGuiAbstractWidget
{
    Q_OBJECT
public:
    explicit CGuiWidgetVlCapacitor(QWidget* parent = nullptr);
    ~CGuiWidgetVlCapacitor() override;

    void initialize(CAppStorageParameter* parameter) override;
    void connectSignalsToSlots();

    // The box of position 0 (C1) to 3 (C4); null outside or before
    // initialize.
    QComboBox* comboBox(int position) const;
    QLabel* label(int position) const;
    const QStringList& choiceTexts() const { return capacitorTexts; }

public slots:
    void slotShowParameterValue(CAppParamVal value) override;
    void slotCreateParameterPackage(int index);

protected:
    // One connection of connectSignalsToSlots; whether it was made.
    virtual bool connectElement(const QObject* sender, const char* signal, const char* method);

private:
    // The boxes as the bytes say; a box the user works in stays.
    void showBytes(quint32 word);

    QList<QLabel*>* capacitorLabels = nullptr;
    QList<QComboBox*>* capacitorComboBoxes = nullptr;
    QStringList capacitorTexts;
    QPointer<QHBoxLayout> mainLayout;
    CAppParamVal packageRecord;
    // The word last received from the device, once there is one.
    quint32 m_receivedWord = 0;
    bool m_wordKnown = false;
    bool m_typeReported = false;
};
