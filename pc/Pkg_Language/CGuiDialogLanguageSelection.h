// CGuiDialogLanguageSelection: the modal dialog in which the user chooses
// the language of the program's texts. One row per language the text
// handler found, in ascending locale id; the language in use is shaded and
// cannot be selected. OK or activating a row hands the row's locale id to
// the text handler (which loads and stores it) and accepts; Cancel and the
// close button reject. The texts are read once, at construction. GUI
// thread only.
#pragma once

#include <QDialog>
#include <QMap>
#include <QPointer>

class CAppStorageLangTexts;
class QFrame;
class QHBoxLayout;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QVBoxLayout;

class CGuiDialogLanguageSelection : public QDialog
{
    Q_OBJECT
public:
    explicit CGuiDialogLanguageSelection(QWidget* parent = nullptr);
    ~CGuiDialogLanguageSelection() override;

public slots:
    void slotAcceptSelection();

private:
    void connectSignalsToSlots();
    void setLanguageList();
    void retranslate();

    QMap<int, CAppStorageLangTexts*> m_languages; // owned by the text handler
    QPointer<QHBoxLayout> m_pButtonLayout;
    QPointer<QVBoxLayout> m_pFrameLayout;
    QPointer<QVBoxLayout> m_pDialogLayout;
    QPointer<QFrame> m_pFrameWidget;
    QPointer<QTableView> m_pTableViewLanguageFiles;
    QPointer<QStandardItemModel> m_pItemModel;
    QPointer<QPushButton> m_pPushButtonOk;
    QPointer<QPushButton> m_pPushButtonCancel;
};
