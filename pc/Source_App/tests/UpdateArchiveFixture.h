// Update archives made by the tests with libarchive's writer: members of
// every kind (files, folders, links, devices, pipes) under any name,
// written as a tar file that is then bzip2-compressed, or as other
// compressions and formats for the cases that must be refused.
#pragma once

#include "Source_App/CAppUpdateSWCatalog.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>
#include <QXmlStreamReader>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <memory>

namespace updatetest {

struct Member {
    QString name;
    QByteArray content;          // a file's data
    mode_t type = AE_IFREG;      // AE_IFREG, AE_IFDIR, AE_IFLNK, AE_IFCHR, AE_IFIFO, ...
    QString linkTarget;          // a symbolic link's target
    bool hardLink = false;       // a hard link to linkTarget
};

enum class Compression { Bzip2, None, Gzip };

inline Member file(const QString& name, const QByteArray& content) { return Member{name, content, AE_IFREG, {}, false}; }
inline Member folder(const QString& name) { return Member{name, {}, AE_IFDIR, {}, false}; }

// The update definition file as the archives carry it.
inline QByteArray definition(const QString& integrationLevel = QStringLiteral("1"),
                             const QString& systemId = QStringLiteral("2"))
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<GenericUpdateInformation version=\"0.1\" IntegrationLevel=\"%1\" GeneratorSystemId=\"%2\"\n"
                          "    SystemDeviceTypeZQ=\"0x04000001\" SystemProductCode=\"0x00020001\">\n"
                          "  <Component DeviceTypeZQ=\"0x04000001\" ProductCode=\"0x00020001\" newSoftwareVersion=\"0x0B080300\"\n"
                          "      downloadFormat=\"localTarBz\" fileName=\"ctrl_generator.tar.bz2\"/>\n"
                          "</GenericUpdateInformation>\n")
        .arg(integrationLevel, systemId)
        .toUtf8();
}

// Writes the members as a tar file (ustar; pax for long names) at path,
// compressed as asked; true when written.
inline bool writeArchive(const QString& path, const QVector<Member>& members,
                         Compression compression = Compression::Bzip2)
{
    std::unique_ptr<archive, int (*)(archive*)> writer(archive_write_new(), archive_write_free);
    archive_write_set_format_pax_restricted(writer.get());
    if (compression == Compression::Bzip2)
        archive_write_add_filter_bzip2(writer.get());
    else if (compression == Compression::Gzip)
        archive_write_add_filter_gzip(writer.get());
    if (archive_write_open_filename(writer.get(), QFile::encodeName(path).constData()) != ARCHIVE_OK)
        return false;
    for (const Member& member : members) {
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(entry.get(), member.name.toUtf8().constData());
        archive_entry_set_mtime(entry.get(), 1700000000, 0);
        if (member.hardLink) {
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), 0644);
            archive_entry_set_hardlink(entry.get(), member.linkTarget.toUtf8().constData());
            archive_entry_set_size(entry.get(), 0);
        } else {
            archive_entry_set_filetype(entry.get(), member.type);
            archive_entry_set_perm(entry.get(), member.type == AE_IFDIR ? 0755 : 0644);
            if (member.type == AE_IFLNK)
                archive_entry_set_symlink(entry.get(), member.linkTarget.toUtf8().constData());
            if (member.type == AE_IFCHR || member.type == AE_IFBLK)
                archive_entry_set_rdev(entry.get(), makedev(1, 3));
            archive_entry_set_size(entry.get(), member.type == AE_IFREG ? member.content.size() : 0);
        }
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK)
            return false;
        if (member.type == AE_IFREG && !member.hardLink && !member.content.isEmpty() &&
            archive_write_data(writer.get(), member.content.constData(), size_t(member.content.size())) !=
                la_ssize_t(member.content.size()))
            return false;
    }
    return archive_write_close(writer.get()) == ARCHIVE_OK;
}

// Data that compresses poorly: a simple generator's bytes.
inline QByteArray noise(int size, quint32 seed = 12345)
{
    QByteArray data(size, '\0');
    quint32 state = seed;
    for (int i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        data[i] = char(state >> 24);
    }
    return data;
}

// The definition's two lists as the description package's reader gives
// them (that reader lies above the application core): a new catalogue, or
// null for a file that is not a definition.
inline CAppUpdateSWCatalog* readDefinitionLists(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("GenericUpdateInformation"))
        return nullptr;
    auto* catalog = new CAppUpdateSWCatalog();
    const int index = catalog->addCatalog({});
    for (const char* name : {CAppUpdateSWCatalog::kIntegrationLevel, CAppUpdateSWCatalog::kGeneratorSystemId}) {
        const QString text = xml.attributes().value(QLatin1String(name)).toString().remove(' ');
        catalog->addVersions(index, name, text.split(',', Qt::SkipEmptyParts));
    }
    return catalog;
}

} // namespace updatetest
