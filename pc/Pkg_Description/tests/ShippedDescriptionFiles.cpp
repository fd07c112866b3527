// The program's own data folder: the definition reads into the golden model
// text, the catalogues hold what the program needs, and the demo's
// soft-oscilloscope file parses into the channels of the oscilloscope tab.
#include "DescriptionFixtures.h"

#include "Pkg_Description/CAppDescriptionDump.h"
#include "Pkg_Description/CAppReaderGeneratorErrorCatalog.h"
#include "Pkg_Description/CAppReaderLanguageCatalog.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_Com/CSysErrorCodes.h"
#include "Pkg_Com/Pkg_ComProtocols/Pkg_ComProtocolAsip/C_ComDataLog.h"
#include "Source_Com/CComAsipMaster.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QPair>
#include <QSet>

#include <gtest/gtest.h>

#include <iterator>
#include <memory>

using namespace descriptiontest;

// Holds the shipped data files to a stored dump, to each other, to id lists compiled in from the
// catalogue macros and to the text keys quoted in the program's sources. The first three tests
// copy the data folder into the current folder and open files by relative path; the last two read
// the shipped folder directly. Each test prepares its own input, so none relies on another having
// run. Most loops run in one direction only, from what is needed to what is there, so extra
// entries in a data file usually pass.
TEST(ShippedDescriptionFiles, DataFolderInstallsIntoTheCurrentFolder)
{
    installShippedData();
    EXPECT_TRUE(QFile::exists(QStringLiteral("VisualizationDefinition/VisualizationDefinition.xml")));
    EXPECT_TRUE(QFile::exists(QStringLiteral("TextCatalogFiles/TextCatalog_EN.xml")));
    EXPECT_TRUE(QFile::exists(QStringLiteral("GeneratorErrorCodes/GeneratorErrorCodes_EN.xml")));
    EXPECT_TRUE(QFile::exists(QStringLiteral("DemoModeFiles/SoftOszi")));
}

