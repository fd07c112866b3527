// CAppXmlCrcGenerator: the integrity checksum of a description file. The
// root element's start tag carries authCode="<decimal>", a 16-bit CRC
// (CRC-16/X-25, qChecksum) over the lines strictly between the root's start
// line and its closing line, each line simplified (outer blanks removed,
// inner runs of blanks made one space) and joined without separator, with
// the key appended. A pure file-level operation: the XML is not parsed.
//
// This is an integrity check against accidental edits and stale files, not
// a proof of origin: the key is built into the program and its tools, so
// anyone holding them can stamp a file.
#pragma once

#include <QString>
#include <QtGlobal>

// The key of every description file the program checks and the stamping
// tool writes: ten upper-case ASCII letters, one constant for all of them.
extern const char DESCRIPTION_CHECKSUM_KEY[];

class CAppXmlCrcGenerator
{
public:
    enum E_ReturnCodes {
        e_rc_CrcOk = 0,           // authCode present and equal to the checksum
        e_rc_AuthCodeMissing = 1, // a root start line without authCode
        e_rc_CrcMismatch = 2,     // authCode differs, or no root / closing line
        e_rc_AuthCodeWritten = 3, // the file was rewritten with the checksum
        e_rc_FileOpenError = 5    // the file could not be read, or not replaced
    };

    // Option bit: rewrite the file when authCode is missing or wrong.
    static constexpr int kOptionWrite = 1;

    // Checks the file at `filePath` whose root element is `rootElement`
    // (name without angle brackets). An empty `key` is replaced by
    // DESCRIPTION_CHECKSUM_KEY (the caller's variable then holds it).
    // `checksum` is set to 0 first, then to the computed checksum when the
    // root's closing line is found. With kOptionWrite in `options` a
    // missing or wrong authCode is written into the root start line: the
    // file is replaced as a whole only once the new one is complete, and
    // stays as it was when that fails (result 5). Other option bits are
    // ignored. A file without root start line or without closing line has
    // no valid checksum: result 2 (1 when its root line lacks authCode) and
    // it is never rewritten. Open failures are reported to the message
    // handler (CAppFile::genericOpen).
    static int generateCrc(const QString& filePath, const QString& rootElement, QString& key, quint16& checksum,
                           int& options);

private:
    CAppXmlCrcGenerator() = delete;
};
