/*
 * Compares the parameters of the connected device with a master file, and creates new master files
 * from a template. A button leads through slotForwardBtnSignals to a file dialog or straight to
 * slotRequestFpDataFromDevice, which checks and loads an XML file, keeps its two parameter lists
 * and emits a read request for each. The answers return to slotProcessParameterResponse, where the
 * tag selects either comparison and display or the collection of values for a new file. A request
 * must precede its answer, because both paths check the values against the lists that the request
 * loaded. Comparison rows stay in m_serviceResults and m_userResults, from which the text report
 * is written.
 */
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticFingerprint_Gui.h"

#include "Pkg_Description/CAppReaderVisualizationDefinition.h"
#include "Pkg_Description/CAppXmlCrcGenerator.h"
#include "Pkg_File/CAppFile.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/FingerprintReport.h"
#include "Source_App/CAppManagement.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CAppSettings.h"
#include "Source_App/CAppSettingsKeys.h"
#include "Source_App/CException.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiMessageBox.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryFile>

#include <ui_C_UiTabStaticFingerprint_Gui.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
const QString kFingerprintSource = QStringLiteral("Pkg_Ui\\Pkg_UiTab\\Pkg_UiTabStatic\\C_UiTabStaticFingerprint_Gui");
const QString kFsdFilter = QStringLiteral("FSD files (*.fsd)");
const QString kTxtFilter = QStringLiteral("txt files (*.txt)");
const QString kLabelStyle = QStringLiteral("QLabel {font:  bold \"Verdana\"; font-size: 16px; color: rgb(245,245,255);}");
const QString kPassedStyle = QStringLiteral("QLabel {font:  bold \"Verdana\"; font-size: 16px; color: rgb(173,255,47); "
                                            "background:transparent; border: 0px;}");
const QString kFailedStyle =
    QStringLiteral("QLabel {font:  bold \"Verdana\"; font-size: 16px; color: rgb(217,0,0); "
                   "background-color: rgb(167,178,215); border: 1px solid rgb(245,245,255);}");
constexpr int kResultColumns = 6;
constexpr int kDescriptionColumn = 3;
constexpr int kMessageKind = 3;
constexpr int kDeviceInfoMinimumWidth = 60;
// The text handler's answer for a key without text begins with it.
const QString kUnknownTextMark = QStringLiteral("#!:");

// The three accessors below hold replaceable hooks in function-local statics, so they exist at
// first use whatever the initialisation order, and all tabs share them. An empty hook means the
// normal behaviour: the file dialog, the message box or the system time.
C_UiTabStaticFingerprint::FileChooser& fileChooser()
{
    static C_UiTabStaticFingerprint::FileChooser chooser;
    return chooser;
}

C_UiTabStaticFingerprint::InformationBox& informationBox()
{
    static C_UiTabStaticFingerprint::InformationBox box;
    return box;
}

C_UiTabStaticFingerprint::Clock& clockSource()
{
    static C_UiTabStaticFingerprint::Clock now;
    return now;
}

// File names, the date in a master file and the time in a report all come from here, so a replaced
// clock changes them together.
QDateTime now() { return clockSource() ? clockSource()() : QDateTime::currentDateTime(); }

// The device values of the last answers tagged 4 and 5: the program's one
// master-file creation collects them here.
CComParamValList& keptServiceValues()
{
    // Static, so the values are shared by all tab objects and outlive each of them. The same holds
    // for keptUserValues.
    static CComParamValList values;
    return values;
}

CComParamValList& keptUserValues()
{
    static CComParamValList values;
    return values;
}

QString text(const char* key) { return CGuiTextHandler::getInstance()->getText(QLatin1String(key)); }

// The slots end their exceptions here, so that none of these reaches the Qt event loop.
void report(const CException& exception)
{
    CMessageHandler::getInstance()->handleException(exception, nullptr, "", kMessageKind, true);
}

[[noreturn]] void throwFailure(const char* function, int line, int code, const QString& detail)
{
    throw CException(kFingerprintSource, QLatin1String(function), line, code, detail);
}

FingerprintIdentity identityOf(const CComDeviceInfo& info)
{
    FingerprintIdentity identity;
    identity.deviceType = info.devType;
    identity.integrationLevel = info.il;
    identity.description = info.description;
    identity.softwareVersion = info.swVersionText;
    return identity;
}

// The device's answer for a new master file must hold, for every parameter
// of the template's list, a good read of that id with its sub-index and type.
void checkMasterAnswer(const CComParamValList* wanted, const CComParamValList& answer, const QString& listName)
{
    const char* function = "createMasterFile";
    if (!wanted)
        throwFailure(function, __LINE__, TOOL_ERROR_GUI_UNEXPECTED_VALUE,
              QStringLiteral("The template has no ") + listName + QStringLiteral(" parameter list."));
    // Equal sizes together with the search below also catch a foreign id. With 10 and 11 wanted
    // and 10 and 12 received, the sizes agree but 11 is reported as missing.
    if (wanted->size() != answer.size())
        throwFailure(function, __LINE__, TOOL_ERROR_GUI_UNEXPECTED_VALUE, QStringLiteral("Parameter lists don't match in size"));
    for (const CComParamVal& definition : *wanted) {
        const QString id = QString::number(definition.getId());
        int at = -1;
        for (int i = 0; i < answer.size() && at < 0; ++i) {
            // Ids are compared by their low 16 bits, so -1 and 65535 count as the same id. The
            // first match is taken; a later entry with the same id is not looked at.
            if (quint16(answer.at(i).getId()) == quint16(definition.getId()))
                at = i;
        }
        if (at < 0)
            throwFailure(function, __LINE__, TOOL_ERROR_GUI_UNEXPECTED_VALUE,
                  QStringLiteral("Parameter ") + id + QStringLiteral(" is missing in List."));
        const CComParamVal& value = answer.at(at);
        // The read error is tested before sub-index and type, so that a failed read is reported
        // with its own cause and not as a mismatch.
        if (!comIsSuccess(value.getErrorCode()))
            throwFailure(function, __LINE__, TOOL_ERROR_GUI_UNEXPECTED_VALUE,
                  QStringLiteral("Parameter ") + id + QStringLiteral(" could not be read: ") +
                      CMessageHandler::getErrorText(value.getErrorCode()));
        if (value.getSubId() != definition.getSubId())
            throwFailure(function, __LINE__, TOOL_ERROR_GUI_UNEXPECTED_VALUE,
                  QStringLiteral("SubId-mismatch in Parameter ") + id);
        if (value.getDataType() != definition.getDataType())
            throwFailure(function, __LINE__, TOOL_ERROR_GUI_UNEXPECTED_VALUE,
                  QStringLiteral("DataType-mismatch in Parameter ") + id);
    }
}
} // namespace

