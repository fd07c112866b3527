// CAppDataToCsvAdapter: the CSV files that the program exports: parameter
// lists, the device's message and event lists and recorded data logs.
//
// Every file: a header block naming the device (title line, description,
// device type, serial number, integration level, user role; not when
// appending), a heading line and one line per record; every cell followed
// by ";", lines ending in LF, texts in the locale's encoding. A cell that
// holds ";", a quote or a line break is quoted, its quotes doubled; a text
// cell that begins with "=", "+", "-" or "@" gets a leading apostrophe, so
// that no spreadsheet takes it for a formula.
//
// The file is written under a temporary name beside the target and renamed
// over it only when complete (in append mode the old content is copied
// first), so a failed export leaves the old file as it was. A target that
// cannot be opened, a failed write (a full disk) or a failed rename raise a
// CException (20498, TOOL_ERROR_FILE_WRITE_ERROR), which the writer does not
// report itself: its caller does, once. A missing description, list or log
// answers false with no file touched; a data log whose channels do not hold
// one sample per time stamp is refused with a CException (20751) before any
// file is touched.
//
// No state, no lock: runs in its caller's thread (the text handler, which
// it reads, is the GUI thread's); a data log's sample lines are formatted
// in up to four worker threads, which end before writeDataLog returns.
#pragma once

#include "Source_App/CAppDataToCsvInfo.h"
#include "Source_App/CAppParamVal.h"
#include "Source_Com/CComEvent.h"
#include "Source_Com/CComMessage.h"
#include "Source_Com/CComParamVal.h"
#include "Pkg_Com/Pkg_ComProtocols/Pkg_ComProtocolAsip/C_ComDataLog.h"

#include <QString>

class QFile;
class QIODevice;
class QTextStream;

class CAppDataToCsvAdapter
{
public:
    virtual ~CAppDataToCsvAdapter();

    // Opens the file (appending, or anew) and, when it is new and a device
    // is given, writes the header block. False for a null file or a file
    // that cannot be opened or written.
    static bool openFileForWrite(QFile* file, bool append, const CComDeviceInfo* deviceInfo);
    // The header block through a stream of its own; false for a null device
    // or a failed write.
    static bool writeHeader(QIODevice* device, const CComDeviceInfo* deviceInfo);
    // The heading line of a parameter list file (the shown columns).
    static bool writeColumnHeader(QTextStream* stream, const CAppDataToCsvInfo* info);
    // The cell of columns 1 to 8 and 10; false, writing nothing, otherwise.
    static bool writeParamVal(QTextStream* stream, const CComParamVal* value, unsigned column);
    // writeParamVal, else the Access (9) or TabId (11) cell; false otherwise.
    static bool writeAppParamVal(QTextStream* stream, const CAppParamVal* value, int column);

    // The file writers (see the file comment for their failures).
    static bool writeParamValList(const CAppDataToCsvInfo* info, const CComParamValList* list);
    static bool writeAppParamValList(const CAppDataToCsvInfo* info, const CAppParamValList* list);
    static bool writeMessageList(const CAppDataToCsvInfo* info, const CComMessageList* messages);
    static bool writeEventList(const CAppDataToCsvInfo* info, const CComEventList* events);
    static bool writeDataLog(const CAppComDataLogToCsvInfo* info, const C_ComDataLog* log);

    // A cell as written: quoted when it holds ";", a quote or a line break.
    static QString csvCell(const QString& text);
    // A text cell: csvCell, after a leading apostrophe when the text begins
    // (after any apostrophes) with "=", "+", "-" or "@".
    static QString csvTextCell(const QString& text);
};
