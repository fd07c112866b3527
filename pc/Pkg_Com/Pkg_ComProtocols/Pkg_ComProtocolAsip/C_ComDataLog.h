// C_ComDataLog: one recorded data log: channels (one per parameter, each a
// series of samples), one series of time stamps shared by all channels
// (nanoseconds since 1970 UTC), and the header words of the recording.
// Filled by the data-log file parser of the ASIP master or block by block
// by the trending view (appendReceivedValues).
//
// Time bases for relative times: 98000 = the stored base, 99000 = the
// display unit chosen from the span (getDisplayTimeUnit); any other value
// is the divisor itself.
#pragma once

#include "Source_Com/CComParamDef.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/CComVariant.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QVector>

class C_ComDataLogChannel
{
public:
    C_ComDataLogChannel() = default;
    explicit C_ComDataLogChannel(const CComParamDef& definition) : m_paramDef(definition) {}

    // Equal definitions (id and subId) and equal samples.
    bool operator==(const C_ComDataLogChannel& other) const
    {
        return m_paramDef == other.m_paramDef && m_samples == other.m_samples;
    }

    QVector<double> m_samples;
    CComParamDef m_paramDef;
};

class C_ComDataLog
{
public:
    static constexpr qint64 kUseStoredTimeBase = 98000;
    static constexpr qint64 kUseDisplayTimeUnit = 99000;

    // Empty containers, header words 0, time base 99000.
    C_ComDataLog();
    C_ComDataLog(const C_ComDataLog& other) = default;
    C_ComDataLog& operator=(const C_ComDataLog& other) = default;
    virtual ~C_ComDataLog();

    // (t(i) - t(0)) / base for every time stamp; stops after the first one
    // that does not ascend (trigger position 0 then). The trigger position
    // is the trigger offset in the same unit.
    QVector<double> getVectTimeStampsRelative(qint64 base, double* triggerPosition = nullptr) const;
    void divideTimeStampsBy1000();
    CComParamDefList getChannelParamDefs() const;
    // Samples of the first channel with the definition's id and subId; null
    // when there is none.
    QVector<double>* getChannelSamples(const CComParamDef& definition);
    // Key: (parameter id, subId).
    void setChannelNames(const QMap<QPair<qint32, quint32>, QString>& names);
    void clearSamples();
    // Marks gaps of more than 2000 periods with zero samples one period
    // after the last and before the next sample. A channel whose sample
    // count differs from the time stamps' is reported and nothing changes.
    void correctBlanking();
    // One block of values as one sample row (see the class comment).
    void appendValues(const CComParamValList& values, bool ignoreNew, bool fillMissing, qint64 timeStamp);
    // Time stamp of type 65 / 68; a zero stamp means now.
    void appendReceivedValues(const CComParamValList& values, bool ignoreNew, bool fillMissing,
                              const CComTim96& timeStamp);
    void appendReceivedValues(const CComParamValList& values, bool ignoreNew, bool fillMissing,
                              const CComTim48& timeStamp);
    // Time base in which the span of the time stamps is best shown; a
    // stored time base other than 99000 is itself that unit.
    qint64 getDisplayTimeUnit() const;

    QList<C_ComDataLogChannel> m_channels;
    QVector<qint64> m_timeStamps;
    quint8 m_byteOrder;
    quint8 m_logType;
    quint32 m_triggerEventType;
    qint64 m_triggerOffset;
    quint32 m_triggerReserve;
    quint32 m_sampleRateNs;
    quint8 m_triggerSetType;
    qint64 m_timeBase;
};

Q_DECLARE_METATYPE(C_ComDataLog)