// Returns the chooser that was active, so the caller can put it back later. The moved-from static
// is assigned at once and is not used in between. The two setters below work the same way.
C_UiTabStaticFingerprint::FileChooser C_UiTabStaticFingerprint::setFileChooser(FileChooser chooser)
{
    FileChooser previous = std::move(fileChooser());
    fileChooser() = std::move(chooser);
    return previous;
}

C_UiTabStaticFingerprint::InformationBox C_UiTabStaticFingerprint::setInformationBox(InformationBox box)
{
    InformationBox previous = std::move(informationBox());
    informationBox() = std::move(box);
    return previous;
}

C_UiTabStaticFingerprint::Clock C_UiTabStaticFingerprint::setClock(Clock newClock)
{
    Clock previous = std::move(clockSource());
    clockSource() = std::move(newClock);
    return previous;
}

C_UiTabStaticFingerprint::C_UiTabStaticFingerprint(QWidget* parent, const CComDeviceInfo& deviceInfo)
    : C_UiTab(parent), m_pUi(new Ui::C_UiTabStaticFingerprint_Gui_ui()), m_deviceInfo(deviceInfo),
      m_dataFolder(QDir::currentPath())
{
    // Registered under its qualified name, the spelling used in the slot signatures, so the enum
    // can also be passed as an argument of a queued connection.
    qRegisterMetaType<C_UiTabStaticFingerprint::E_paramCategory>("C_UiTabStaticFingerprint::E_paramCategory");
    m_pUi->setupUi(this);
    initialize();
    setDescription(QStringLiteral("Fingerprint"));
    setTitleKey(QStringLiteral("TOOL_FINGERPRINT_TAB_TITLE"));
    connectSignalsToSlots();
}

C_UiTabStaticFingerprint::~C_UiTabStaticFingerprint() { delete m_pUi; }

QString C_UiTabStaticFingerprint::templatePath() const
{
    // m_dataFolder starts as the working directory at construction, so a later change of that
    // directory does not move the template.
    return QDir(m_dataFolder).absoluteFilePath(QLatin1String(FINGERPRINT_TEMPLATE_PATH));
}

void C_UiTabStaticFingerprint::initialize()
{
    for (QPushButton* button : {m_pUi->m_pButtonCompare, m_pUi->m_pButtonCreateMasterFile, m_pUi->m_pButtonFileBrowse,
                                m_pUi->m_pButtonSaveResults})
        button->setProperty("QPushButton", true);
    m_pUi->m_pButtonSaveResults->setEnabled(false);
    for (QLabel* label : {m_pUi->m_pLabelFilePath, m_pUi->m_pLabelDeviceInfo, m_pUi->m_pLabelServiceParams,
                          m_pUi->m_pLabelUserParams})
        label->setProperty("QLabelTextWhite", true);
    m_pUi->m_pLabelResult->setStyleSheet(kLabelStyle);
    m_pUi->m_pLabelResultColored->setStyleSheet(kLabelStyle);

    QVariant stored;
    // This is the path that openFileDialog stored when a master file was opened. If there is none,
    // the variant stays invalid and the field is left empty.
    readSettingsValue(AppSettings::kFsdPath, AppSettings::kGroupFingerprint, &stored);
    m_pUi->m_pLineEditFilePath->setText(stored.isValid() ? stored.toString() : QString());

    m_pUi->m_pScrollArea->setStyleSheet(QStringLiteral("background: transparent;"));
    m_pUi->m_pTableViewServiceParameters->setStyleSheet(QStringLiteral("background: white;"));
    m_pUi->m_pTableViewUserParameters->setStyleSheet(QStringLiteral("background: white;"));

    // Children of the tab, so that they go with it.
    m_pServiceTableModel = new QStandardItemModel(0, kResultColumns, this);
    m_pUserTableModel = new QStandardItemModel(0, kResultColumns, this);
    m_pDeviceInfoModel = new QStandardItemModel(2, 1, this);
    m_pUi->m_pTableViewDeviceInfo->setModel(m_pDeviceInfoModel);
    m_pUi->m_pTableViewServiceParameters->setModel(m_pServiceTableModel);
    m_pUi->m_pTableViewUserParameters->setModel(m_pUserTableModel);

    m_pUi->m_pTableViewDeviceInfo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The models must be attached before these calls. slotUpdateTableView hides the result
    // widgets, and slotRetranslate comes last because it derives the result text from the hidden
    // state of the tables; it also fills m_columnTitles, which later results need.
    showDeviceInfo();
    slotUpdateTableView(e_pc_deleteAll);
    slotRetranslate();
}

