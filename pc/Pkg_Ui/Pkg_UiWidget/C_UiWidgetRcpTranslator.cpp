/*
 * Converts a recipe file between its binary form and CSV, with the direction set by a mode number:
 * 0 reads binary and writes CSV, 1 does the reverse. The user names a source and a destination by
 * typing or by dialog, and the convert button runs one read and one write through a file handler
 * that is created on first need. Construction sets only mode and sizes; initialize builds the
 * child widgets and must come before anything that touches them. An LED shows whether the last
 * conversion succeeded for the names now in the fields, so editing either name turns it off. The
 * choice of CSV columns is read from the settings when the handler is created and written back
 * when the widget is destroyed.
 */
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetRcpTranslator.h"

#include "GPF/paramFileHandler.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleBitField_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/GuiWidgetReport.h"
#include "Source_App/CAppDataToCsvInfo.h"
#include "Source_App/CAppSettings.h"
#include "Source_App/CAppSettingsKeys.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <ui_C_UiWidgetModuleRcpFileConverter_Gui.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSharedPointer>

namespace {
using namespace AppWidgetType;

const QString kTranslatorSource = QStringLiteral("Pkg_Ui\\Pkg_UiWidget\\C_UiWidgetRcpTranslator");

constexpr int kTranslatorWidthUnits = 3;
// Limit of both path fields. QLineEdit cuts longer text at this length, also text set by the
// program, so a path has to be read back from the field to know what is really in use.
constexpr int kMaxPathLength = 248;
// These three ids are switched off before the stored settings are applied. The data type is also
// an optional column, so a stored setting can bring it back; the other two are not in that list
// and stay off.
constexpr int kColumnDataType = GPF::GPF_FIELD_DATATYPE;
constexpr int kHeaderMagicNumber = GPF::GPF_FIELD_MAGIC_NUMBER;
constexpr int kHeaderFileVersion = GPF::GPF_FIELD_FILE_VERSION;

// Text keys and fixed texts of one mode; translated when used.
struct ModeKeys {
    const char* srcKey;
    const char* srcFilter;
    const char* desKey;
    const char* desFilter;
};

const char kRcpFilter[] = "Parameter files (*.rcp *.cnf);; All files (*.*)";
const char kCsvFilter[] = "Text files (*.csv);; All files (*.*)";

// The index is the translator mode, so the order of the rows matters: row 0 opens a recipe and
// saves CSV, row 1 opens CSV and saves a recipe. Check the mode before indexing.
const ModeKeys kModeKeys[] = {
    {"TOOL_LABEL_LOAD_RCP_FILE", kRcpFilter, "TOOL_LABEL_SAVE_CSV_FILE", kCsvFilter},
    {"TOOL_LABEL_LOAD_CSV_FILE", kCsvFilter, "TOOL_LABEL_SAVE_RCP_FILE", kRcpFilter},
};

QString text(const char* key) { return CGuiTextHandler::getInstance()->getText(QString::fromLatin1(key)); }

// A settings read counts when its code is one of the "none" codes.
bool settingsReadSucceeded(int code)
{
    // Only the low byte has to be zero for the first test, so a code such as 0x1200 counts as
    // success whatever its upper bits hold. The named codes are accepted in addition.
    return (code & 0xFF) == 0 || code == TOOL_ERROR_FILE_NONE || code == TOOL_ERROR_XML_NONE ||
           code == TOOL_ERROR_SETTINGS_NONE;
}

// The library's text for a result code.
QString libraryErrorText(int result)
{
    // Codes without a case of their own, 2 for instance, get the general text. Success does not
    // reach this function, because handleError returns before asking for a text.
    switch (result) {
    case 1: return QStringLiteral("Data Not Ready");
    case 3: return QStringLiteral("Invalid Input Parameter");
    case 4: return QStringLiteral("Invalid File Handle (File Handle may be NULL)");
    case 5: return QStringLiteral("Incomplete data");
    case 6: return QStringLiteral("File Open Failed");
    case 7: return QStringLiteral("File Read Error");
    case 8: return QStringLiteral("File Write Error");
    case 9: return QStringLiteral("Unknown Receipt File Type");
    case 10: return QStringLiteral("Unknown Magic Number");
    case 11: return QStringLiteral("Unknown CSV File Format");
    default: return QStringLiteral("Receipt File Parser Error ");
    }
}

// Handing out a reference to a function-local static lets setFileChooser assign through it. The
// chooser is therefore shared by all widgets of this class, and it is created empty on first use.
C_UiWidgetRcpTranslator::FileChooser& fileChooser()
{
    static C_UiWidgetRcpTranslator::FileChooser chooser;
    return chooser;
}

QString chooseFile(QWidget* parent, bool save, const QString& caption, const QString& startPath,
                   const QString& filter)
{
    // An installed chooser replaces the Qt dialogs completely. Either way an empty result means
    // that nothing was chosen, and the callers then leave the field and the start path alone.
    if (fileChooser())
        return fileChooser()(parent, save, caption, startPath, filter);
    return save ? QFileDialog::getSaveFileName(parent, caption, startPath, filter)
                : QFileDialog::getOpenFileName(parent, caption, startPath, filter);
}
}

