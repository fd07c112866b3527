// CAppProgressInformation: one progress report of a running software
// update: the process type (a device update state 0..13 or a step 51..57 of
// the PC's update run), its translated text, the value and its range, and
// the number of the component being updated. A value record, registered as
// the meta type "CAppProgressInformation". Texts come from the text
// handler: GUI thread only for setProcessType.
#pragma once

#include <QMetaType>
#include <QString>

class CAppProgressInformation
{
public:
    // Process types with a text (others keep the text they find).
    enum E_ProcessType : int {
        e_pt_Waiting = 0,
        e_pt_WaitFirmware = 2,
        e_pt_Extract = 4,
        e_pt_SafeMode = 5,
        e_pt_UpdateStarted = 6,
        e_pt_UpdateFinished = 7,
        e_pt_WaitUserCommand = 9,
        e_pt_UpdateMpc = 11,
        e_pt_UpdateDsp = 12,
        e_pt_UpdateCpld = 13,
        e_pt_StartSwUpdate = 51,
        e_pt_CheckSwUpdate = 52,
        e_pt_UpdateGeneratorSw = 53,
        e_pt_SwUpdateError = 54,
        e_pt_SwUpdateSuccessful = 55,
        e_pt_SwUpdateDisconnected = 57
    };

    static constexpr int kDefaultMaximum = 100;

    // Type 0, empty text, value 0, range 0..100, component 0.
    CAppProgressInformation();
    CAppProgressInformation(const CAppProgressInformation& other) = default;
    CAppProgressInformation& operator=(const CAppProgressInformation& other) = default;
    virtual ~CAppProgressInformation();

    // Registers the meta type once; the id.
    static int registerMetaType();

    // The text key of a process type; empty for a type without text.
    static QString textKey(int processType);

    // Stores the type and sets the text to the translation of its key;
    // types 11..13 append " [n]" with the component number when it is not
    // 0. A type without key keeps the previous text.
    void setProcessType(int processType);
    int getProcessType() const { return m_processType; }
    QString getText() const { return m_text; }

    // Keeps the low 32 bits of `value`.
    void setValue(qint64 value);
    qint64 getValue() const { return m_value; }
    void setMinimum(int value) { m_minimum = value; }
    qint64 getMinimum() const { return m_minimum; }
    void setMaximum(int value) { m_maximum = value; }
    qint64 getMaximum() const { return m_maximum; }

    // The device's component number (0..255) shown by types 11..13; set
    // before setProcessType.
    void setComponentNumber(int value) { m_componentNumber = value; }
    int getComponentNumber() const { return m_componentNumber; }

private:
    qint32 m_processType;
    QString m_text;
    qint32 m_value;
    qint32 m_minimum;
    qint32 m_maximum;
    qint32 m_componentNumber;
};

Q_DECLARE_METATYPE(CAppProgressInformation)