void C_UiTabStaticFingerprint::connectSignalsToSlots()
{
    for (QPushButton* button : {m_pUi->m_pButtonFileBrowse, m_pUi->m_pButtonCompare, m_pUi->m_pButtonCreateMasterFile,
                                m_pUi->m_pButtonSaveResults}) {
        // A connection by name is checked only at run time. A failure leaves the constructor as an
        // exception, so no page appears with a dead button.
        if (!connect(button, SIGNAL(clicked()), this, SLOT(slotForwardBtnSignals())))
            throwFailure("connectSignalsToSlots", __LINE__, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
    }
}

void C_UiTabStaticFingerprint::slotForwardBtnSignals()
{
    // sender() is set only while a signal is being delivered. A plain call gives null and ends in
    // the last branch, for which openFileDialog returns an empty string without showing anything.
    QObject* button = sender();
    if (button == m_pUi->m_pButtonCompare)
        slotRequestFpDataFromDevice(e_pc_fingerprint);
    else if (button == m_pUi->m_pButtonFileBrowse)
        openFileDialog(e_dk_openMasterFile);
    else if (button == m_pUi->m_pButtonSaveResults)
        openFileDialog(e_dk_saveResults);
    else if (button == m_pUi->m_pButtonCreateMasterFile)
        openFileDialog(e_dk_saveMasterFile);
    else
        openFileDialog(e_dk_none);
}

void C_UiTabStaticFingerprint::setDeviceInfo(const CComDeviceInfo& deviceInfo)
{
    m_deviceInfo = deviceInfo;
    showDeviceInfo();
}

void C_UiTabStaticFingerprint::showEvent(QShowEvent* event)
{
    C_UiTab::showEvent(event);
    // Called for its side effect: the device may have changed while the tab was hidden.
    currentDeviceInfo();
}

CComDeviceInfo C_UiTabStaticFingerprint::currentDeviceInfo()
{
    // More than a getter: it replaces whatever the constructor or setDeviceInfo stored by the
    // program-wide device info and redraws the small table. Code that reads m_deviceInfo for a
    // name or a report calls this first.
    m_deviceInfo = CAppManagement::s_connectedDeviceInfo;
    showDeviceInfo();
    return m_deviceInfo;
}

void C_UiTabStaticFingerprint::showDeviceInfo()
{
    if (!m_pDeviceInfoModel)
        return;
    // No device known (type 0): no values to show.
    const bool known = m_deviceInfo.devType != 0;
    const int values[] = {m_deviceInfo.devType, m_deviceInfo.il};
    for (int row = 0; row < 2; ++row) {
        // New items are made on each call; setItem gives them to the model, which deletes the ones
        // they replace.
        auto* item = new QStandardItem(known ? QString::number(values[row]) : QString());
        item->setTextAlignment(Qt::AlignCenter);
        m_pDeviceInfoModel->setItem(row, 0, item);
    }
    fitDeviceInfo();
}

void C_UiTabStaticFingerprint::fitDeviceInfo()
{
    // Header labels and values both readable: sized by their contents, the
    // columns as wide as the table leaves them (no empty strip at the right).
    QTableView* info = m_pUi->m_pTableViewDeviceInfo;
    info->resizeColumnsToContents();
    // Only column 0 is measured, and its width, at least 60, is applied to each column.
    const int columnWidth = qMax(info->columnWidth(0), kDeviceInfoMinimumWidth);
    for (int column = 0; column < m_pDeviceInfoModel->columnCount(); ++column)
        info->setColumnWidth(column, columnWidth);
    // With a header of 120, one column of 60 and two rows of 30, the table becomes 120 + 60 + 2 =
    // 182 wide and 2 * 30 + 2 = 62 high. The height of row 0 stands for both rows.
    info->setFixedSize(info->verticalHeader()->sizeHint().width() + m_pDeviceInfoModel->columnCount() * columnWidth + 2,
                       m_pDeviceInfoModel->rowCount() * info->rowHeight(0) + 2);
}

QString C_UiTabStaticFingerprint::deviceBaseName() const
{
    // Only ASCII letters and digits survive, because the text becomes part of a file name. "ABC-12
    // x" with integration level 3 gives "ABC12x_IL3_" followed by the current day. No extension is
    // added here.
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9]"));
    QString description = m_deviceInfo.description;
    description.remove(other);
    return description + QStringLiteral("_IL") + QString::number(m_deviceInfo.il) +
           now().date().toString(QStringLiteral("_yyyy-MM-dd"));
}

