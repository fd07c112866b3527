/*
 * Fills a table with the languages the text handler knows and passes the chosen locale id back to
 * it. The constructor creates the widgets and the model first, because the connections, the rows
 * and the texts that follow all use them. The fourth column is both display and data:
 * slotAcceptSelection() reads the locale id back from its text. The column order is therefore
 * shared by setLanguageList(), retranslate() and the slot, and must be changed in all three
 * together.
 */
#include "Pkg_Language/CGuiDialogLanguageSelection.h"

#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CAppStorageLangTexts.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QAbstractItemView>
#include <QBrush>
#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const char kLanguageSelectionFile[] = "Source_Gui\\CGuiDialogLanguageSelection";

QString text(const char* key) { return CGuiTextHandler::getInstance()->getText(QLatin1String(key)); }

// The button has no caption yet; retranslate() sets it. The parent owns the button.
QPushButton* makeButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFocusPolicy(Qt::NoFocus);
    button->setMinimumSize(100, 25);
    button->setMaximumSize(100, 25);
    button->setFixedSize(100, 25);
    // A dynamic property, which a style sheet can use to select these buttons.
    button->setProperty("QPushButton", true);
    button->setEnabled(true);
    return button;
}

// Reports a failed connection without stopping the construction. The number passed as the line
// tells the three connections apart in the report.
void reportConnection(int line)
{
    CMessageHandler::getInstance()->handleException(
        CException(kLanguageSelectionFile, "connectSignalsToSlots", line, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString()), nullptr, "",
        3, true);
}

} // namespace

CGuiDialogLanguageSelection::CGuiDialogLanguageSelection(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("m_pGuiDialogLanguageSelection"));
    setFixedSize(480, 500); // the list shows its four columns in full
    setWindowTitle(text("TOOL_LABEL_SELECT_LANGUAGE"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint);
    setWindowModality(Qt::ApplicationModal);

    m_pFrameWidget = new QFrame(this);
    m_pFrameWidget->setObjectName(QStringLiteral("m_pFrameWidget"));
    // The four columns exist before any row does, so retranslate() can set their titles even when
    // no language was found. The view does not take ownership of a model, hence the dialog as
    // parent.
    m_pItemModel = new QStandardItemModel(0, 4, this);

    m_pTableViewLanguageFiles = new QTableView(m_pFrameWidget);
    m_pTableViewLanguageFiles->setObjectName(QStringLiteral("m_pTableViewLanguageFiles"));
    m_pTableViewLanguageFiles->setFocusPolicy(Qt::NoFocus);
    m_pTableViewLanguageFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    // Whole rows are selected, so a click on any cell marks the language; the slot uses only the
    // row number.
    m_pTableViewLanguageFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTableViewLanguageFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTableViewLanguageFiles->setFrameShape(QFrame::NoFrame);
    m_pTableViewLanguageFiles->setDragDropMode(QAbstractItemView::NoDragDrop);
    m_pTableViewLanguageFiles->setDragEnabled(false);
    m_pTableViewLanguageFiles->setAlternatingRowColors(true);
    m_pTableViewLanguageFiles->setTabKeyNavigation(true);
    m_pTableViewLanguageFiles->verticalHeader()->setVisible(false);
    // Each column as wide as its title and texts, the last one takes the rest.
    m_pTableViewLanguageFiles->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_pTableViewLanguageFiles->horizontalHeader()->setStretchLastSection(true);
    m_pTableViewLanguageFiles->setModel(m_pItemModel);

    m_pPushButtonOk = makeButton(m_pFrameWidget, "m_pPushButtonOk");
    m_pPushButtonCancel = makeButton(m_pFrameWidget, "m_pPushButtonCancel");

    // Created without a parent; addLayout() below hands it to the frame's layout.
    m_pButtonLayout = new QHBoxLayout();
    m_pButtonLayout->addStretch(40);
    m_pButtonLayout->addWidget(m_pPushButtonOk);
    m_pButtonLayout->addWidget(m_pPushButtonCancel);
    m_pFrameLayout = new QVBoxLayout(m_pFrameWidget);
    m_pFrameLayout->setContentsMargins(6, 6, 6, 6);
    m_pFrameLayout->addWidget(m_pTableViewLanguageFiles);
    m_pFrameLayout->addLayout(m_pButtonLayout);
    m_pDialogLayout = new QVBoxLayout(this);
    m_pDialogLayout->setContentsMargins(6, 6, 6, 6);
    m_pDialogLayout->addWidget(m_pFrameWidget);

    connectSignalsToSlots();
    setLanguageList();
    retranslate();
}

