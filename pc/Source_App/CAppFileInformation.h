// CAppFileInformation: the names and paths of one software update, passed
// by value between the update frame, the application management, the
// updater and the unpack thread. Twelve texts, all empty after default
// construction (the update frame fills them when it starts):
//   unpackerName, unpackerLibraryName, unpackerSecondLibraryName,
//   unpackerResource, unpackerLibraryResource, unpackerSecondLibraryResource:
//     the archive program's files and resources of earlier versions; kept as
//     names only (the archive is unpacked in-process, nothing is started);
//   archiveExtension: ".tar.bz2"; fileFilter: the file dialog's filter;
//   updateFilePath: full path of the chosen update archive;
//   unpackFolder: the private folder the archive is unpacked into;
//   tarFolderName: subfolder (with leading "/") of the extracted tar;
//   updateDefinitionFileName: the update definition file's name (no "/").
// A value record, registered as the meta type "CAppFileInformation".
#pragma once

#include <QMetaType>
#include <QString>

class CAppFileInformation
{
public:
    CAppFileInformation();
    CAppFileInformation(const CAppFileInformation& other) = default;
    CAppFileInformation& operator=(const CAppFileInformation& other) = default;
    virtual ~CAppFileInformation();

    // Registers the meta type once; the id.
    static int registerMetaType();

    QString getUnpackerName() const { return m_unpackerName; }
    void setUnpackerName(const QString& value) { m_unpackerName = value; }
    QString getUnpackerLibraryName() const { return m_unpackerLibraryName; }
    void setUnpackerLibraryName(const QString& value) { m_unpackerLibraryName = value; }
    QString getUnpackerSecondLibraryName() const { return m_unpackerSecondLibraryName; }
    void setUnpackerSecondLibraryName(const QString& value) { m_unpackerSecondLibraryName = value; }
    QString getArchiveExtension() const { return m_archiveExtension; }
    void setArchiveExtension(const QString& value) { m_archiveExtension = value; }
    QString getFileFilter() const { return m_fileFilter; }
    void setFileFilter(const QString& value) { m_fileFilter = value; }
    QString getUpdateFilePath() const { return m_updateFilePath; }
    void setUpdateFilePath(const QString& value) { m_updateFilePath = value; }
    QString getUnpackFolder() const { return m_unpackFolder; }
    void setUnpackFolder(const QString& value) { m_unpackFolder = value; }
    QString getTarFolderName() const { return m_tarFolderName; }
    void setTarFolderName(const QString& value) { m_tarFolderName = value; }
    QString getUnpackerResource() const { return m_unpackerResource; }
    void setUnpackerResource(const QString& value) { m_unpackerResource = value; }
    QString getUnpackerLibraryResource() const { return m_unpackerLibraryResource; }
    void setUnpackerLibraryResource(const QString& value) { m_unpackerLibraryResource = value; }
    QString getUnpackerSecondLibraryResource() const { return m_unpackerSecondLibraryResource; }
    void setUnpackerSecondLibraryResource(const QString& value) { m_unpackerSecondLibraryResource = value; }
    QString getUpdateDefinitionFileName() const { return m_updateDefinitionFileName; }
    void setUpdateDefinitionFileName(const QString& value) { m_updateDefinitionFileName = value; }

private:
    QString m_unpackerName;
    QString m_unpackerLibraryName;
    QString m_unpackerSecondLibraryName;
    QString m_archiveExtension;
    QString m_fileFilter;
    QString m_updateFilePath;
    QString m_unpackFolder;
    QString m_tarFolderName;
    QString m_unpackerResource;
    QString m_unpackerLibraryResource;
    QString m_unpackerSecondLibraryResource;
    QString m_updateDefinitionFileName;
};

Q_DECLARE_METATYPE(CAppFileInformation)