// Shows the dialog and also acts on the choice before returning it. The result is empty for an
// unknown kind and for a cancelled dialog, and in both cases nothing has been changed by a choice.
QString C_UiTabStaticFingerprint::openFileDialog(int dialogKind)
{
    if (dialogKind != e_dk_saveMasterFile && dialogKind != e_dk_saveResults && dialogKind != e_dk_openMasterFile)
        return QString();
    const QString path = m_pUi->m_pLineEditFilePath->text();
    const QString folder = dialogFolder();
    // Has to run before the switch, since deviceBaseName builds the suggested name from
    // m_deviceInfo.
    currentDeviceInfo();
    QString caption;
    QString start;
    QString filter = kFsdFilter;
    switch (dialogKind) {
    case e_dk_saveMasterFile:
        caption = text("TOOL_FINGERPRINT_SAVE_MASTER_FILE_DIALOG_HEADER");
        start = folder + QLatin1Char('/') + deviceBaseName();
        break;
    case e_dk_saveResults:
        caption = text("TOOL_FINGERPRINT_SAVE_FAILURE_FILE_DIALOG_HEADER");
        start = folder + QLatin1Char('/') + deviceBaseName() + QStringLiteral("_fingerprint_results");
        filter = kTxtFilter;
        break;
    default:
        caption = text("TOOL_FINGERPRINT_OPEN_FILE_DIALOG_HEADER");
        start = path.isEmpty() ? folder : QFileInfo(path).absoluteFilePath();
        break;
    }
    QString chosen;
    if (fileChooser()) {
        chosen = fileChooser()(dialogKind, this, caption, start, filter);
    } else if (dialogKind == e_dk_openMasterFile) {
        chosen = QFileDialog::getOpenFileName(this, caption, start, filter);
    } else {
        chosen = QFileDialog::getSaveFileName(this, caption, start, filter);
    }
    if (chosen.isEmpty())
        return chosen;
    // Set only after a real choice, so a cancelled dialog keeps the folder of the last one. From
    // now on this folder takes precedence in dialogFolder.
    m_lastChosenFolder = QFileInfo(chosen).absolutePath();
    switch (dialogKind) {
    case e_dk_saveMasterFile:
        // The target is stored before the request goes out, because writeMasterFile reads it when
        // the answers arrive, even if that happens inside the request.
        m_newMasterFile = QFileInfo(chosen);
        slotRequestFpDataFromDevice(e_pc_masterFile);
        break;
    case e_dk_saveResults:
        m_saveFileInfo = QFileInfo(chosen);
        slotSaveResults();
        break;
    default:
        m_pUi->m_pLineEditFilePath->setText(chosen);
        // Only an opened master file is remembered for the next run. A newly created one changes
        // neither the path field nor the setting.
        writeSettingsValue(AppSettings::kFsdPath, AppSettings::kGroupFingerprint, chosen);
        break;
    }
    return chosen;
}

QString C_UiTabStaticFingerprint::dialogFolder() const
{
    if (!m_lastChosenFolder.isEmpty())
        return m_lastChosenFolder;
    // the master file named in the path field was chosen in an earlier run
    const QString path = m_pUi->m_pLineEditFilePath->text();
    // A remembered path counts only while its directory still exists; otherwise the dialog starts
    // in the working directory.
    if (!path.isEmpty() && QFileInfo(path).absoluteDir().exists())
        return QFileInfo(path).absolutePath();
    return QDir::currentPath();
}

// --- master files ------------------------------------------------------------------------------

bool C_UiTabStaticFingerprint::checkAuthCode(const QString& filePath, int expectedResult, quint16* checksum)
{
    QString key;
    quint16 value = 0;
    // Expecting kAuthCodeWritten switches generateCrc to writing, so this check can change the
    // file. With another expected result no option is set.
    int options = expectedResult == kAuthCodeWritten ? CAppXmlCrcGenerator::kOptionWrite : 0;
    const int result =
        CAppXmlCrcGenerator::generateCrc(filePath, QLatin1String(FINGERPRINT_SCOPE_ELEMENT), key, value, options);
    // Filled in even when the function goes on to return false; callers that do not need the value
    // pass no pointer.
    if (checksum)
        *checksum = value;
    // A new file whose copied code happens to match needs no rewrite.
    if (expectedResult == kAuthCodeWritten)
        return result == kAuthCodeWritten || result == kAuthCodeMatches;
    return result == expectedResult;
}

CAppSmartStorageFingerprint C_UiTabStaticFingerprint::readFingerprintDataFromXmlFile(const QString& filePath)
{
    const char* function = "readFingerprintDataFromXmlFile";
    // The integrity code is tested before the file is parsed, so the reader gets no content whose
    // code does not match.
    if (!checkAuthCode(filePath, kAuthCodeMatches))
        throwFailure(function, __LINE__, TOOL_ERROR_XML_FILE_NOT_AUTHENTIC, QStringLiteral("File: ") + filePath);
    QString outside;
    // The code is generated for the scope element alone. A matching code says nothing about
    // fingerprint elements elsewhere in the file, so these make the file fail as well.
    if (!fingerprintElementsInsideScope(filePath, &outside))
        throwFailure(function, __LINE__, TOOL_ERROR_XML_FILE_NOT_AUTHENTIC,
              QStringLiteral("File: ") + filePath + QLatin1Char('\n') + outside);
    CAppReaderVisuDef reader{QString()};
    CAppStorageVisuDef* model = reader.createVisuDefFromFile(filePath);
    if (!model)
        throwFailure(function, __LINE__, TOOL_ERROR_GUI_UNEXPECTED_VALUE, QStringLiteral("Couldn't read visualization definition."));
    CAppSmartStorageFingerprint fingerprint;
    // Only the first device and its first software version are looked at. If either is missing,
    // the fingerprint stays empty and is refused below.
    if (CAppStorageDev* device = model->getFirstDev()) {
        if (CAppStorageSwVersion* version = device->getFirstSwVersion())
            fingerprint = version->getFingerprint();
    }
    // The fingerprint's lists live in its shared block, not in the model.
    releaseDescriptionModel(model);
    // Tested after the model has been released, so that this exception does not leak it.
    if (fingerprint.isEmpty())
        throwFailure(function, __LINE__, TOOL_ERROR_GUI_UNEXPECTED_VALUE, QString());
    return fingerprint;
}

