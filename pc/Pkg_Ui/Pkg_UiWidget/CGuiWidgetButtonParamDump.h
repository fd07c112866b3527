// Parameter dump button (kinds e_wt_ReadCurTabParamButton 7,
// e_wt_ReadAllParamButton 8 and e_wt_WriteParamButton 9): saves the
// parameters of its tab (7) or of all dynamic tabs (8) into a CSV file, or
// writes the values of a CSV parameter file to the device (9), with a log
// of every write beside the chosen file ("<name>_writeLog.csv").
//
// It derives from the file transfer button for its file dialog (save
// dialog for 7 and 8, open dialog for 9) and its progress window, but
// never uses the backend's file transfer: a small process runs through the
// states of E_ParamDumpState. The click asks for a file, then the holding
// tab (7) or the application management (8, 9) for the parameters; their
// answers arrive in the answer slots inside the request's emit (GUI
// thread, direct connections). Every answer slot does nothing while no
// process of this button runs, so the answers of a shared connection
// reach only the button that asked.
//
// The CSV options of the files ("state.ini" group "ParamDump_Read" for 7
// and 8, "ParamDump_Write" for 9) are loaded and written back at
// initialize.
//
// A dump keeps its rows until the process has finished and writes the file
// then, complete (the CSV writer replaces the target only with a whole
// file): an aborted dump leaves the target as it was. A writer failure, a refusal or
// Cancel ends the process as aborted, reported once, never as finished.
// The write from a CSV file skips (and logs) values that do not parse; it
// writes nothing for a file of another device type. Paths reach the file
// library in the file system's encoding; a path that it cannot represent
// is refused. GUI thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetButtonFileTransfer.h"
#include "Source_Com/CComParamVal.h"

#include <QMap>
#include <QMutex>
#include <QString>

#include <memory>

namespace GPF {
class paramFileHandler;
}
class CAppDataToCsvInfo;

class CGuiWidgetButtonParamDump : public CGuiWidgetButtonFileTransfer
{
    Q_OBJECT
public:
    enum E_ParamDumpState {
        e_pds_Idle = 0,
        e_pds_Preparing = 1,
        e_pds_Ready = 2,
        e_pds_WaitingToStart = 3,
        e_pds_InProgress = 4,
        e_pds_Aborted = 5,
        e_pds_Finished = 6,
    };

    struct S_ParamDumpTexts {
        QString titleKey;
        QString buttonKey;
        QString fileFilter;
        QString fileNamePattern;
    };

    // Progress maximum while the number of parameters is not known.
    static constexpr int kUnknownTotal = 1000;
    // Writes between two refreshes of the window (and looks at Cancel).
    static constexpr int kWritesPerRefresh = 11;
    // The suffix of the write log.
    static constexpr const char* kWriteLogSuffix = "_writeLog.csv";

    // `type`: 7, 8 or 9 (9 sends to the device).
    CGuiWidgetButtonParamDump(QWidget* parent, int type);
    ~CGuiWidgetButtonParamDump() override;

    // Stores the kind and retranslates.
    void setWidgetType(E_WidgetType_t type) override;
    // The file button's initialize, Cancel in use, the file library's
    // handler, the CSV description, the CSV options; then the texts.
    void initialize(CAppStorageParameter* parameter) override;
    // Window title and button text of the kind (a text slot 1 of the
    // definition wins whenever the texts are refreshed).
    void retranslate() override;
    QString getFileFilter() override;
    QString getDialogTitle() override;

    // The texts of a kind (four empty texts for another kind).
    static S_ParamDumpTexts textsOf(int type);
    // The CSV option ids of the read and the write buttons.
    static const QList<int>& readShowOptions();
    static const QList<int>& writeShowOptions();
    // The write log of a chosen file: the file name without its last
    // suffix (in its own folder; a dot in a folder name does not count)
    // with "_writeLog.csv".
    static QString writeLogName(const QString& fileName);
    // The default file name for `type`: "Dev<type>_IL<level>_" and the
    // kind's pattern with [TIME] as "MMdd-hh-mm" of `now` and [TAB_ID].
    static QString defaultFileNameOf(int type, int tabId, int deviceType, int integrationLevel,
                                     const QDateTime& now);

    // The tab's id (the dynamic tab sets it when it wires the button).
    void setTabId(int id) { tabId = id; }
    int getTabId() const { return tabId; }
    bool isBusy() const { return busy; }
    E_ParamDumpState getProcessState() const { return E_ParamDumpState(processState); }
    int getDoneCount() const { return doneCount; }
    int getTotalCount() const { return totalCount; }
    QString getFileName() const { return fileName; }
    const CAppDataToCsvInfo* getCsvInfo() const { return csvInfo; }

    // Reads the chosen file into `list` (cleared first); false with the
    // library's message in *errorText when it cannot be read. Values that
    // do not parse keep their parse error as the entry's error code.
    bool readParameterFile(CComParamValList* list, int* deviceType, QString* errorText);
    // Writes the entries to the device one by one (entries with an error
    // code are skipped and keep it); the result of each in `results`.
    // false when the process could not start or was aborted (a time-out,
    // Cancel, the backend gone).
    bool writeParameter(const CComParamValList& input, CComParamValList* results);

signals:
    void signalReqSaveCurTabParams();
    void signalReqSaveAllParams();
    void signalReqWriteParams();

public slots:
    void slotChooseFile() override;
    void slotFileSelected(QString path) override;
    void slotCancelClicked();
    void slotFinishedClicked();
    void slotStartSaveParam(qint32 count, bool ok);
    void slotSaveParamList(CAppParamValList list);
    void slotEndSaveParam(bool ok);
    void slotStartWriteParam(bool ok);
    // Shows the process state in the window; an ended process (aborted,
    // idle) closes it.
    void slotCallDialogProgressBar() override;

private:
    // Counts an answer (or write) under way for its lifetime.
    struct AnswerScope {
        explicit AnswerScope(int& depth)
            : m_depth(depth)
        {
            ++m_depth;
        }
        ~AnswerScope() { --m_depth; }
        AnswerScope(const AnswerScope&) = delete;
        AnswerScope& operator=(const AnswerScope&) = delete;
        int& m_depth;
    };

    bool changeProcessState(E_ParamDumpState requested);
    // The "state.ini" group and the option ids of this kind.
    QString showOptionGroup() const;
    const QList<int>& showOptionIds() const;
    // Ends the running process as aborted, also from a state in which a
    // plain request would count as finished (a writer failure).
    void forceAborted();
    void loadShowOptions();
    void saveShowOptions();
    void buildDefaultFileName();
    void prepareProcess(bool refresh);
    // Writes the rows of the dump into the chosen file; a failure is
    // reported (false).
    bool writeSavedRows();
    void report(const QString& function, qint64 line, int code, const QString& text) const;

    QString fileName;
    int tabId = -1;
    bool initialized = false;
    bool busy = false;
    int processState = e_pds_Idle;
    int doneCount = 0;
    int totalCount = 0;
    GPF::paramFileHandler* paramFileHandler = nullptr;
    CAppDataToCsvInfo* csvInfo = nullptr;
    QMutex* stateMutex = nullptr;
    // The rows of a dump, written when it has finished.
    CAppParamValList savedRows;
    // Answers (and writes) under way; Cancel closes the window itself only
    // when none is.
    int answerDepth = 0;
};
