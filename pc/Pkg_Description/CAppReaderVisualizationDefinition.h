// CAppReaderVisuDef: reads a visualisation definition file in one streaming
// pass (QXmlStreamReader) into a new description model (CAppStorageVisuDef)
// and checks its authCode with the description checksum.
//
// Element readers stand on their element's start tag when called and return
// after its end tag; unknown elements are skipped whole by nesting count,
// unknown attributes ignored, unparsable values read as 0 or the model's
// default. The XML reader is the only source of errors: an element cut short
// by one is dropped with everything it held, and the error ends the read.
// Objects replaced by a later element of the same kind (a second tab with
// one id, a second status indicator, ...) are freed by the reader.
//
// Ownership: the model returned by createVisuDefFromFile belongs to the
// caller (free it with releaseDescriptionModel); after a failure the reader
// has freed it and holds none. One reader reads one file, in the GUI thread
// (the "XML Error" box needs it).
#pragma once

#include "Source_App/CAppSmartStorageFingerprint.h"
#include "Source_App/CAppStorageCondition.h"
#include "Source_App/CAppStorageParameter.h"
#include "Source_App/CAppStorageVariable.h"
#include "Source_App/CAppStorageVisuDef.h"

#include <QIODevice>
#include <QList>
#include <QPair>
#include <QString>
#include <QXmlStreamReader>

class CComParamValList;

// Root element name of a visualisation definition.
extern const char VISUDEF_ROOT_ELEMENT[];

class CAppReaderVisuDef
{
public:
    // Stores `path` (may be empty) and creates an empty model.
    explicit CAppReaderVisuDef(const QString& path = QString());
    // Leaves the model to its owner.
    virtual ~CAppReaderVisuDef();
    CAppReaderVisuDef(const CAppReaderVisuDef&) = delete;
    CAppReaderVisuDef& operator=(const CAppReaderVisuDef&) = delete;

    // Reads the file at `path` and returns the model (the caller owns it).
    // Raises CException: 20496 + QFile::FileError when the file cannot be
    // opened (20501 for a missing one; text "<code's text>: <path>", no
    // box); 20560 + QXmlStreamReader::Error after the "XML Error" box for a
    // malformed file (20563 not well formed, 20564 premature end). The model
    // is freed then.
    CAppStorageVisuDef* createVisuDefFromFile(const QString& path);
    // true when the file carries a checksum equal to the one computed over it
    // and the model's authCode, both compared as unsigned 16-bit numbers.
    // false without a model, for a file without closing root line, and for
    // every other result of the checksum. The model records the result
    // (CAppStorageVisuDef::isChecksumVerified).
    bool checkAuthenticity();
    // Reads the document from an open device into the model; raises the XML
    // failure of createVisuDefFromFile.
    void readFromDevice(QIODevice* device);

protected:
    void readVisualizationDefinition();
    CAppStorageDev* readGenerator();
    CAppStorageSwVersion* readSoftwareVersion();
    CAppStorageTab* readTab();
    CAppStorageWidget* readWidget();
    CAppStorageParameter* readParameter();
    CAppStorageStatusInd* readStatusIndicator();
    CAppStorageUniversalInfo* readUniversalInfo();
    CAppStorageConditionPtr readCondition();
    CAppStorageVariablePtr readVariable();
    QList<CAppStorageSlotPtr> readBitfield();
    CAppStorageSlot* readSlot();
    CAppStorageBit* readBit();
    CAppStorageTextSlot* readTextSlot();
    QPair<QString, int> readEnum();
    CAppStorageValue* readValue();
    CAppSmartStorageFingerprint readFingerprint();
    CComParamValList* readParameterValueList();

private:
    // Advances by one token and returns its type.
    QXmlStreamReader::TokenType readNextToken();
    // Consumes the current element with everything inside it.
    void skipUnknownElement();
    // Skips every child up to the current element's end tag; false when the
    // input ends or breaks first.
    bool skipToEndElement();
    // The next child start tag of the current element (true), or false at
    // its end tag (`*closed` set) or when the input ends or breaks.
    bool nextChild(bool* closed);

    QXmlStreamReader m_reader;
    QString m_path;
    CAppStorageVisuDef* m_pModel;
};
