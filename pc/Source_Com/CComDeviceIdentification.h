// CComDeviceInfo: the identity of a device as the PC program knows it.
//
// Copy rule: copying and assigning carry every field except swVersionHex;
// a copy starts with an empty swVersionHex and an assigned record keeps its
// own.
#pragma once

#include <QMetaType>
#include <QString>

class CComDeviceInfo
{
public:
    // Numbers 0, texts empty; registers the meta type "CComDeviceInfo" once.
    CComDeviceInfo();
    CComDeviceInfo(const CComDeviceInfo& other);
    CComDeviceInfo& operator=(const CComDeviceInfo& other);
    virtual ~CComDeviceInfo();

    // -1 is refused (reported as 20717, 20723, 20718); other values stored.
    void setDevType(int value);
    void setIl(int value);
    // Builds the version texts: swVersionHex "0x" + 8 hex digits,
    // swVersionText "p1.p2.p3" (the least significant byte left out).
    void setSwVersion(int version);
    // Text "0x.." (hexadecimal), decimal, or empty (0); unreadable: -1.
    void setDevTypeText(const QString& text);
    void setIlText(const QString& text);
    void setSwVersionText(const QString& text);
    // Keeps the text as swVersionText and sets the version "0x" + the
    // digits without dots + "00" ("0x" + the digits alone for a text of
    // four parts).
    void setSwVersionDottedText(QString text);

    int additionalId;
    // The generator's serial number (parameter 3); 0 when not known.
    quint32 serialNumber;
    int devType;
    int il;
    QString description;
    int userRole;
    QString swVersionPart1;
    QString swVersionPart2;
    QString swVersionPart3;
    QString swVersionHex;
    QString swVersionText;
    int systemValue;
};

Q_DECLARE_METATYPE(CComDeviceInfo)