void C_UiTabStaticFingerprint::createMasterFile(CComParamValList values, int additionalParam)
{
    // The service answer is only stored; the user answer starts the writing. The service values
    // must therefore come first, which is the order in which slotRequestFpDataFromDevice asks for
    // them.
    if (additionalParam == e_pc_masterFile_service) {
        keptServiceValues() = values;
        return;
    }
    if (additionalParam != e_pc_masterFile_user) {
        report(CException(kFingerprintSource, QStringLiteral("createMasterFile"), __LINE__,
                          TOOL_ERROR_GUI_UNEXPECTED_VALUE, QString()));
        return;
    }
    keptUserValues() = values;
    try {
        writeMasterFile();
    } catch (const CException& exception) {
        report(exception);
    }
}

void C_UiTabStaticFingerprint::writeMasterFile()
{
    const char* function = "createMasterFile";
    const CComParamValList& service = keptServiceValues();
    const CComParamValList& user = keptUserValues();
    if (service.isEmpty())
        throwFailure(function, __LINE__, TOOL_ERROR_GUI_UNEXPECTED_VALUE,
              QStringLiteral("Service parameter list received but list is empty."));
    if (user.isEmpty())
        throwFailure(function, __LINE__, TOOL_ERROR_GUI_UNEXPECTED_VALUE,
              QStringLiteral("User parameter list received but list is empty."));
    // Both answers are checked in full before a file is touched, so an incomplete read leaves an
    // existing target as it was.
    checkMasterAnswer(m_pMasterServiceParams, service, QStringLiteral("service"));
    checkMasterAnswer(m_pMasterUserParams, user, QStringLiteral("user"));

    const QString templateFile = templatePath();
    // The template passed the same checks when the request was made, but it may have changed on
    // disk before the answers came, and it is read again here.
    if (!checkAuthCode(templateFile, kAuthCodeMatches))
        throwFailure(function, __LINE__, TOOL_ERROR_XML_FILE_NOT_AUTHENTIC, QStringLiteral("File: ") + templateFile);
    QString outside;
    if (!fingerprintElementsInsideScope(templateFile, &outside))
        throwFailure(function, __LINE__, TOOL_ERROR_XML_FILE_NOT_AUTHENTIC,
              QStringLiteral("File: ") + templateFile + QLatin1Char('\n') + outside);
    QFile source(templateFile);
    if (!CAppFile::genericOpen(source, 0, QIODevice::ReadOnly))
        return; // reported by genericOpen
    const QByteArray templateText = source.readAll();
    source.close();

    const QString target = m_newMasterFile.filePath().isEmpty() ? QString() : m_newMasterFile.absoluteFilePath();
    if (target.isEmpty())
        throwFailure(function, __LINE__, TOOL_ERROR_GUI_NO_FILE_SELECTED, QString());
    // The identity is fetched at the moment of writing, so the file describes the device that is
    // connected now.
    const FingerprintPlaceholderTable table =
        fingerprintPlaceholders(identityOf(currentDeviceInfo()), service, user);
    QByteArray filled;
    QString unknown;
    // If the template cannot be filled, this ends the work before a temporary file exists, with
    // the detail in unknown.
    if (!fingerprintFillTemplate(templateText, table, now().date(), &filled, &unknown))
        throwFailure(function, __LINE__, TOOL_ERROR_GUI_UNEXPECTED_VALUE, unknown);

    // Built beside the target under a temporary name; the target is
    // replaced only by a complete file with its integrity code.
    QTemporaryFile building(target + QStringLiteral(".XXXXXX"));
    // Until setAutoRemove(false) below, each exception makes the destructor of building delete the
    // temporary file, so the error paths need no clean-up of their own.
    if (!building.open())
        throwFailure(function, __LINE__, TOOL_ERROR_FILE_OPEN_ERROR,
              QStringLiteral("File: ") + target + QLatin1Char('\n') + building.errorString());
    const QString buildingName = building.fileName();
    // A short write counts as a failure, and the flush brings out errors of buffered data while
    // they can still be reported.
    if (building.write(filled) != filled.size() || !building.flush())
        throwFailure(function, __LINE__, TOOL_ERROR_FILE_WRITE_ERROR,
              QStringLiteral("File: ") + target + QLatin1Char('\n') + building.errorString());
    // checkAuthCode works on the file by its name, so the content has to be complete and the
    // handle closed first.
    building.close();
    // The first call puts the integrity code into the file, the second reads the file again and
    // confirms that the code matches.
    if (!checkAuthCode(buildingName, kAuthCodeWritten) || !checkAuthCode(buildingName, kAuthCodeMatches))
        throwFailure(function, __LINE__, TOOL_ERROR_GUI_UNEXPECTED_VALUE,
              QStringLiteral("Couldn't create authentication code for file:\n      ") + target);
    // A QTemporaryFile is created for its owner alone, and the renamed file would keep that. This
    // lets group and others read the master file.
    QFile::setPermissions(buildingName, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                            QFileDevice::ReadOther);
    // std::rename is used because QFile::rename refuses a target that already exists. Having the
    // temporary file in the same folder keeps both names on one file system, which a rename needs.
    if (std::rename(QFile::encodeName(buildingName).constData(), QFile::encodeName(target).constData()) != 0)
        throwFailure(function, __LINE__, TOOL_ERROR_FILE_RENAME_ERROR,
              QStringLiteral("File: ") + target + QLatin1Char('\n') + QString::fromLocal8Bit(std::strerror(errno)));
    // The temporary name is gone after the rename, so the destructor must not try to remove it any
    // more.
    building.setAutoRemove(false);
    showSuccess(target);
}

void C_UiTabStaticFingerprint::showSuccess(const QString& path)
{
    CGuiMessage message;
    message.setText(text("TOOL_ERROR_FILE_WRITE_SUCCESSFUL"));
    message.setDetails({QStringLiteral("File saved as ") + path});
    // An installed hook replaces the message box completely, so no modal window opens.
    if (informationBox()) {
        informationBox()(this, message);
        return;
    }
    CGuiMessageBox box(true);
    box.showMessageBoxInformation(this, message, true);
}

