// The description of one CSV export: the target file, overwrite or append,
// the parameter columns shown, and the device identity of the header block
// (CAppDataToCsvInfo); for a data log also the unit of the time-stamp
// column and the scale factor of each logged parameter
// (CAppComDataLogToCsvInfo). The writer is CAppDataToCsvAdapter.
//
// The module's constant tables, built before the application object
// exists and only read afterwards (any thread): the order of the parameter
// columns, the default shown set and the "--Show_" option key of every
// optional column or header field ("state.ini").
#pragma once

#include "GPF/GPF_ObjectIf.h"
#include "Source_Com/CComDeviceIdentification.h"

#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QSharedPointer>
#include <QString>

class CAppDataToCsvInfo
{
public:
    // The columns of every parameter CSV file, in their order: 1, 2, 5, 4,
    // 3, 6, 7, 9, 10, 11, 8.
    static const QList<GPF::e_GPF_FIELD>& exportColumnOrder();
    // The ids 1 to 11.
    static const QSet<GPF::e_GPF_FIELD>& defaultShownSet();

    // Empty file, overwrite, default shown set, default device.
    CAppDataToCsvInfo();
    explicit CAppDataToCsvInfo(const QFileInfo& fileInfo);
    CAppDataToCsvInfo(const QFileInfo& fileInfo, const CComDeviceInfo& deviceInfo);
    // A full copy (through the virtual assignment).
    CAppDataToCsvInfo(const CAppDataToCsvInfo& other);
    virtual ~CAppDataToCsvInfo();

    virtual bool isAppendMode() const;
    virtual void setAppendMode(bool append);
    // Empty file, append mode (!), default shown set, device numbers 0 and
    // texts empty.
    virtual void reset();
    // File, append flag, shown set and device (as CComDeviceInfo assigns).
    virtual CAppDataToCsvInfo& operator=(const CAppDataToCsvInfo& other);

    // A column is shown when the shown set is empty or holds it.
    bool isShown(GPF::e_GPF_FIELD column) const;

    // The "--Show_" key of a column or header field id; empty for an id
    // without one (callers skip those).
    static QString showOptionKey(int column);
    // Column id -> option key, for the ids that have one.
    static QMap<int, QString> buildShowOptionMap();

    QFileInfo m_fileInfo;
    bool m_appendMode;
    QSet<GPF::e_GPF_FIELD> m_showOptions;
    CComDeviceInfo m_deviceInfo;
};

class CAppComDataLogToCsvInfo : public CAppDataToCsvInfo
{
public:
    // Key: (parameter index, subindex); value: the factor by which every
    // sample of the parameter is multiplied. A parameter without an entry,
    // or no map, gives 1.0.
    using ScaleFactorMap = QMap<QPair<qint32, quint32>, double>;

    // The map is shared: the description keeps it alive as long as it or a
    // copy of it exists, and every copy sees the same map.
    CAppComDataLogToCsvInfo(const QFileInfo& fileInfo, QSharedPointer<const ScaleFactorMap> scaleFactors,
                            bool timeStampsInNs);
    CAppComDataLogToCsvInfo(const CAppComDataLogToCsvInfo& other);
    ~CAppComDataLogToCsvInfo() override;

    // The base reset, then microseconds and no map.
    void reset() override;
    using CAppDataToCsvInfo::operator=;
    // The base fields, then the same map and the time-stamp flag.
    virtual CAppComDataLogToCsvInfo& operator=(const CAppComDataLogToCsvInfo& other);

    // The factor of a parameter (1.0 without map or entry).
    double scaleFactor(qint32 index, quint32 subIndex) const;

    bool m_timeStampsInNs;
    QSharedPointer<const ScaleFactorMap> m_pScaleFactors;
};
