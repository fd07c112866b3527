// Recipe translator (kinds e_wt_rcpToCsvTranslator and
// e_wt_csvToRcpTranslator): converts a recipe file on the PC between the
// device's binary recipe format (".rcp", ".cnf") and a CSV text file, without
// any device traffic. Mode 0 reads a binary recipe and writes CSV, mode 1
// reads CSV and writes a binary recipe.
//
// The form (C_UiWidgetModuleRcpFileConverter_Gui.ui) has a source row and a
// destination row (label, line edit, browse button) and a row with the
// conversion-state LED and the Convert button. Return in the source edit
// proposes a destination "<name>_output.csv" (".rcp") beside the source;
// the LED lights after a conversion whose read and write both succeeded and
// goes dark at the next edit of either name.
//
// The conversion runs through a GPF::paramFileHandler of the widget's own,
// made on first use with the CSV column settings of "state.ini" (group
// "RecipeTranslator", the "--Show_*" keys), which the widget writes back
// when it goes. The parameters of the recipe tab give the descriptions of
// the CSV output (slotInitRcpParameters). The handler is cleared before
// every read, so a source that yields no recipe is a failure and never
// writes what an earlier conversion read; a failed conversion keeps an
// existing destination as it was. Paths go to the library in the file
// system's encoding; a path that encoding cannot hold is refused.
//
// Texts are translated when they are used (labels at retranslate, dialog
// captions when a dialog opens), never before the application exists.
// File dialogs go through a seam that tests replace. GUI thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class C_UiWidgetModuleBitField_Gui;
class CAppStorageBit;
class CAppStorageTextSlot;
class QLabel;
class QLineEdit;
class QPushButton;

namespace GPF {
class paramFileHandler;
}

namespace Ui {
class C_UiWidgetModuleRcpFileConverter_Gui;
}

// Texts and dialog settings of one translator mode.
struct S_RcpModeTexts {
    QString srcCaption;
    QString srcFilter;
    QString srcDir;
    QString desCaption;
    QString desFilter;
    QString desDir;
    QString srcLabel;
    QString desLabel;
    QString convButton;
};

class C_UiWidgetRcpTranslator : public CGuiAbstractWidget
{
    Q_OBJECT
public:
    // A file dialog: open (save false) or save (save true); the chosen
    // path, empty when cancelled.
    using FileChooser = std::function<QString(QWidget* parent, bool save, const QString& caption,
                                              const QString& startPath, const QString& filter)>;

    // The factory's constructor: mode 0 for e_wt_rcpToCsvTranslator, else 1.
    C_UiWidgetRcpTranslator(QWidget* parent, E_WidgetType_t type);
    // Mode given: kind e_wt_csvToRcpTranslator for a mode other than 0.
    C_UiWidgetRcpTranslator(QWidget* parent, int mode);
    // Writes the column settings back when a handler was made.
    ~C_UiWidgetRcpTranslator() override;

    void setWidgetType(E_WidgetType_t type) override;
    int getWidthUnits() const override { return CGuiAbstractWidget::getWidthUnits(); }
    // The translator always spans the full width: 3 whatever is asked.
    void setWidthUnits(int units) override;
    // Builds the form; the parameter is ignored.
    void initialize(CAppStorageParameter* parameter) override;
    // The labels and the button in the current language (after initialize).
    void retranslate() override;
    void updateTextSlots() override {}

    void setTranslatorMode(int mode);
    int getTranslatorMode() const { return m_translatorMode; }
    // Lights (true) or darkens the LED; an equal state does nothing.
    void setConvState(bool state);
    bool getConvState() const { return m_convState; }
    const S_RcpModeTexts& modeTexts() const { return m_texts; }

    // The texts of a mode, translated now; a mode other than 0 and 1 gives
    // empty texts.
    static S_RcpModeTexts translatedModeTexts(int mode);
    // The ids of the optional CSV columns, in the order of their settings.
    static const QList<int>& optionalColumns();

    // The widget's handler, made on the first call with the column settings.
    GPF::paramFileHandler* getParamFileHandler();

    // The form's elements and the LED, for tests and benchmarks.
    QLineEdit* sourceEdit() const;
    QLineEdit* destinationEdit() const;
    QPushButton* convertButton() const;
    QPushButton* sourceBrowseButton() const;
    QPushButton* destinationBrowseButton() const;
    QLabel* sourceLabel() const;
    QLabel* destinationLabel() const;
    C_UiWidgetModuleBitField_Gui* convStateIndicator() const { return m_pConvStateIndicator; }

    // Installs the file dialogs' stand-in and returns the one it replaces;
    // an empty one brings back QFileDialog.
    static FileChooser setFileChooser(FileChooser chooser);

public slots:
    void slotSrcBrowserBtClicked();
    void slotDesBrowserBtClicked();
    void slotConvButtonClicked();
    void slotSrcReturnBtClicked();
    void slotDesReturnBtClicked();
    void slotFileNameChanged();
    // Descriptions of the recipe's parameters for the CSV output.
    void slotInitRcpParameters(QList<CAppStorageParameter*> parameters) override;

protected:
    void applyValueStretch() override {}
    void connectSignalsToSlots();
    void setupFileRow(QLabel* label, QLineEdit* edit, QPushButton* button, int row);
    // Fills an empty destination with "<source without suffix>_output.csv"
    // (".rcp" in mode 1) in the source's folder; returns the destination.
    QString proposeDesFile(const QString& sourceName);
    bool checkSrcFile();
    bool checkDesFile();
    void loadColumnSettings();
    void saveColumnSettings();
    // Reports a failed conversion for a library result; 0 reports nothing.
    void handleError(int result);

private:
    void construct();
    // The path in the file system's encoding; false when it cannot be held.
    static bool encodePath(const QString& path, QByteArray* encoded);
    void reportConversionFailure(const QString& reason);
    void reportChecksumMismatch();

    bool m_initialized = false;
    bool m_convState = false;
    int m_translatorMode = 0;
    S_RcpModeTexts m_texts;
    Ui::C_UiWidgetModuleRcpFileConverter_Gui* m_pUi = nullptr;
    C_UiWidgetModuleBitField_Gui* m_pConvStateIndicator = nullptr;
    GPF::paramFileHandler* m_pParamFileHandler = nullptr;
    // The LED's bit and text, which its slot does not own.
    std::unique_ptr<CAppStorageBit> m_pIndicatorBit;
    std::unique_ptr<CAppStorageTextSlot> m_pIndicatorText;
};