// --- requests and answers ----------------------------------------------------------------------

void C_UiTabStaticFingerprint::slotRequestFpDataFromDevice(C_UiTabStaticFingerprint::E_paramCategory category)
{
    try {
        QString path;
        // A comparison uses the file named in the path field, a new master file uses the template.
        // Nothing is requested from the device until that file has been read and accepted.
        if (category == e_pc_fingerprint) {
            path = m_pUi->m_pLineEditFilePath->text();
            if (path.isEmpty())
                throwFailure("slotRequestFpDataFromDevice", __LINE__, TOOL_ERROR_GUI_NO_FILE_SELECTED, QString());
        } else {
            path = templatePath();
        }
        const CAppSmartStorageFingerprint fingerprint = readFingerprintDataFromXmlFile(path);
        // The copy goes into a member first and the two pointers are taken from that member,
        // because they refer to lists that the fingerprint keeps alive. Pointers taken from the
        // local object could dangle once the answers arrive. A null pointer means that the file
        // lacks the set.
        m_masterFingerprint = fingerprint;
        m_pMasterServiceParams = m_masterFingerprint.getServiceParameters();
        m_pMasterUserParams = m_masterFingerprint.getUserParameters();
        currentDeviceInfo();
        if (category == e_pc_fingerprint) {
            // A set the file lacks is not requested: it fails with one row.
            const struct {
                const CComParamValList* master;
                E_paramCategory tag;
            } sets[] = {{m_pMasterServiceParams, e_pc_fingerprint_service}, {m_pMasterUserParams, e_pc_fingerprint_user}};
            for (const auto& set : sets) {
                if (set.master)
                    emit signalRequestParamValues(set.master->toParamDefList(), set.tag);
                else
                    slotProcessParameterResponse(CComParamValList(), this, set.tag);
            }
        } else if (category == e_pc_masterFile) {
            // A new master file needs both lists, so this is settled before the first request and
            // no half set of answers is collected.
            if (!m_pMasterServiceParams || !m_pMasterUserParams)
                throwFailure("slotRequestFpDataFromDevice", __LINE__, TOOL_ERROR_GUI_UNEXPECTED_VALUE,
                      QStringLiteral("The template lacks the ") +
                          QLatin1String(m_pMasterServiceParams ? "user" : "service") + QStringLiteral(" parameter list."));
            // Service goes first: the answer tagged e_pc_masterFile_user triggers the writing and
            // expects the service values to be there.
            emit signalRequestParamValues(m_pMasterServiceParams->toParamDefList(), e_pc_masterFile_service);
            emit signalRequestParamValues(m_pMasterUserParams->toParamDefList(), e_pc_masterFile_user);
        }
    } catch (const CException& exception) {
        report(exception);
    }
}

void C_UiTabStaticFingerprint::slotProcessParameterResponse(CComParamValList receivedValues, QObject* sender,
                                                            int additionalParam)
{
    // An answer carries the object that asked for it; those meant for another requester are
    // dropped here.
    if (sender != this)
        return;
    try {
        CAppParameterComparison* comparison = CAppParameterComparison::getInstance();
        switch (additionalParam) {
        case e_pc_fingerprint_service:
            // The order matters: the rows are stored, their descriptions replaced by captions, and
            // only then handed to the table model.
            m_serviceResults = comparison->compare(m_pMasterServiceParams, receivedValues);
            showCaptions(m_serviceResults);
            slotUpdateTableView(e_pc_fingerprint_service);
            break;
        case e_pc_fingerprint_user:
            m_userResults = comparison->compare(m_pMasterUserParams, receivedValues);
            showCaptions(m_userResults);
            slotUpdateTableView(e_pc_fingerprint_user);
            break;
        case e_pc_masterFile_service:
        case e_pc_masterFile_user:
            createMasterFile(receivedValues, additionalParam);
            break;
        default:
            throwFailure("slotProcessParameterResponse", __LINE__, TOOL_ERROR_GUI_UNEXPECTED_VALUE, QString());
        }
    } catch (const CException& exception) {
        report(exception);
    }
}

// --- page --------------------------------------------------------------------------------------

void C_UiTabStaticFingerprint::showCaptions(QList<S_CompareResultRow>& rows) const
{
    // These index m_pTexts, not the table: the description is text 2 here but column 3 in
    // kDescriptionColumn.
    constexpr int kIdText = 1;
    constexpr int kDescriptionText = 2;
    for (S_CompareResultRow& row : rows) {
        QStandardItem* idItem = row.m_pTexts[kIdText];
        QStandardItem* description = row.m_pTexts[kDescriptionText];
        bool ok = false;
        // If the id text is not a number, or no caption is known for it, the row keeps the
        // description it came with.
        const int id = idItem ? idItem->text().trimmed().toInt(&ok) : 0;
        const QString textId = ok ? m_captionTextIds.value(id) : QString();
        if (textId.isEmpty() || !description)
            continue;
        const QString caption = CGuiTextHandler::getInstance()->getText(textId);
        // The text handler answers an unknown key with a marked text instead of an empty one, so
        // both forms have to be rejected.
        if (caption.isEmpty() || caption.startsWith(kUnknownTextMark))
            continue;
        const QString name = description->text();
        // Leading blanks are kept as indentation. "  Speed" gives an indent of 2: the tool tip
        // becomes "Speed" and the cell shows two blanks followed by the caption.
        int indent = 0;
        while (indent < name.size() && name.at(indent).isSpace())
            ++indent;
        description->setToolTip(name.mid(indent));
        description->setText(name.left(indent) + caption);
    }
}