// An enum argument selects this constructor, a plain int the one below, where the number is a mode
// and not a widget type. Every type other than e_wt_rcpToCsvTranslator gives mode 1.
C_UiWidgetRcpTranslator::C_UiWidgetRcpTranslator(QWidget* parent, E_WidgetType_t type)
    : CGuiAbstractWidget(parent)
{
    // The qualified call skips this class's own setWidgetType, which would also set the mode and
    // retranslate before construct has created m_pUi.
    CGuiAbstractWidget::setWidgetType(type);
    m_translatorMode = type == e_wt_rcpToCsvTranslator ? 0 : 1;
    construct();
}

C_UiWidgetRcpTranslator::C_UiWidgetRcpTranslator(QWidget* parent, int mode)
    : CGuiAbstractWidget(parent)
{
    m_translatorMode = mode;
    CGuiAbstractWidget::setWidgetType(mode != 0 ? e_wt_csvToRcpTranslator : e_wt_rcpToCsvTranslator);
    construct();
}

// Shared end of both constructors, run once mode and type are set. It allocates only the holder of
// the child pointers; the children themselves come from setupUi in initialize, and until then
// retranslate returns early.
void C_UiWidgetRcpTranslator::construct()
{
    m_pUi = new Ui::C_UiWidgetModuleRcpFileConverter_Gui();
    storeWidthUnits(kTranslatorWidthUnits);
    // Horizontal stretch by element: index 0 is the path field, 1 the label, 2 the browse button.
    // setupFileRow reads them, so they have to be set before initialize.
    m_elementStretch[0] = 8;
    m_elementStretch[1] = 2;
    m_elementStretch[2] = 1;
    optionalColumns();
    retranslate();
}

// The order matters. As a child widget the LED would otherwise be deleted by the QWidget base,
// which runs after the members holding its bit and text are gone. Deleting m_pUi frees only the
// struct of pointers; the widgets it names belong to this widget and go with the base.
C_UiWidgetRcpTranslator::~C_UiWidgetRcpTranslator()
{
    // The LED's slot refers to the bit and text this widget owns.
    delete m_pConvStateIndicator;
    m_pConvStateIndicator = nullptr;
    delete m_pUi;
    m_pUi = nullptr;
    // Without a handler no column choice was ever loaded, so there is nothing to save. When there
    // is one, the settings must be written first, since saveColumnSettings reads the columns from
    // it.
    if (m_pParamFileHandler) {
        saveColumnSettings();
        delete m_pParamFileHandler;
        m_pParamFileHandler = nullptr;
    }
}

// The columns whose visibility is kept in the settings. Loading and saving both walk this one
// list, so an id added here is handled in both directions.
const QList<int>& C_UiWidgetRcpTranslator::optionalColumns()
{
    static const QList<int> columns = {GPF::GPF_FIELD_INPUT_FILE_NAME,    GPF::GPF_FIELD_DEVICE_TYPE,
                                       GPF::GPF_FIELD_PRODUCT_CODE,       GPF::GPF_FIELD_TIME,
                                       GPF::GPF_FIELD_NUMBER_OF_ENTRIES,  GPF::GPF_FIELD_DATATYPE,
                                       GPF::GPF_FIELD_DESCRIPTION,        GPF::GPF_FIELD_LENGTH};
    return columns;
}

