// The shipped error catalogues (pc/data/GeneratorErrorCodes) against the
// controller's own catalogues: every error number of its error catalogue
// (message history, pending messages) and every code of its event-history
// catalogue (event log) has a text of its own in every shipped language, so
// that no row of those tabs falls back to "Errorcode: ...". The lists come
// from the controller's catalogue files, so a new number without a text
// fails here.
#include "Source_Gui/CGuiTextHandler.h"

#include "Pkg_Description/CAppXmlErrorBox.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CAppStorageDevErrors.h"
#include "Source_App/CAppStorageVisuDef.h"

#include "testsupport/PcDataFolderCopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

struct CatalogueCode {
    std::uint32_t code;
    const char* name;
};

const std::vector<CatalogueCode>& controllerErrorNumbers()
{
    static const std::vector<CatalogueCode> rows = {
#define KM_ERROR(number, name, kind, unreport) {number, #name},
#define KM_PLATFORM_ERROR(number, name, kind, unreport) {number, #name},
#include "base/ErrorCatalog.def"
#undef KM_PLATFORM_ERROR
#undef KM_ERROR
    };
    return rows;
}

const std::vector<CatalogueCode>& controllerHistoryEventCodes()
{
    static const std::vector<CatalogueCode> rows = {
#define KM_HISTORY_EVENT(code, name) {code, #name},
#include "base/HistoryEventCatalog.def"
#undef KM_HISTORY_EVENT
    };
    return rows;
}

// The generator of the shipped definition and catalogues.
constexpr int kShippedDeviceType = 2;

class ShippedCatalogues : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        saved = QDir::currentPath();
        ASSERT_TRUE(pcCopyDataFolder(QStringLiteral(KM_PC_DATA_DIR), folder.path()));
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        previousBox = CAppXmlErrorBox::setPresenter([this](const QString&, const QString& text) { boxes << text; });
        CGuiTextHandler::deleteInstance();
        handler = CGuiTextHandler::getInstance();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        CGuiTextHandler::deleteInstance();
        CMessageHandler::deleteInstance();
        CAppXmlErrorBox::setPresenter(previousBox);
        QDir::setCurrent(saved);
    }

    // The codes of `rows` that a software version of the shipped generator
    // in the catalogue of `locale` has no text for.
    std::string missing(int locale, const std::vector<CatalogueCode>& rows) const
    {
        const CAppStorageDevErrors* catalogue = handler->getErrorCatalogs().value(locale, nullptr);
        if (catalogue == nullptr)
            return "no catalogue";
        const CAppStorageDev* device = catalogue->findDev(kShippedDeviceType);
        if (device == nullptr || device->getSwVersions().isEmpty())
            return "no generator 2";
        std::string result;
        for (CAppStorageSwVersion* version : device->getSwVersions()) {
            const CAppStorageDevMsgs* messages = version ? version->getDeviceMessages() : nullptr;
            for (const CatalogueCode& row : rows) {
                const CAppStorageDevMsg* message = messages ? messages->findMessage(int(row.code)) : nullptr;
                if (message == nullptr || message->getText().trimmed().isEmpty())
                    result += std::to_string(row.code) + " (" + row.name + ") ";
            }
        }
        return result;
    }

    QTemporaryDir folder;
    QString saved;
    CAppXmlErrorBox::Presenter previousBox;
    QStringList boxes;
    CGuiTextHandler* handler = nullptr;
};

TEST_F(ShippedCatalogues, everyControllerErrorNumberHasATextInEveryLanguage)
{
    ASSERT_FALSE(controllerErrorNumbers().empty());
    ASSERT_FALSE(handler->getErrorCatalogs().isEmpty());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" / ").toStdString();
    for (int locale : handler->getErrorCatalogs().keys())
        EXPECT_EQ(missing(locale, controllerErrorNumbers()), "") << "locale " << locale;
}

TEST_F(ShippedCatalogues, everyEventHistoryCodeHasATextInEveryLanguage)
{
    ASSERT_FALSE(controllerHistoryEventCodes().empty());
    ASSERT_FALSE(handler->getErrorCatalogs().isEmpty());
    for (int locale : handler->getErrorCatalogs().keys())
        EXPECT_EQ(missing(locale, controllerHistoryEventCodes()), "") << "locale " << locale;
}

// Both tabs look their rows up in one id space: an event code must never
// take the text of an error number.
TEST_F(ShippedCatalogues, eventCodesAndErrorNumbersDoNotMeet)
{
    std::set<std::uint32_t> errors;
    for (const CatalogueCode& row : controllerErrorNumbers())
        errors.insert(row.code);
    for (const CatalogueCode& row : controllerHistoryEventCodes())
        EXPECT_EQ(errors.count(row.code), 0u) << row.name;
}

// Through the handler's lookup as the tabs use it: a known code gives its
// text, an unknown one the fallback.
TEST_F(ShippedCatalogues, lookupGivesTheCatalogueTextNotTheFallback)
{
    handler->setDeviceType(QString::number(kShippedDeviceType), QString());
    for (const std::vector<CatalogueCode>* rows : {&controllerErrorNumbers(), &controllerHistoryEventCodes()}) {
        for (const CatalogueCode& row : *rows)
            EXPECT_FALSE(handler->getDevMsgText(int(row.code)).startsWith(QStringLiteral("Errorcode: "))) << row.name;
    }
    EXPECT_EQ(handler->getDevMsgText(0x7FFF0001), QStringLiteral("Errorcode: 7fff0001"));
}

}  // namespace