void C_UiTabStaticFingerprint::slotUpdateTableView(C_UiTabStaticFingerprint::E_paramCategory category)
{
    if (category == e_pc_deleteAll) {
        // The rows' items go with the models.
        m_serviceResults.clear();
        m_userResults.clear();
        m_pServiceTableModel->clear();
        m_pUserTableModel->clear();
        for (QWidget* widget : std::initializer_list<QWidget*>{
                 m_pUi->m_pTableViewServiceParameters, m_pUi->m_pTableViewUserParameters, m_pUi->m_pLabelResultColored,
                 m_pUi->m_pLabelResult, m_pUi->m_pLabelServiceParams, m_pUi->m_pLabelUserParams})
            widget->hide();
        m_pUi->m_pButtonSaveResults->setEnabled(false);
        return;
    }
    // Any category other than e_pc_deleteAll and the service one is treated as the user set.
    const bool service = category == e_pc_fingerprint_service;
    QStandardItemModel* model = service ? m_pServiceTableModel.data() : m_pUserTableModel.data();
    QTableView* table = service ? m_pUi->m_pTableViewServiceParameters : m_pUi->m_pTableViewUserParameters;
    QTableView* otherTable = service ? m_pUi->m_pTableViewUserParameters : m_pUi->m_pTableViewServiceParameters;
    QLabel* title = service ? m_pUi->m_pLabelServiceParams : m_pUi->m_pLabelUserParams;
    const QList<S_CompareResultRow>& rows = service ? m_serviceResults : m_userResults;

    // clear() deletes the items of the previous answer and removes the columns and header labels
    // too, which is why the labels are set again below.
    model->clear();
    m_pUi->m_pLabelResult->show();
    m_pUi->m_pLabelResultColored->show();
    if (rows.isEmpty()) {
        table->hide();
        title->hide();
        // One set without differences is not yet a pass: with two service rows showing and no user
        // rows, the label stays at failed. An older failure in the other table also counts until
        // its own answer has come. isHidden is used because isVisible would be false whenever the
        // tab itself is not showing.
        if (otherTable->isHidden()) {
            m_pUi->m_pLabelResultColored->setText(text("TOOL_FINGERPRINT_LABEL_RESULT_PASSED"));
            m_pUi->m_pLabelResultColored->setStyleSheet(kPassedStyle);
            m_pUi->m_pButtonSaveResults->setEnabled(false);
        }
    } else {
        table->show();
        title->show();
        m_pUi->m_pButtonSaveResults->setEnabled(true);
        m_pUi->m_pLabelResultColored->setText(text("TOOL_FINGERPRINT_LABEL_RESULT_FAILED"));
        m_pUi->m_pLabelResultColored->setStyleSheet(kFailedStyle);
        // The labels create the six columns. They are needed before the header loop, since a
        // resize mode can be set only for a section that exists, and that loop covers both tables.
        for (QStandardItemModel* each : {m_pServiceTableModel.data(), m_pUserTableModel.data()})
            each->setHorizontalHeaderLabels(m_columnTitles);
        for (QTableView* view : {m_pUi->m_pTableViewServiceParameters, m_pUi->m_pTableViewUserParameters}) {
            QHeaderView* header = view->horizontalHeader();
            // The mode for all sections comes first; in the reverse order it would undo the
            // stretch of the description column.
            header->setSectionResizeMode(QHeaderView::ResizeToContents);
            header->setSectionResizeMode(kDescriptionColumn, QHeaderView::Stretch);
            header->setProperty("Fingerprint", true);
        }
        // appendRow gives the items to the model, while the row lists keep plain pointers to them
        // for the report.
        for (const S_CompareResultRow& row : rows)
            model->appendRow(row.items());
        // The table is made as high as its content, so the surrounding area scrolls and not the
        // table. A header of 25 and three rows of 30 give 25 + 2 + 90 = 117.
        int height = table->horizontalHeader()->height() + 2;
        for (int r = 0; r < model->rowCount(); ++r)
            height += table->rowHeight(r);
        table->setFixedHeight(height);
    }
    m_pUi->m_pLabelResultColored->setAccessibleName(m_pUi->m_pLabelResultColored->text());
    fitScrollContent();
}

void C_UiTabStaticFingerprint::fitScrollContent()
{
    QWidget* content = m_pUi->m_pScrollArea->widget();
    if (!content)
        return;
    // The titles and two spacers are counted even while a title is hidden; a table counts only
    // when it is shown.
    int total = m_pUi->m_pLabelServiceParams->height() + m_pUi->m_pLabelUserParams->height() +
                2 * m_pUi->verticalSpacerService->geometry().height();
    if (!m_pUi->m_pTableViewServiceParameters->isHidden())
        total += m_pUi->m_pTableViewServiceParameters->height();
    if (!m_pUi->m_pTableViewUserParameters->isHidden())
        total += m_pUi->m_pTableViewUserParameters->height();
    // A fifth is added as reserve, so a total of 500 becomes 600.
    content->setFixedHeight(total + total / 5);
}

