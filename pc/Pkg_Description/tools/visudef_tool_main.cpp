// visudef-tool: checks, stamps and prints description files with the
// program's own checksum routine, key and definition reader.
//
//   visudef-tool check FILE [--root NAME]   exit 0 when authCode matches
//   visudef-tool stamp FILE [--root NAME]   writes a missing or wrong authCode
//   visudef-tool dump FILE                  the description model as text
//
// NAME is the root element (default VisualizationDefinition; VisuDef for
// fingerprint files). Exit status: 0 done, 1 usage, 2 check, stamp or read
// failed.
#include "Pkg_Description/CAppDescriptionDump.h"
#include "Pkg_Description/CAppReaderVisualizationDefinition.h"
#include "Pkg_Description/CAppXmlCrcGenerator.h"
#include "Pkg_Description/CAppXmlErrorBox.h"
#include "Source_App/CException.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {
constexpr int kExitDone = 0;
constexpr int kExitUsage = 1;
constexpr int kExitFailed = 2;

int usage()
{
    std::fprintf(stderr, "usage: visudef-tool check|stamp|dump FILE [--root NAME]\n");
    return kExitUsage;
}

const char* resultName(int result)
{
    switch (result) {
    case CAppXmlCrcGenerator::e_rc_CrcOk: return "authCode matches";
    case CAppXmlCrcGenerator::e_rc_AuthCodeMissing: return "authCode missing";
    case CAppXmlCrcGenerator::e_rc_CrcMismatch: return "authCode does not match (or no root or closing line)";
    case CAppXmlCrcGenerator::e_rc_AuthCodeWritten: return "authCode written";
    case CAppXmlCrcGenerator::e_rc_FileOpenError: return "file cannot be read or replaced";
    default: return "unknown result";
    }
}

int checksum(const QString& file, const QString& root, bool stamp)
{
    QString key;
    quint16 value = 0;
    int options = stamp ? CAppXmlCrcGenerator::kOptionWrite : 0;
    const int result = CAppXmlCrcGenerator::generateCrc(file, root, key, value, options);
    std::printf("%s: %s (checksum %u)\n", qPrintable(file), resultName(result), unsigned(value));
    const bool done = result == CAppXmlCrcGenerator::e_rc_CrcOk ||
                      (stamp && result == CAppXmlCrcGenerator::e_rc_AuthCodeWritten);
    return done ? kExitDone : kExitFailed;
}

int dump(const QString& file)
{
    CAppReaderVisuDef reader;
    try {
        CAppStorageVisuDef* model = reader.createVisuDefFromFile(file);
        std::fputs(qPrintable(dumpDescriptionModel(*model)), stdout);
        releaseDescriptionModel(model);
        return kExitDone;
    } catch (const CException& failure) {
        std::fprintf(stderr, "%s: error %d\n%s\n", qPrintable(file), failure.getErrorCode(),
                     qPrintable(failure.getReport()));
        return kExitFailed;
    }
}
}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // No windows here: the "XML Error" box goes to the error output.
    CAppXmlErrorBox::setPresenter([](const QString& title, const QString& text) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    });
    QStringList arguments = application.arguments().mid(1);
    QString root = QLatin1String(VISUDEF_ROOT_ELEMENT);
    const int rootOption = arguments.indexOf(QStringLiteral("--root"));
    if (rootOption >= 0) {
        if (rootOption + 1 >= arguments.size())
            return usage();
        root = arguments.at(rootOption + 1);
        arguments.erase(arguments.begin() + rootOption, arguments.begin() + rootOption + 2);
    }
    if (arguments.size() != 2)
        return usage();
    const QString command = arguments.at(0);
    const QString file = arguments.at(1);
    if (command == QLatin1String("check"))
        return checksum(file, root, false);
    if (command == QLatin1String("stamp"))
        return checksum(file, root, true);
    if (command == QLatin1String("dump"))
        return dump(file);
    return usage();
}