// Builds the texts afresh on each call, so they follow the language selected at that moment. A
// mode other than 0 or 1 gives empty texts, which also keeps kModeKeys from being read out of
// range.
S_RcpModeTexts C_UiWidgetRcpTranslator::translatedModeTexts(int mode)
{
    S_RcpModeTexts texts;
    if (mode != 0 && mode != 1)
        return texts;
    const ModeKeys& keys = kModeKeys[mode];
    texts.srcCaption = text(keys.srcKey);
    texts.srcFilter = QString::fromLatin1(keys.srcFilter);
    texts.srcDir = QDir::currentPath();
    texts.desCaption = text(keys.desKey);
    texts.desFilter = QString::fromLatin1(keys.desFilter);
    texts.desDir = QDir::currentPath();
    texts.srcLabel = texts.srcCaption;
    texts.desLabel = texts.desCaption;
    texts.convButton = text("TOOL_LABEL_CONVERT");
    return texts;
}

// Keeps type and mode in step when the type is set from outside. setTranslatorMode does the same
// from the mode's side; a change to the mapping has to be made in both and in the constructors.
void C_UiWidgetRcpTranslator::setWidgetType(E_WidgetType_t type)
{
    CGuiAbstractWidget::setWidgetType(type);
    m_translatorMode = type == e_wt_rcpToCsvTranslator ? 0 : 1;
    retranslate();
}

// The requested width is ignored: the widget keeps its 3 units whatever the caller asks for.
void C_UiWidgetRcpTranslator::setWidthUnits(int) { storeWidthUnits(kTranslatorWidthUnits); }

void C_UiWidgetRcpTranslator::setTranslatorMode(int mode)
{
    // An unchanged mode leaves the texts alone. Any value other than 0 counts as the CSV-to-recipe
    // type, but the number itself is stored as given, and slotConvButtonClicked reports one that
    // is neither 0 nor 1.
    if (mode == m_translatorMode)
        return;
    m_translatorMode = mode;
    CGuiAbstractWidget::setWidgetType(mode != 0 ? e_wt_csvToRcpTranslator : e_wt_rcpToCsvTranslator);
    retranslate();
}

// Needs no device parameter, so the argument is ignored and the base gets null. setupUi must run
// first, as everything after it works on the children it creates.
void C_UiWidgetRcpTranslator::initialize(CAppStorageParameter*)
{
    CGuiAbstractWidget::initialize(nullptr);
    setFocusPolicy(Qt::ClickFocus);
    m_pUi->setupUi(this);
    setHeightUnits(3);
    setupFileRow(m_pUi->m_pSrcFileLabel, m_pUi->m_pSrcFileEdit, m_pUi->m_pBrowseButton_src, 0);
    setupFileRow(m_pUi->m_pDesFileLabel, m_pUi->m_pDesFileEdit, m_pUi->m_pBrowseButton_des, 1);

    // The LED: one green bit at position 1 with its text.
    m_pIndicatorBit = std::make_unique<CAppStorageBit>();
    m_pIndicatorBit->setColor(QStringLiteral("green"));
    m_pIndicatorBit->setPosition(1);
    m_pIndicatorBit->setValue(false);
    m_pIndicatorText = std::make_unique<CAppStorageTextSlot>();
    m_pIndicatorText->setPosition(0);
    m_pIndicatorText->setTextId(QStringLiteral("TOOL_LABEL_RCP_CONV_STATE"));
    auto slot = QSharedPointer<CAppStorageSlot>::create();
    slot->setBit(m_pIndicatorBit.get());
    slot->setTextSlot(m_pIndicatorText.get());
    {
        const auto local = QSharedPointer<CAppStorageParameter>::create();
        local->setSlots({slot});
        // Enabled, so that the LED shows its colour; an LED view never writes.
        local->setWritable(true);
        m_pConvStateIndicator = new C_UiWidgetModuleBitField_Gui(nullptr, e_wt_ValueViewBitfield);
        m_pConvStateIndicator->initialize(local.data());
    }
    m_pConvStateIndicator->setWriteEnabled(true);
    m_pConvStateIndicator->setWidthUnits(1);
    m_pConvStateIndicator->setAccessibleName(QStringLiteral("conversion state"));
    m_pUi->m_pHLayoutButton->insertWidget(0, m_pConvStateIndicator);

    m_pUi->m_pConvButton->setObjectName(QStringLiteral("PushButton"));
    m_pUi->m_pConvButton->setCheckable(true);

    // Set before retranslate, which otherwise returns at once and leaves labels and buttons
    // without their texts.
    m_initialized = true;
    retranslate();
    connectSignalsToSlots();
}