TEST(ShippedDescriptionFiles, DefinitionReadsIntoTheGoldenModel)
{
    installShippedData();
    // Has to exist before the read: its constructor swaps the box presenter, so a parse error is
    // recorded here instead of being shown, and its destructor puts the former presenter back.
    XmlBoxRecorder boxes;
    const ReadResult read = readDefinition(QStringLiteral("VisualizationDefinition/VisualizationDefinition.xml"));
    // readDefinition catches a CException and leaves the model null, so the report printed here is
    // the exception's text. The stop is needed because the lines below dereference the model.
    ASSERT_TRUE(read.model) << read.report.toStdString();
    EXPECT_TRUE(read.authentic);
    EXPECT_TRUE(boxes.shown().isEmpty());
    // Compares the whole model as text, so a change to the shipped definition or to the dump's
    // format also needs a new dump asset. A missing asset reads as empty text and shows up as a
    // difference.
    EXPECT_EQ(dumpDescriptionModel(*read.model), QString::fromLatin1(readAll(asset("VisualizationDefinition.dump"))));

    const CAppStorageSwVersion* version = shippedVersion(read.model.get());
    ASSERT_TRUE(version);
    // Needs no null check of its own: shippedVersion looks up the same key "2" and returns null
    // without that device, so the assertion on version already covers it.
    const CAppStorageDev* device = read.model->getDevices().value(QStringLiteral("2"));
    EXPECT_EQ(device->getSwVersions().keys(), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(device->getDeviceType(), 2);
    EXPECT_TRUE(version->getTabs().contains(904));
    // the oscilloscope's channels: the four of each of the eight modules, as
    // the controller's dictionary numbers them (module k from 5148 + 4 (k - 1))
    const CAppStorageTab* osci = version->getTabs().value(501);
    ASSERT_TRUE(osci);
    QList<int> channelIds;
    QList<int> expectedIds;
    // A widget without a parameter enters the list as -1 rather than being skipped, so it breaks
    // the comparison at its own position instead of silently shortening the list.
    for (int i = 0; i < osci->getWidgetCount(); ++i)
        channelIds << (osci->getWidget(i)->getParameter() ? osci->getWidget(i)->getParameter()->getId() : -1);
    // Eight modules of four give 5148 up to and including 5179; module 8, for instance, starts at
    // 5148 + 4 * 7 = 5176. The lists are compared in order, so the widgets must also stand in
    // ascending id order.
    for (int id = 5148; id < 5148 + 8 * 4; ++id)
        expectedIds << id;
    EXPECT_EQ(channelIds, expectedIds);
    ASSERT_TRUE(version->getStatusIndicator());
    EXPECT_EQ(version->getStatusIndicator()->getParameter()->getId(), 5115);
}

TEST(ShippedDescriptionFiles, DemoSoftOsziRecordsTheChannelsThatTheOscilloscopeTabDescribes)
{
    installShippedData();
    C_ComDataLog log;
    ASSERT_EQ(CComAsipMaster::parseDataLogFile(QStringLiteral("DemoModeFiles/SoftOszi"), &log), 0);
    // module 1 as the remote oscilloscope records it: forward and reflected
    // power of its two channels, in the order PI 1, PR 1, PI 2, PR 2
    QList<QPair<int, int>> recorded;
    // Every channel needs as many samples as there are time stamps, so that a sample and its time
    // can be paired by index.
    for (const C_ComDataLogChannel& channel : log.m_channels) {
        recorded << qMakePair(channel.m_paramDef.getId(), channel.m_paramDef.getSubId());
        EXPECT_EQ(channel.m_paramDef.getDataType(), CComVariant::uint16) << channel.m_paramDef.getId();
        EXPECT_EQ(channel.m_samples.size(), log.m_timeStamps.size()) << channel.m_paramDef.getId();
    }
    // The ids are not ascending because the file alternates forward and reflected power while the
    // ids group them: PI 1 and PI 2 are 5148 and 5149, PR 1 and PR 2 are 5150 and 5151. Sorting
    // either side would hide a swapped channel.
    EXPECT_EQ(recorded, (QList<QPair<int, int>>{{5148, 0}, {5150, 0}, {5149, 0}, {5151, 0}}));
    // Stops the test on a wrong count, since the next lines index the first two stamps.
    ASSERT_EQ(log.m_timeStamps.size(), 150);
    // The stamps count nanoseconds: a difference of 6000 is 6 us. Only the first step is measured.
    EXPECT_EQ(log.m_timeStamps.at(1) - log.m_timeStamps.at(0), 6000LL) << "6 us apart";
    EXPECT_EQ(log.m_channels.at(0).m_samples.first(), 2000.0);

    // every recorded channel is one of tab 501's, with its data type
    XmlBoxRecorder boxes;
    const ReadResult read = readDefinition(QStringLiteral("VisualizationDefinition/VisualizationDefinition.xml"));
    ASSERT_TRUE(read.model) << read.report.toStdString();
    const CAppStorageTab* channels = shippedVersion(read.model.get())->getTabs().value(501);
    ASSERT_TRUE(channels);
    // Keyed by id and sub-id together, as one id may occur with several sub-ids. Widgets without a
    // parameter have nothing to describe and are left out here.
    QMap<QPair<int, int>, CComVariant::E_Type> described;
    for (int i = 0; i < channels->getWidgetCount(); ++i)
        if (const CAppStorageParameter* parameter = channels->getWidget(i)->getParameter())
            described.insert(qMakePair(parameter->getId(), parameter->getSubId()), parameter->getDataType());
    // Checks one way only: the four recorded channels must be on the tab, while the tab's other
    // channels need no recording.
    for (const C_ComDataLogChannel& channel : log.m_channels) {
        const QPair<int, int> key(channel.m_paramDef.getId(), channel.m_paramDef.getSubId());
        ASSERT_TRUE(described.contains(key)) << key.first << "." << key.second << " is not on tab 501";
        EXPECT_EQ(described.value(key), channel.m_paramDef.getDataType()) << key.first;
    }
}

namespace {
// The ids the controller's messages may carry: its error numbers (both
// firmwares') and the codes of its event history.
const int kControllerErrorNumbers[] = {
#define KM_ERROR(number, name, kind, unreport) number,
#define KM_PLATFORM_ERROR(number, name, kind, unreport) number,
#include "base/ErrorCatalog.def"
#undef KM_PLATFORM_ERROR
#undef KM_ERROR
#define KM_HISTORY_EVENT(code, name) int(code),
#include "base/HistoryEventCatalog.def"
#undef KM_HISTORY_EVENT
};

QString shippedFile(const char* relative) { return shippedDataDir() + QLatin1Char('/') + QLatin1String(relative); }

// Every key a read definition shows: tab titles, text slots, enumeration texts.
// The text slots from position 2 on of a file transfer button name files
// (device file, default file name, dialog filter), not texts.
QSet<QString> definitionKeys(const CAppStorageVisuDef& model)
{
    QSet<QString> keys;
    // Collected over the whole model before any key is taken, because a file button's parameter
    // can also be reached through a tab's parameter list, possibly before the button itself.
    // Matching by id and sub-id rather than by pointer catches separate objects for the same
    // parameter.
    QSet<QPair<int, int>> fileButtonParameters;
    for (const CAppStorageDev* device : model.getDevices())
        for (const CAppStorageSwVersion* version : device->getSwVersions())
            for (const CAppStorageTab* tab : version->getTabs())
                for (int i = 0; i < tab->getWidgetCount(); ++i) {
                    const CAppStorageWidget* widget = tab->getWidget(i);
                    if (widget->getParameter() && (widget->getType() == AppWidgetType::e_wt_ReadFileButton ||
                                                   widget->getType() == AppWidgetType::e_wt_WriteFileButton))
                        fileButtonParameters.insert({widget->getParameter()->getId(),
                                                     widget->getParameter()->getSubId()});
                }
    // Gathers keys from a parameter's text slots, its enumeration texts and the text slots inside
    // its slots. Null is accepted, so callers can pass a widget's parameter unchecked.
    auto parameterKeys = [&keys, &fileButtonParameters](const CAppStorageParameter* parameter) {
        if (!parameter)
            return;
        // For a file button's parameter, positions 0 and 1 still count as texts and position 2 is
        // dropped; for another parameter position 2 is kept. Without this, file names would be
        // demanded from the language catalogue.
        const bool fileButton = fileButtonParameters.contains({parameter->getId(), parameter->getSubId()});
        for (const CAppStorageTextSlot* textSlot : parameter->textSlots())
            if (!fileButton || textSlot->getPosition() < 2)
                keys.insert(textSlot->getTextId());
        for (const QString& key : parameter->enumTexts())
            keys.insert(key);
        for (const CAppStorageSlotPtr& slot : parameter->getSlots())
            if (slot && slot->getTextSlot())
                keys.insert(slot->getTextSlot()->getTextId());
    };
    for (const CAppStorageDev* device : model.getDevices()) {
        for (const CAppStorageSwVersion* version : device->getSwVersions()) {
            if (version->getStatusIndicator())
                parameterKeys(version->getStatusIndicator()->getParameter());
            for (const CAppStorageTab* tab : version->getTabs()) {
                keys.insert(tab->getTitle());
                // A tab's own parameters and those of its widgets may overlap; the set drops the
                // repeats.
                for (const CAppStorageParameter* parameter : tab->getParameters())
                    parameterKeys(parameter);
                for (int i = 0; i < tab->getWidgetCount(); ++i) {
                    if (tab->getWidget(i)->getTextSlot())
                        keys.insert(tab->getWidget(i)->getTextSlot()->getTextId());
                    parameterKeys(tab->getWidget(i)->getParameter());
                }
            }
        }
    }
    return keys;
}
}

TEST(ShippedDescriptionFiles, BaseLanguageHoldsEveryKeyOfTheDefinitionAndTheProgram)
{
    CMessageHandler::getInstance(); // registers the program's error codes with their keys
    CAppReaderLanguageCatalog reader;
    std::unique_ptr<CAppStorageLangTexts> texts(
        reader.createLangCatalogFromFile(shippedFile("TextCatalogFiles/TextCatalog_EN.xml")));
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->m_locale, 1033);
    EXPECT_EQ(texts->m_shortName, QStringLiteral("EN"));
    const ReadResult definition = readDefinition(shippedDefinitionPath());
    ASSERT_TRUE(definition.model);
    QSet<QString> keys = definitionKeys(*definition.model);
    // Depends on the getInstance call above having registered the codes. The minimum count keeps
    // the test from passing merely because few or no codes were there to check.
    const QMap<int, QString> codes = CSysErrorCodes::getErrorCodes();
    ASSERT_GT(codes.size(), 200);
    // Iterating a QMap yields its values, here the text keys, not the code numbers.
    for (const QString& key : codes)
        keys.insert(key);
    keys.insert(QStringLiteral("TOOL_COMMON_ERROR"));
    // every key the program's own sources name as a quoted text
    const QString sources = QDir(shippedDataDir() + QStringLiteral("/..")).canonicalPath();
    // Matches only a literal that consists wholly of a key: the quote must come right before the
    // prefix and right after the last capital, digit or underscore. A key inside a longer text is
    // not found, and neither is the bare prefix "TOOL_", since at least one more character is
    // required.
    const QRegularExpression quotedKey(QStringLiteral("\"((?:TOOL|LABEL|TEXT)_[A-Z0-9_]+)\""));
    int scanned = 0;
    QDirIterator files(sources, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // Test and benchmark sources may quote keys that the program itself never shows, so they
        // must not add to the demand.
        if (path.contains(QStringLiteral("/tests/")) || path.contains(QStringLiteral("/bench/")))
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        ++scanned;
        for (auto match = quotedKey.globalMatch(text); match.hasNext();)
            keys.insert(match.next().captured(1));
    }
    // Guards against an empty scan: with a wrong folder no quoted key would be collected and the
    // check below would pass without having tested them.
    EXPECT_GT(scanned, 100) << "the program's sources were not found below " << sources.toStdString();
    for (const QString& key : keys)
        EXPECT_TRUE(texts->m_texts.contains(key)) << "missing key " << key.toStdString();
    // Covers the whole catalogue, including entries that no collected key asks for.
    for (auto it = texts->m_texts.cbegin(); it != texts->m_texts.cend(); ++it)
        EXPECT_FALSE(it.value().isEmpty()) << it.key().toStdString();
}