CGuiDialogLanguageSelection::~CGuiDialogLanguageSelection() = default;

void CGuiDialogLanguageSelection::connectSignalsToSlots()
{
    // Closing a visible QDialog rejects it, so the result is the same as with the window's own
    // close button.
    if (!connect(m_pPushButtonCancel, &QPushButton::clicked, this, &QDialog::close))
        reportConnection(130);
    if (!connect(m_pPushButtonOk, &QPushButton::clicked, this, &CGuiDialogLanguageSelection::slotAcceptSelection))
        reportConnection(131);
    // The signal carries the activated index, but the slot takes no argument and reads the table's
    // current index, so OK and activation follow one path.
    if (!connect(m_pTableViewLanguageFiles, &QTableView::activated, this,
                 &CGuiDialogLanguageSelection::slotAcceptSelection))
        reportConnection(132);
}

// Builds one row for each catalogue header and copies its texts into the items. Called once, from
// the constructor; it appends without clearing, so a second call would double the rows.
void CGuiDialogLanguageSelection::setLanguageList()
{
    CGuiTextHandler* handler = CGuiTextHandler::getInstance();
    m_languages = handler->getLangCatalogHeaders();
    const int current = handler->getCurrLangId();
    // With nothing to choose, OK is disabled and the table stays empty.
    if (m_languages.isEmpty()) {
        m_pPushButtonOk->setEnabled(false);
    } else {
        for (auto it = m_languages.constBegin(); it != m_languages.constEnd(); ++it) {
            const CAppStorageLangTexts* header = it.value();
            const bool isCurrent = it.key() == current;
            // Black with an alpha of 30 out of 255 gives a light grey shade to the language in
            // use.
            const QBrush brush(isCurrent ? QColor(0, 0, 0, 30) : QColor(Qt::white), Qt::SolidPattern);
            QList<QStandardItem*> row;
            // The order of the items must match the title keys in retranslate(), and the locale id
            // must stay in column 3 as a decimal number.
            row << new QStandardItem(header->m_description) << new QStandardItem(header->m_descriptionOriginal)
                << new QStandardItem(header->m_shortName) << new QStandardItem(QString::number(it.key(), 10));
            for (QStandardItem* item : row) {
                item->setData(brush, Qt::BackgroundRole);
                item->setSelectable(!isCurrent);
            }
            // From here the model owns the items.
            m_pItemModel->appendRow(row);
        }
        m_pPushButtonOk->setEnabled(true);
    }
    m_pTableViewLanguageFiles->setVisible(true);
}

void CGuiDialogLanguageSelection::retranslate()
{
    if (m_pItemModel) {
        // One key per column, in the order in which setLanguageList() adds the items.
        const char* keys[] = {"TOOL_LABEL_LANGUAGE_EN", "TOOL_LABEL_LANGUAGE", "TOOL_LABEL_SHORT",
                              "TOOL_LABEL_LOCALE_ID"};
        for (int column = 0; column < 4; ++column)
            m_pItemModel->setHeaderData(column, Qt::Horizontal, text(keys[column]), Qt::DisplayRole);
    }
    m_pPushButtonOk->setText(text("TOOL_BUTTON_OK"));
    m_pPushButtonCancel->setText(text("TOOL_BUTTON_CANCEL"));
}

// Turns the current row into a locale id and sets that language. Without a current row, row is -1,
// the index is invalid, ok stays false and the language is left alone.
void CGuiDialogLanguageSelection::slotAcceptSelection()
{
    const int row = m_pTableViewLanguageFiles->currentIndex().row();
    const QModelIndex index = m_pItemModel->index(row, 3);
    bool ok = false;
    const int localeId = index.isValid() ? index.data(Qt::DisplayRole).toString().toInt(&ok) : 0;
    // A text that is no number clears ok; an id of 0 counts as no choice.
    if (ok && localeId != 0) {
        try {
            CGuiTextHandler::getInstance()->setCurrLangId(localeId);
        } catch (const CException& failure) {
            // A catalogue of that language that cannot be read: reported,
            // the language in use stays.
            CMessageHandler::getInstance()->handleException(failure, nullptr, "", 3, true);
        }
    }
    // Reached in every case, also when no row was chosen or the catalogue failed to load, so an
    // accepted dialog does not prove that the language changed.
    accept();
}
