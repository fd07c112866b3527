// The file side of fingerprint master files, apart from the page: the
// placeholder table of a new master file, the filling of the template, and
// the check that a fingerprint file keeps all its elements inside its
// checked lines.
//
// Master files carry the "VisuDef" integrity check of CAppXmlCrcGenerator
// (key DESCRIPTION_CHECKSUM_KEY) in two comment lines inside the root
// element, "<!--<VisuDef authCode="N">-->" and "<!--</VisuDef>-->": the
// lines between them are covered, the rest of the file is not. Plain
// functions over texts; any thread.
#pragma once

#include "Source_Com/CComParamVal.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QString>

// Checksum scope element of fingerprint files.
extern const char FINGERPRINT_SCOPE_ELEMENT[];
// The template below the data folder.
extern const char FINGERPRINT_TEMPLATE_PATH[];

// What a new master file records of the device.
struct FingerprintIdentity {
    int deviceType = 0;
    int integrationLevel = 0;
    QString description;
    QString softwareVersion;
};

using FingerprintPlaceholderTable = QHash<QString, QString>;

// The placeholder names (without "$${" and "}") with their values, every
// value XML-escaped: DEVICE_TYPE, DEVICE_DESCRIPTION, SW_VERSION,
// SW_INTEGRATION_LEVEL, SW_DESCRIPTION (empty), and for each device value
// PARAM_VALUE_<id>_<sub-index> (base 10, three decimals); PARAM_VALUE_<id>
// too for an id that the two lists hold once only.
FingerprintPlaceholderTable fingerprintPlaceholders(const FingerprintIdentity& identity,
                                                    const CComParamValList& serviceValues,
                                                    const CComParamValList& userValues);

// & < > " ' as XML entities.
QString fingerprintXmlEscape(const QString& text);

// The comment that replaces a template line holding "$${FILE_INFO_...}":
// `lineLength` is the template line's length with its line end; the
// comment is as long as that line less 15 characters, or ends right after
// the date when shorter. Ends with "\n".
QString fingerprintFileInfoLine(int lineLength, const QDate& date);

// Fills the template text (UTF-8) line by line: a FILE_INFO line becomes
// the comment, every other "$${NAME}" is replaced by the table's value in
// one pass (values are not searched again). Returns false with `error` set
// when the template names a placeholder the table lacks; `filled` is then
// left incomplete and must not be written.
bool fingerprintFillTemplate(const QByteArray& templateText, const FingerprintPlaceholderTable& table,
                             const QDate& date, QByteArray* filled, QString* error);

// true when the file has a "VisuDef" opening line, a closing line after it,
// and every element but the root starts and ends strictly between them;
// false with `error` naming the first element outside. A file that is not
// well formed passes here (its reader reports it).
bool fingerprintElementsInsideScope(const QString& path, QString* error);