TEST(ShippedDescriptionFiles, ErrorCatalogueSpeaksTheControllersNumbers)
{
    CAppReaderDevErrorCatalog reader;
    std::unique_ptr<CAppStorageDevErrors> catalog(
        reader.createDevErrorCodesFromFile(shippedFile("GeneratorErrorCodes/GeneratorErrorCodes_EN.xml")));
    ASSERT_TRUE(catalog);
    EXPECT_EQ(catalog->getLocale(), 1033);
    const CAppStorageDev* device = catalog->findDev(2);
    ASSERT_TRUE(device);
    const CAppStorageDevMsgs* messages = device->getSwVersions().value(0)->getDeviceMessages();
    ASSERT_TRUE(messages);
    const QSet<int> known(std::begin(kControllerErrorNumbers), std::end(kControllerErrorNumbers));
    // No catalogue message may carry an id outside the compiled-in numbers. The reverse is not
    // required: a controller number without a message passes, unless it is in the list below.
    for (int id : messages->messages().keys())
        EXPECT_TRUE(known.contains(id)) << "no controller error " << id;
    // These ids must have a message with a text and at least one solution, so removing one from
    // the catalogue fails here.
    for (int id : {61501, 61500, 61313, 61317, 61318, 61302, 60414, 60039, 60040, 60041, 60042, 60043, 60044, 60045}) {
        const CAppStorageDevMsg* found = messages->findMessage(id);
        ASSERT_TRUE(found) << id;
        EXPECT_FALSE(found->getText().isEmpty());
        EXPECT_GT(found->getSolutionCount(), 0);
    }
    // The text for 61501 has to keep its %3 mark; a rewording that drops it fails.
    EXPECT_TRUE(messages->findMessage(61501)->getText().contains(QStringLiteral("%3")));
}