void C_UiTabStaticFingerprint::slotRetranslate()
{
    if (m_pDeviceInfoModel) {
        m_pDeviceInfoModel->setVerticalHeaderLabels(
            {text("TOOL_FINGERPRINT_DEVICE_TYPE"), text("TOOL_FINGERPRINT_INTEGRATION_LEVEL")});
        // Labels in another language have other widths, so the table is measured again.
        fitDeviceInfo();
    }
    // Rebuilt from empty, or each language change would append six more titles. The result tables
    // and the report take their column titles from this list.
    m_columnTitles.clear();
    for (const char* key : {"TOOL_FINGERPRINT_FAILURE_TYPE", "TOOL_FINGERPRINT_FAILURE_DESCRIPTION",
                            "TOOL_FINGERPRINT_PARAM_ID", "TOOL_FINGERPRINT_PARAM_DESCRIPTION",
                            "TOOL_FINGERPRINT_EXPECTED_VALUE", "TOOL_FINGERPRINT_ACTUAL_VALUE"})
        m_columnTitles.append(text(key));

    setWindowTitle(text("CGuiTabStaticFingerprint_UI"));
    const struct {
        QLabel* label;
        const char* key;
    } labels[] = {{m_pUi->m_pLabelFilePath, "TOOL_FINGERPRINT_LABEL_SELECTED_FILE"},
                  {m_pUi->m_pLabelDeviceInfo, "TOOL_FINGERPRINT_DEVICE_INFO"},
                  {m_pUi->m_pLabelResult, "TOOL_FINGERPRINT_LABEL_RESULT"},
                  {m_pUi->m_pLabelServiceParams, "TOOL_FINGERPRINT_LABEL_SERVICE_PARAMS"},
                  {m_pUi->m_pLabelUserParams, "TOOL_FINGERPRINT_LABEL_USER_PARAMS"}};
    for (const auto& entry : labels) {
        entry.label->setText(text(entry.key));
        entry.label->setAccessibleName(entry.label->text());
    }
    const struct {
        QPushButton* button;
        const char* key;
    } buttons[] = {{m_pUi->m_pButtonFileBrowse, "TOOL_FINGERPRINT_BTN_BROWSE"},
                   {m_pUi->m_pButtonSaveResults, "TOOL_FINGERPRINT_BTN_SAVE_RESULTS"},
                   {m_pUi->m_pButtonCreateMasterFile, "TOOL_FINGERPRINT_BTN_CREATE_MASTER_FILE"},
                   {m_pUi->m_pButtonCompare, "TOOL_FINGERPRINT_BTN_COMPARE"}};
    for (const auto& entry : buttons) {
        entry.button->setText(text(entry.key));
        entry.button->setAccessibleName(entry.button->text());
    }
    m_pUi->m_pLineEditFilePath->setAccessibleName(text("TOOL_FINGERPRINT_LABEL_SELECTED_FILE"));
    m_pUi->m_pTableViewDeviceInfo->setAccessibleName(text("TOOL_FINGERPRINT_DEVICE_INFO"));
    m_pUi->m_pTableViewServiceParameters->setAccessibleName(text("TOOL_FINGERPRINT_LABEL_SERVICE_PARAMS"));
    m_pUi->m_pTableViewUserParameters->setAccessibleName(text("TOOL_FINGERPRINT_LABEL_USER_PARAMS"));
    m_pUi->m_pScrollArea->setAccessibleName(text("TOOL_FINGERPRINT_LABEL_RESULT"));

    // No separate flag holds the result: slotUpdateTableView shows a table only when it has rows,
    // so one table that is not hidden means failed. Before the first comparison the text becomes
    // "passed", but the label itself is still hidden.
    const bool failed =
        !m_pUi->m_pTableViewServiceParameters->isHidden() || !m_pUi->m_pTableViewUserParameters->isHidden();
    m_pUi->m_pLabelResultColored->setText(
        text(failed ? "TOOL_FINGERPRINT_LABEL_RESULT_FAILED" : "TOOL_FINGERPRINT_LABEL_RESULT_PASSED"));
    m_pUi->m_pLabelResultColored->setAccessibleName(m_pUi->m_pLabelResultColored->text());
}

void C_UiTabStaticFingerprint::slotSaveResults()
{
    // openFileDialog sets m_saveFileInfo just before it calls this slot.
    const QString target = m_saveFileInfo.absoluteFilePath();
    currentDeviceInfo();
    QList<FingerprintReportSection> sections;
    const struct {
        QLabel* title;
        const QList<S_CompareResultRow>* rows;
    } sets[] = {{m_pUi->m_pLabelServiceParams, &m_serviceResults}, {m_pUi->m_pLabelUserParams, &m_userResults}};
    // Both sections are added even when one has no rows, so the report names each set.
    for (const auto& set : sets) {
        FingerprintReportSection section;
        section.title = set.title->text();
        for (const S_CompareResultRow& row : *set.rows) {
            QStringList fields;
            // The fields are read from the items shown in the table, so the report carries the
            // captions set by showCaptions. The items belong to the table models and must not have
            // been cleared before this point.
            for (QStandardItem* item : row.m_pTexts)
                fields.append(item->text());
            section.rows.append(fields);
        }
        sections.append(section);
    }
    const QByteArray bytes =
        fingerprintReportText(now(), identityOf(m_deviceInfo), m_columnTitles, sections).toUtf8();
    try {
        // Replaced as a whole once complete: a failed write keeps the old file.
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly))
            throwFailure("slotSaveResults", __LINE__, TOOL_ERROR_FILE_OPEN_ERROR,
                  QStringLiteral("File: ") + target + QLatin1Char('\n') + file.errorString());
        // commit() is the step that replaces the target. If the exception is thrown before it, the
        // destructor of QSaveFile discards what was written.
        if (file.write(bytes) != bytes.size() || !file.commit())
            throwFailure("slotSaveResults", __LINE__, TOOL_ERROR_FILE_WRITE_ERROR,
                  QStringLiteral("File: ") + target + QLatin1Char('\n') + file.errorString());
    } catch (const CException& exception) {
        report(exception);
        // Leaves before showSuccess, so a failure is not followed by a success message.
        return;
    }
    showSuccess(target);
}
