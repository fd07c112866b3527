// CAppParameterConfigurationHandling: parameter configuration files, the
// current values of the device's configurable parameters saved to an XML
// file on the PC and loaded back into a device of the same type.
//
// File format (UTF-8, XML 1.0, indented by four spaces):
//   <device id="<device type>" integrationLevel="<level>">
//       <parameter id=".." sub-id=".." datatype="<type name>" value=".."/>
//   </device>
// "value" is the value's text in base 10 with three decimals (12.000), or
// with every digit a float needs where three decimals would change it; a
// vector as its characters. A "parameter" may carry a "description".
//
// Loading checks the file against the schema <current folder>
// /xsd/ParameterConfiguration.xsd, then that it fits the connected device
// (same device type, integration level not above the device's). A file that
// fails any check, or holds a value outside its type's range or a type name
// that names no type, gives no value at all: nothing half-read reaches the
// device. Values of types without a text form in the file (tim96 ...) are
// skipped.
//
// Last error (getLastError): 20560 nothing wrong or the chooser cancelled;
// 20501 the file cannot be opened; 20570 the schema cannot be loaded or is
// invalid; 20571 the file does not validate; 20572 the first element is not
// "device" or the device type differs; 20723 the file's integration level
// is above the device's; 20561..20564 the XML reader's errors; 9473 a value
// outside its type's range (or no number); 9475 a type name of no type.
//
// The last chosen file is kept in "state.ini" ("ParameterConfigurationFile
// Path", "--Path") after a written file or a validated read.
//
// A widget only as the parent of the file dialogs (never shown); the file
// dialogs sit behind setFileChooser, which tests answer. GUI thread only.
#pragma once

#include "Source_Com/CComDeviceIdentification.h"
#include "Source_Com/CComParamDef.h"
#include "Source_Com/CComParamVal.h"

#include <QString>
#include <QWidget>

#include <functional>

class CAppFileInformation;
class CAppStorageSwVersion;
class QIODevice;

class CAppParameterConfigurationHandling : public QWidget
{
    Q_OBJECT
public:
    enum E_FileChoice { e_fc_Save = 0, e_fc_Open = 1 };
    // Asks for a file: the kind of dialog, the parent, caption, start folder
    // and filter; the chosen path, or an empty text when cancelled.
    using FileChooser = std::function<QString(E_FileChoice choice, QWidget* parent, const QString& caption,
                                              const QString& folder, const QString& filter)>;
    // Replaces the file dialogs (an empty function: Qt's file dialogs).
    static void setFileChooser(const FileChooser& chooser);

    // The schema's path below the current folder.
    static const QString& schemaRelativePath();

    // Reads the last file from "state.ini".
    CAppParameterConfigurationHandling();
    ~CAppParameterConfigurationHandling() override;

    int getLastError() const { return m_lastError; }
    // The last chosen file (empty when none).
    QString getLastFilePath() const;
    // Writes the last file to "state.ini": 20592, 20593 or 20594.
    int storeFilePath();

    // The parameters marked for the configuration, tab by tab (ascending
    // id), widget by widget; a parameter shown by several widgets comes once
    // per widget. Empty for a null version.
    static CComParamDefList collectParameterDefinitions(const CAppStorageSwVersion* version);

    // Asks for a file and writes the values with the device's type and
    // integration level (see the last error); a name without an extension
    // gets ".xml". Returns the path written, empty when none was chosen or
    // the write failed.
    QString writeConfigurationFile(const CComParamValList& values, const CComDeviceInfo& device);
    // Asks for a file, validates and reads it; the values to write, empty
    // on any failure (see the last error) or when cancelled.
    CComParamValList readConfigurationFile(const CComDeviceInfo& device);

    // The file work alone, on an open device: the document of the format
    // above, and its reading (no schema check) with the codes of the last
    // error; `values` receives nothing unless the result is 20560.
    static void writeDocument(QIODevice* file, const CComParamValList& values, const CComDeviceInfo& device);
    static int readDocument(QIODevice* file, const CComDeviceInfo& device, CComParamValList* values);
    // The text of "value": three decimals, or every digit the type needs
    // where three decimals would change the value.
    static QString valueText(const CComVariant& value);
    // Validates the file against the schema of `schemaPath`: 20560, 20501,
    // 20570 or 20571.
    static int validateFile(const QString& filePath, const QString& schemaPath);

private:
    QString startFolder() const;
    QString choose(E_FileChoice choice, const QString& captionKey);

    CAppFileInformation* m_pFileInformation;
    int m_lastError;
};