void C_UiWidgetRcpTranslator::setupFileRow(QLabel* label, QLineEdit* edit, QPushButton* button, int row)
{
    label->setObjectName(QStringLiteral("m_Label_%1").arg(row));
    label->setFocusPolicy(Qt::NoFocus);
    // The Ignored policy drops the size hints, so a long translation or path does not widen the
    // row; the stretch factors 8, 2 and 1 share out the width instead. The label is additionally
    // held between 80 and 150 pixels.
    QSizePolicy labelPolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    labelPolicy.setHorizontalStretch(m_elementStretch[1]);
    label->setSizePolicy(labelPolicy);
    label->setFixedHeight(44);
    label->setMinimumWidth(80);
    label->setMaximumWidth(150);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);

    edit->setObjectName(QStringLiteral("m_LineEdit_%1").arg(row));
    QSizePolicy editPolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    editPolicy.setHorizontalStretch(m_elementStretch[0]);
    edit->setSizePolicy(editPolicy);
    edit->setFixedHeight(25);
    edit->setMaxLength(kMaxPathLength);
    // The end of a long path stays in sight.
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    button->setObjectName(QStringLiteral("PushButton"));
    QSizePolicy buttonPolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    buttonPolicy.setHorizontalStretch(m_elementStretch[2]);
    button->setSizePolicy(buttonPolicy);
    button->setText(QStringLiteral("..."));
}

void C_UiWidgetRcpTranslator::retranslate()
{
    // The children exist only after initialize, yet construct and setWidgetType may call this
    // earlier.
    if (!m_initialized)
        return;
    const S_RcpModeTexts fresh = translatedModeTexts(m_translatorMode);
    // The folders the dialogs last opened in stay.
    const QString srcDir = m_texts.srcDir;
    const QString desDir = m_texts.desDir;
    m_texts = fresh;
    // On the first call srcDir is still empty, so the current folder from the fresh texts is used.
    // An empty fresh caption, as an unknown mode gives, also drops the remembered path.
    if (!srcDir.isEmpty() && !fresh.srcCaption.isEmpty())
        m_texts.srcDir = srcDir;
    if (!desDir.isEmpty() && !fresh.desCaption.isEmpty())
        m_texts.desDir = desDir;
    m_pUi->m_pSrcFileLabel->setText(m_texts.srcLabel);
    m_pUi->m_pDesFileLabel->setText(m_texts.desLabel);
    m_pUi->m_pConvButton->setText(m_texts.convButton);
    m_pUi->m_pSrcFileEdit->setAccessibleName(m_texts.srcLabel);
    m_pUi->m_pDesFileEdit->setAccessibleName(m_texts.desLabel);
    m_pUi->m_pBrowseButton_src->setAccessibleName(m_texts.srcCaption);
    m_pUi->m_pBrowseButton_des->setAccessibleName(m_texts.desCaption);
    m_pUi->m_pConvButton->setAccessibleName(m_texts.convButton);
}

void C_UiWidgetRcpTranslator::setConvState(bool state)
{
    // Repeated calls with the same state do nothing. That matters because each change of a file
    // name calls this with false, and the LED then needs no update per keystroke.
    if (state == m_convState)
        return;
    m_convState = state;
    if (m_pConvStateIndicator)
        m_pConvStateIndicator->showBitValues(state ? 1u : 0u);
}

