/*
 * Supplies the constructor, destructor and meta-type registration of the software update's value
 * record, whose accessors are all inline in the header.
 */
#include "Source_App/CAppFileInformation.h"

// Empty, not null: every field reads as "" until it is set.
CAppFileInformation::CAppFileInformation()
    : m_unpackerName(QLatin1String("")), m_unpackerLibraryName(QLatin1String("")),
      m_unpackerSecondLibraryName(QLatin1String("")), m_archiveExtension(QLatin1String("")),
      m_fileFilter(QLatin1String("")), m_updateFilePath(QLatin1String("")), m_unpackFolder(QLatin1String("")),
      m_tarFolderName(QLatin1String("")), m_unpackerResource(QLatin1String("")),
      m_unpackerLibraryResource(QLatin1String("")), m_unpackerSecondLibraryResource(QLatin1String("")),
      m_updateDefinitionFileName(QLatin1String(""))
{
}

CAppFileInformation::~CAppFileInformation() = default;

int CAppFileInformation::registerMetaType()
{
    // The local static is initialised by the first call alone, so later calls return the same id
    // without registering again.
    static const int id = qRegisterMetaType<CAppFileInformation>("CAppFileInformation");
    return id;
}