// Copies the child pointers into a table, so it must run after setupUi. It is called once, from
// initialize; a second call would connect each signal again and run each slot twice per event.
void C_UiWidgetRcpTranslator::connectSignalsToSlots()
{
    const struct {
        QObject* sender;
        const char* signal;
        const char* slot;
    } connections[] = {
        {m_pUi->m_pBrowseButton_src, SIGNAL(clicked()), SLOT(slotSrcBrowserBtClicked())},
        {m_pUi->m_pBrowseButton_des, SIGNAL(clicked()), SLOT(slotDesBrowserBtClicked())},
        {m_pUi->m_pSrcFileEdit, SIGNAL(returnPressed()), SLOT(slotSrcReturnBtClicked())},
        {m_pUi->m_pDesFileEdit, SIGNAL(returnPressed()), SLOT(slotDesReturnBtClicked())},
        {m_pUi->m_pConvButton, SIGNAL(clicked()), SLOT(slotConvButtonClicked())},
        {m_pUi->m_pSrcFileEdit, SIGNAL(textChanged(const QString&)), SLOT(slotFileNameChanged())},
        {m_pUi->m_pDesFileEdit, SIGNAL(textChanged(const QString&)), SLOT(slotFileNameChanged())},
    };
    for (const auto& c : connections) {
        // Old-style signatures are matched as strings at run time, so a misspelt slot still
        // compiles and shows only here. A failed connection is reported and the others are still
        // made.
        if (!connect(c.sender, c.signal, this, c.slot))
            guiWidgetReport(kTranslatorSource, QStringLiteral("connectSignalsToSlots"), __LINE__,
                            TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
    }
}

// The chosen path is remembered as the start of the next dialog. Setting the field emits
// textChanged, which turns the LED off. No destination is proposed yet; that waits for the return
// key or the convert button.
void C_UiWidgetRcpTranslator::slotSrcBrowserBtClicked()
{
    // The caption in the language selected now.
    const S_RcpModeTexts fresh = translatedModeTexts(m_translatorMode);
    const QString chosen = chooseFile(this, false, fresh.srcCaption, m_texts.srcDir, m_texts.srcFilter);
    if (chosen.isEmpty())
        return;
    m_texts.srcDir = QDir().filePath(chosen);
    m_pUi->m_pSrcFileEdit->setText(chosen);
}

void C_UiWidgetRcpTranslator::slotDesBrowserBtClicked()
{
    const S_RcpModeTexts fresh = translatedModeTexts(m_translatorMode);
    const QString chosen = chooseFile(this, true, fresh.desCaption, m_texts.desDir, m_texts.desFilter);
    if (chosen.isEmpty())
        return;
    m_texts.desDir = QDir().filePath(chosen);
    m_pUi->m_pDesFileEdit->setText(chosen);
}

void C_UiWidgetRcpTranslator::slotSrcReturnBtClicked() { checkSrcFile(); }

void C_UiWidgetRcpTranslator::slotDesReturnBtClicked() { checkDesFile(); }

void C_UiWidgetRcpTranslator::slotFileNameChanged() { setConvState(false); }

// Fills an empty destination from the source name and never overwrites one already there. In mode
// 0 "C:/a.b/recipe.rcp" becomes "C:/a.b/recipe_output.csv". The new text is focused and selected,
// so that the user can replace it by typing.
QString C_UiWidgetRcpTranslator::proposeDesFile(const QString& sourceName)
{
    QLineEdit* destination = m_pUi->m_pDesFileEdit;
    if (sourceName.isEmpty() || !destination->text().isEmpty())
        return destination->text();
    // Only the file name loses its suffix: a dot in a folder name stays, and
    // the proposal lies in the source's folder.
    const int nameStart = sourceName.lastIndexOf(QLatin1Char('/')) + 1;
    const int dot = sourceName.lastIndexOf(QLatin1Char('.'));
    // With "C:/a.b/recipe" the last dot is at 4 and the name starts at 7, so the dot belongs to
    // the folder and nothing is cut. A name that begins with its only dot, such as ".rcp", is kept
    // whole too. If neither character is found, nameStart is 0 and dot is -1.
    const QString stem = dot > nameStart ? sourceName.left(dot) : sourceName;
    const QString proposal =
        stem + QStringLiteral("_output.") + (m_translatorMode == 0 ? QStringLiteral("csv") : QStringLiteral("rcp"));
    destination->setText(proposal);
    destination->setFocus(Qt::OtherFocusReason);
    destination->selectAll();
    // Reads the field back instead of returning the proposal, because the field may have shortened
    // it to its maximum length.
    return destination->text();
}

// Besides testing that the source exists, it proposes a destination when that field is empty. On
// failure the source text is selected for retyping, and the destination stays as it is.
bool C_UiWidgetRcpTranslator::checkSrcFile()
{
    const QString source = m_pUi->m_pSrcFileEdit->text();
    const QFile file(source);
    if (!source.isEmpty() && file.exists()) {
        proposeDesFile(file.fileName());
        return true;
    }
    guiWidgetReport(kTranslatorSource, QStringLiteral("checkSrcFile"), __LINE__, TOOL_ERROR_FILE_OPEN_ERROR,
                    QStringLiteral("File does not exist"));
    m_pUi->m_pSrcFileEdit->selectAll();
    return false;
}

// Returns true in every case: it only tries to fill an empty destination, which stays empty when
// the source is empty as well.
bool C_UiWidgetRcpTranslator::checkDesFile()
{
    if (m_pUi->m_pDesFileEdit->text().isEmpty())
        proposeDesFile(m_pUi->m_pSrcFileEdit->text());
    return true;
}

GPF::paramFileHandler* C_UiWidgetRcpTranslator::getParamFileHandler()
{
    if (!m_pParamFileHandler) {
        // The member has to be set before loadColumnSettings, which works on it directly. The
        // handler is then kept until the destructor, so the settings are loaded once per widget.
        m_pParamFileHandler = new GPF::paramFileHandler();
        loadColumnSettings();
    }
    return m_pParamFileHandler;
}

void C_UiWidgetRcpTranslator::loadColumnSettings()
{
    GPF::paramFileHandler* handler = m_pParamFileHandler;
    handler->setColumnEnabled(kColumnDataType, false);
    handler->setColumnEnabled(kHeaderMagicNumber, false);
    handler->setColumnEnabled(kHeaderFileVersion, false);
    // Stored values are applied after the defaults above and so win over them. If a value cannot
    // be read or was never stored, the column keeps the state it already has.
    for (int id : optionalColumns()) {
        QVariant value;
        const int code = readSettingsValue(CAppDataToCsvInfo::showOptionKey(id), AppSettings::kGroupRecipeTranslator, &value);
        if (settingsReadSucceeded(code) && value.isValid())
            handler->setColumnEnabled(id, value.toBool());
    }
}

void C_UiWidgetRcpTranslator::saveColumnSettings()
{
    for (int id : optionalColumns())
        writeSettingsValue(CAppDataToCsvInfo::showOptionKey(id), AppSettings::kGroupRecipeTranslator,
                           QVariant(m_pParamFileHandler->getColumnEnabled(id, 0)));
}

// Gives the handler a description for each parameter id and sub-id, in the language selected at
// the time of the call. Null entries are skipped. The call creates the handler if it does not
// exist yet.
void C_UiWidgetRcpTranslator::slotInitRcpParameters(QList<CAppStorageParameter*> parameters)
{
    GPF::paramFileHandler* handler = getParamFileHandler();
    for (const CAppStorageParameter* parameter : qAsConst(parameters)) {
        if (!parameter)
            continue;
        // The CSV file is UTF-8: every language's texts stay as they are.
        const QByteArray description = CGuiTextHandler::getInstance()->getText(parameter->getDescription()).toUtf8();
        // Only the low byte of the sub-id is used, so 0x103 is filed as 3 and shares its entry
        // with sub-id 3 of the same parameter.
        handler->setDescriptionText(parameter->getId(), static_cast<std::uint8_t>(parameter->getSubId() & 0xFF),
                                    description.toStdString());
    }
}

// Writes *encoded even when it returns false, so the bytes may be used only after true. An empty
// path passes the check.
bool C_UiWidgetRcpTranslator::encodePath(const QString& path, QByteArray* encoded)
{
    *encoded = QFile::encodeName(path);
    // A path the file system's encoding cannot hold, or one that a zero
    // byte would cut short, would name another file.
    return !encoded->contains('\0') && QFile::decodeName(*encoded) == path;
}

// Runs one conversion: check the names, read the source, test what was read, then write. Each
// early return reports its reason and leaves the LED off, since it is cleared first and turned on
// only after a successful write.
void C_UiWidgetRcpTranslator::slotConvButtonClicked()
{
    setConvState(false);
    if (!checkSrcFile())
        return;
    checkDesFile();
    GPF::paramFileHandler* handler = getParamFileHandler();

    if (m_translatorMode != 0 && m_translatorMode != 1) {
        guiWidgetReport(kTranslatorSource, QStringLiteral("slotConvButtonClicked"), __LINE__,
                        TOOL_ERROR_FILE_READ_ERROR, QStringLiteral("Internal error: Unknown Translator Widget Mode"));
        return;
    }
    QByteArray source;
    QByteArray destination;
    // Both names are checked before the handler is touched, so a destination that cannot be
    // encoded stops the conversion before anything is read.
    if (!encodePath(m_pUi->m_pSrcFileEdit->text(), &source) ||
        !encodePath(m_pUi->m_pDesFileEdit->text(), &destination)) {
        reportConversionFailure(QStringLiteral("File name cannot be represented\n"));
        return;
    }

    // Whatever an earlier conversion read must never be written again.
    handler->reset();
    int result = m_translatorMode == 0 ? handler->readBinFile(source.constData())
                                       : handler->readRcpCsvFile(source.constData());
    if (result == GPF::GPF_NO_ERROR && !handler->m_dataReady)
        result = GPF::GPF_ERR_DATA_NOT_READY;   // a source without any recipe
    if (result == GPF::GPF_NO_ERROR && handler->m_paramFile.m_entries.empty()) {
        // Nothing a device could load: no file is written.
        reportConversionFailure(QStringLiteral("Recipe without entries\n"));
        return;
    }
    if (result == GPF::GPF_NO_ERROR) {
        // Compared only for a binary source. A difference is reported but does not stop the
        // conversion; the CSV file is written with the entries as read.
        if (m_translatorMode == 0 && handler->m_paramFile.m_checksum != handler->m_paramFile.m_calculatedChecksum)
            reportChecksumMismatch();
        result = m_translatorMode == 0 ? handler->writeCsvFile(destination.constData(), nullptr)
                                       : handler->writeBinFile(destination.constData(), nullptr);
    }
    // Takes the result of the read if that failed, otherwise that of the write, so a failure of
    // either is reported once, through the same path.
    handleError(result);
    setConvState(result == GPF::GPF_NO_ERROR);
}

void C_UiWidgetRcpTranslator::handleError(int result)
{
    if (result == GPF::GPF_NO_ERROR)
        return;
    reportConversionFailure(libraryErrorText(result) + QLatin1Char('\n'));
}

void C_UiWidgetRcpTranslator::reportConversionFailure(const QString& reason)
{
    // The three texts go into one arg call, which replaces all places at once, so a "%1" inside a
    // path is left as it is.
    const QString message = QStringLiteral("Translate file %1 to %2 failed: %3 ")
                                .arg(m_pUi->m_pSrcFileEdit->text(), m_pUi->m_pDesFileEdit->text(), reason);
    // Mode 1 is reported as a failed conversion to a recipe, any other mode as a failed conversion
    // to text.
    guiWidgetReport(kTranslatorSource, QStringLiteral("handleError"), __LINE__,
                    m_translatorMode == 1 ? TOOL_ERROR_FILE_CONV_TO_RCP_FAILED : TOOL_ERROR_FILE_RCP_TO_TEXT_FAILED,
                    message);
}

void C_UiWidgetRcpTranslator::reportChecksumMismatch()
{
    // Uses the handler without a null check, so it may be called only after a recipe was read.
    // Both checksums are printed as at least four hex digits, for example 0x001f for 31.
    const GPF::paramFile& record = m_pParamFileHandler->m_paramFile;
    guiWidgetReport(kTranslatorSource, QStringLiteral("slotConvButtonClicked"), __LINE__,
                    TOOL_ERROR_FILE_RCP_TO_TEXT_FAILED,
                    QStringLiteral("Recipe file %1: stored checksum 0x%2 differs from the checksum of its entries "
                                   "0x%3; converted as read")
                        .arg(m_pUi->m_pSrcFileEdit->text())
                        .arg(record.m_checksum, 4, 16, QLatin1Char('0'))
                        .arg(record.m_calculatedChecksum, 4, 16, QLatin1Char('0')));
}

// These accessors hand out children that belong to this widget. They can be used only after
// initialize, when setupUi has filled the pointers.
QLineEdit* C_UiWidgetRcpTranslator::sourceEdit() const { return m_pUi->m_pSrcFileEdit; }
QLineEdit* C_UiWidgetRcpTranslator::destinationEdit() const { return m_pUi->m_pDesFileEdit; }
QPushButton* C_UiWidgetRcpTranslator::convertButton() const { return m_pUi->m_pConvButton; }
QPushButton* C_UiWidgetRcpTranslator::sourceBrowseButton() const { return m_pUi->m_pBrowseButton_src; }
QPushButton* C_UiWidgetRcpTranslator::destinationBrowseButton() const { return m_pUi->m_pBrowseButton_des; }
QLabel* C_UiWidgetRcpTranslator::sourceLabel() const { return m_pUi->m_pSrcFileLabel; }
QLabel* C_UiWidgetRcpTranslator::destinationLabel() const { return m_pUi->m_pDesFileLabel; }

C_UiWidgetRcpTranslator::FileChooser C_UiWidgetRcpTranslator::setFileChooser(FileChooser chooser)
{
    // Copied before the assignment, so that the caller gets the old chooser back and can restore
    // it later. Passing an empty chooser brings the Qt dialogs back.
    FileChooser previous = fileChooser();
    fileChooser() = std::move(chooser);
    return previous;
}
