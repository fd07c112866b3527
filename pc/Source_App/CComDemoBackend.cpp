/*
 * Plays the device's part without hardware: parameters live in the rows of an item model, found by
 * an "id-subId" text, and reading an ordinary unknown parameter creates its row. Uploads and
 * downloads share one simulated transfer, moved on by m_transferTimer and closed by
 * finishTransfer, which also settles an update upload and the data-log state. A software update is
 * handed over with updateSoftware, begun with startSoftwareUpdate and stepped by m_updateTimer,
 * which reports through the kParamUpdateState row. The state has no lock, so the object must be
 * used on the thread that owns it.
 */
#include "Source_App/CComDemoBackend.h"

#include "Source_App/AppWidgetType.h"
#include "Source_App/CAppStorageVisuDef.h"
#include "Source_Com/CComAsipMaster.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Pkg_Com/Pkg_ComProtocols/Pkg_ComProtocolAsip/C_ComDataLog.h"

#include <QDateTime>
#include <QFile>
#include <QXmlStreamReader>

#include <archive.h>
#include <archive_entry.h>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardItemModel>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kDemoDataLogStepMs = 2000;

// The end of a transfer that did not complete: aborted, disconnected,
// replaced by a new one.
constexpr E_ComErrorCode kTransferAborted = static_cast<E_ComErrorCode>(TOOL_ERROR_FILE_ABORT_ERROR);
// The demo file could not be copied to the download's target.
constexpr E_ComErrorCode kTransferCopyFailed = static_cast<E_ComErrorCode>(TOOL_ERROR_FILE_COPY_ERROR);

// The time axis of the synthetic data log, continued from call to call.
int s_demoLogTimeCounter = 0;

CComTim96 demoNow()
{
    // Whole seconds since the epoch; the second field of the time is left at 0.
    return CComTim96{quint64(QDateTime::currentDateTime().toSecsSinceEpoch()), 0};
}

// Copies `source` over `target` through a temporary file that replaces
// the target only when complete; false when the target cannot be written.
bool demoCopyReplacing(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // The source is read completely before the target is touched, so a failing read leaves an
    // existing target as it was.
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    // commit() puts the temporary file in the target's place; its result counts, because the
    // replacement itself can fail.
    return out.commit();
}

QString demoCellText(const QStandardItemModel* model, int row, int column)
{
    // The model returns null for a cell that was never filled, which is read as an empty text.
    const QStandardItem* item = model->item(row, column);
    return item ? item->data(Qt::DisplayRole).toString() : QString();
}

// A limit cell: "0x" and hexadecimal digits, or a decimal number; 0.0 when
// it is neither.
double demoLimitFromText(const QString& text)
{
    if (text.startsWith(QLatin1String("0x"))) {
        bool ok = false;
        // "0xFF" gives 255.0. The digits are read as a signed 64-bit number, so a larger one fails
        // the conversion and gives 0.0.
        const qlonglong value = text.mid(2).toLongLong(&ok, 16);
        return ok ? double(value) : 0.0;
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : 0.0;
}

// The value in raw base-10 form: integers without decimals, floating-point
// numbers in the shortest text that reads back to the same number.
QString demoRawValueText(const CComVariant& value)
{
    const CComVariant::E_Type type = value.getType();
    // The shortest exact form is needed because the table keeps values as text and
    // getDemoParamData parses them back; a fixed number of decimals would change a value such as
    // 0.0001.
    if (CComVariant::isFloatType(type))
        return QString::number(value.getNumericValue(), 'g', QLocale::FloatingPointShortest);
    if (CComVariant::isIntegerType(type) || type == CComVariant::fileSize)
        return CComVariant::toString(value, 10, 1.0, 'f', 0);
    return CComVariant::toString(value, 10, 1.0, 'f', 3);
}

// The update definition that a software-update archive carries, and the
// most of it that is read.
const char kDemoUpdateDefinitionName[] = "UpdateFileDefinition.xml";
// 1 << 20 is 1048576 bytes; a larger definition entry is passed over, which bounds the buffer
// allocated for it.
constexpr la_int64_t kDemoDefinitionLimit = 1 << 20;

// The integration level that the update definition inside the archive
// names (its root's "IntegrationLevel"); -1 when the archive or its
// definition cannot be read or names no level as a number.
int demoArchiveIntegrationLevel(const QString& path)
{
    struct archive* reader = archive_read_new();
    archive_read_support_filter_all(reader);
    archive_read_support_format_tar(reader);
    QByteArray definition;
    bool found = false;
    if (archive_read_open_filename(reader, QFile::encodeName(path).constData(), 16384) == ARCHIVE_OK) {
        struct archive_entry* entry = nullptr;
        // The search ends at the first definition that was read whole; after a short read it goes
        // on with the next header.
        while (!found && archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
            const QString name = QString::fromUtf8(archive_entry_pathname(entry));
            if (archive_entry_filetype(entry) != AE_IFREG ||
                name.section('/', -1) != QLatin1String(kDemoUpdateDefinitionName) ||
                archive_entry_size(entry) > kDemoDefinitionLimit)
                continue;
            definition.resize(int(archive_entry_size(entry)));
            // archive_read_data returns the bytes read or a negative error code, so comparing with
            // the full size rejects both an error and a truncated entry.
            found = archive_read_data(reader, definition.data(), size_t(definition.size())) == definition.size();
        }
    }
    // Reached on success and failure alike, so the reader is released on each path; the
    // definition's bytes are a copy of their own and outlive it.
    archive_read_free(reader);
    if (!found)
        return -1;
    QXmlStreamReader xml(definition);
    if (!xml.readNextStartElement())
        return -1;
    bool ok = false;
    // The attribute is trimmed before conversion, so " 12 " gives 12. A missing attribute, other
    // text and a negative number end as -1, which slotUpdateComponents takes as "leave the level
    // as it is".
    const int level = xml.attributes().value(QLatin1String("IntegrationLevel")).toString().trimmed().toInt(&ok, 10);
    return ok && level >= 0 ? level : -1;
}

QStandardItem* demoEditItem(const QVariant& data)
{
    auto* item = new QStandardItem;
    // QStandardItem keeps one value for the edit and display roles, so demoCellText finds under
    // the display role what is stored here.
    item->setData(data, Qt::EditRole);
    return item;
}

} // namespace

// A relative path, so the demo file is looked for below the process's working directory.
const QString CComDemoBackend::kDemoDataLogFile = QStringLiteral("DemoModeFiles/SoftOszi");
const QString CComDemoBackend::kDemoDataLogName = QStringLiteral("SoftOszi");

CComDemoBackend::CComDemoBackend() : m_pModel(new QStandardItemModel(nullptr))
{
    // Both timers fire once per start; each tick has to start the next one, and a transfer or
    // update ends simply by not doing so.
    m_transferTimer.setSingleShot(true);
    // The default coarse timer may be off by some 5 percent, which would show in the transfer's
    // steady ticks.
    m_transferTimer.setTimerType(Qt::PreciseTimer);
    m_updateTimer.setSingleShot(true);
    connect(&m_transferTimer, &QTimer::timeout, this, &CComDemoBackend::slotUpdateTransferProgress);
    connect(&m_updateTimer, &QTimer::timeout, this, &CComDemoBackend::slotUpdateComponents);
    const QStringList headers = columnHeaders();
    m_pModel->setColumnCount(headers.size());
    m_pModel->setHorizontalHeaderLabels(headers);
    // findRow remembers where keys are. Only a change whose column range includes the key column
    // can make that wrong; for example, editing just a value cell leaves the remembered rows
    // alone.
    connect(m_pModel, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                if (topLeft.column() <= e_col_IdSubId && bottomRight.column() >= e_col_IdSubId)
                    forgetRows();
            });
    // Sorting, resetting or moving rows can change which row comes first for a key, so these
    // events call forgetRows too.
    connect(m_pModel, &QAbstractItemModel::layoutChanged, this, [this] { forgetRows(); });
    connect(m_pModel, &QAbstractItemModel::modelReset, this, [this] { forgetRows(); });
    connect(m_pModel, &QAbstractItemModel::rowsMoved, this, [this] { forgetRows(); });
}

CComDemoBackend::~CComDemoBackend()
{
    assertOwnThread();
    // The timers are stopped first, so that no tick can work on the model while it is being taken
    // down.
    m_transferTimer.stop();
    m_updateTimer.stop();
    forgetRows();
    m_pModel->clear();
    // Sent while the model object still exists, though already empty, so a directly connected
    // receiver can let go of it before the delete.
    emit signalDemoBackendDestroyed();
    // The model was made without a parent, so this object has to delete it.
    delete m_pModel;
}

QStringList CComDemoBackend::columnHeaders()
{
    return {QStringLiteral("Description"),     QStringLiteral("Id/SubId"), QStringLiteral("Data type"),
            QStringLiteral("Value"),           QStringLiteral("Min"),      QStringLiteral("Max"),
            QStringLiteral("Writable"),        QStringLiteral("Simulation type"),
            QStringLiteral("Simulation param")};
}

QString CComDemoBackend::keyText(int id, int subId)
{
    // The sub id is written as an unsigned number, so -1 appears as 4294967295, while the id keeps
    // its sign. Every lookup and store goes through this form, so both must agree on it.
    return QStringLiteral("%1-%2").arg(qint64(id)).arg(quint64(uint(subId)));
}

void CComDemoBackend::assertOwnThread() const
{
    // Checked in debug builds only; Q_ASSERT_X compiles to nothing when QT_NO_DEBUG is set.
    Q_ASSERT_X(QThread::currentThread() == thread(), "CComDemoBackend", "used outside the thread that owns it");
}

E_ComErrorCode CComDemoBackend::setInterfaceConfiguration(const CComInterfaceEthernetConfiguration&)
{
    assertOwnThread();
    // The configuration is ignored, since there is no network behind this backend.
    return TOOL_ERROR_COM_NONE;
}

void CComDemoBackend::setDeviceInfo(const CComDeviceInfo& info)
{
    assertOwnThread();
    m_deviceInfo = CComDeviceInfo(info);
}

// --- the parameter table -----------------------------------------------------

int CComDemoBackend::findRow(const QString& key) const
{
    const auto known = m_rowOfKey.constFind(key);
    // A remembered index is used only while it is valid and its cell still holds the key;
    // otherwise the table is searched again, so a stale entry costs time but gives no wrong row.
    if (known != m_rowOfKey.constEnd() && known->isValid() &&
        demoCellText(m_pModel, known->row(), e_col_IdSubId) == key)
        return known->row();
    // The first row with the key wins when the table holds it more than once.
    for (int row = 0; row < m_pModel->rowCount(); ++row) {
        if (demoCellText(m_pModel, row, e_col_IdSubId) == key) {
            // A persistent index moves along when rows are inserted or removed above it, so the
            // entry survives changes to other parameters.
            m_rowOfKey.insert(key, QPersistentModelIndex(m_pModel->index(row, e_col_IdSubId)));
            return row;
        }
    }
    // The key is in no row any more, so an entry for it would only repeat the failed check.
    m_rowOfKey.remove(key);
    return -1;
}

// Rebuilds a record from the texts of its row. A parameter without a row gives a default record,
// whose parameter id of -1 is what readParameter tests for.
S_DemoParamData CComDemoBackend::getDemoParamData(int id, int subId) const
{
    assertOwnThread();
    S_DemoParamData record;
    const int row = findRow(keyText(id, subId));
    if (row < 0) {
        // Without a row there are no limit cells, so the limits come from the default parameter.
        record.lowerLimit = record.parameter.getMinValue();
        record.upperLimit = record.parameter.getMaxValue();
        return record;
    }
    static const QRegularExpression keyPattern(QStringLiteral("(\\d+)-(\\d+)"));
    const QRegularExpressionMatch key = keyPattern.match(demoCellText(m_pModel, row, e_col_IdSubId));
    record.parameter.setId(key.hasMatch() ? key.captured(1).toInt() : 0);
    record.parameter.setSubId(key.hasMatch() ? key.captured(2).toInt() : 0);
    const QString typeName = demoCellText(m_pModel, row, e_col_DataType);
    record.parameter.setDataType(typeName);
    record.parameter.setDescription(demoCellText(m_pModel, row, e_col_Description));
    record.upperLimit = demoLimitFromText(demoCellText(m_pModel, row, e_col_Max));
    record.lowerLimit = demoLimitFromText(demoCellText(m_pModel, row, e_col_Min));
    record.parameter.setWritable(demoCellText(m_pModel, row, e_col_Writable).toInt() != 0);
    // Base 10 and factor 1.0 match demoRawValueText, which wrote the cell; both sides have to
    // change together. The type comes from the row's type cell, not from the caller.
    CComVariant::fromString(record.value, CComVariant::typeFromString(typeName),
                            demoCellText(m_pModel, row, e_col_Value), 10, 1.0);
    record.simulationType = demoCellText(m_pModel, row, e_col_SimulationType).toInt();
    if (const QStandardItem* item = m_pModel->item(row, e_col_SimulationParam))
        record.simulationParam = item->data(Qt::EditRole);
    return record;
}

// Stores a record by replacing its whole row. An existing parameter keeps its position; a new one
// goes in at the top, in row 0.
void CComDemoBackend::setDemoParamData(int id, int subId, const S_DemoParamData& record)
{
    assertOwnThread();
    const QString key = keyText(id, subId);
    int row = findRow(key);
    if (row >= 0)
        m_pModel->removeRow(row);
    else
        row = 0;
    // The cells must stand in the order of columnHeaders and the e_col_ constants, because they
    // are placed by position alone. The type name is taken from the value, not from the
    // parameter's definition.
    const QList<QStandardItem*> cells = {
        demoEditItem(record.parameter.getDescription()),
        demoEditItem(key),
        demoEditItem(record.value.typeToString()),
        demoEditItem(demoRawValueText(record.value)),
        demoEditItem(QString::number(record.lowerLimit, 'g', 6)),
        demoEditItem(QString::number(record.upperLimit, 'g', 6)),
        demoEditItem(QString::number(record.parameter.isWritable() ? 1 : 0)),
        demoEditItem(QVariant(record.simulationType)),
        demoEditItem(record.simulationParam),
    };
    // The model takes ownership of the items.
    m_pModel->insertRow(row, cells);
    // Removing the old row made its persistent index invalid, so the key is entered again for the
    // new row.
    m_rowOfKey.insert(key, QPersistentModelIndex(m_pModel->index(row, e_col_IdSubId)));
}

bool CComDemoBackend::removeDemoParamData(int id, int subId)
{
    assertOwnThread();
    const QString key = keyText(id, subId);
    int found = -1;
    int matches = 0;
    // The whole table is searched here instead of using findRow, because the number of matches
    // matters: a key that is missing or held twice removes nothing and gives false.
    for (int row = 0; row < m_pModel->rowCount(); ++row) {
        if (demoCellText(m_pModel, row, e_col_IdSubId) == key) {
            found = row;
            ++matches;
        }
    }
    if (matches != 1)
        return false;
    m_pModel->removeRow(found);
    return true;
}

// Collects the parameter descriptions of the visualisation that readParameter uses when it creates
// a row. Calls add to what earlier ones collected, and a later widget with the same id and sub id
// replaces the earlier entry.
void CComDemoBackend::slotSetVisuData(CAppStorageSwVersion* data)
{
    assertOwnThread();
    if (!data)
        return;
    for (const CAppStorageTab* tab : data->getTabs()) {
        if (!tab)
            continue;
        for (int index = 0; index < tab->getWidgetCount(); ++index) {
            const CAppStorageWidget* widget = tab->getWidget(index);
            if (!widget || !widget->getParameter())
                continue;
            // Worked on as a copy, so that setting the writable flag does not change the
            // visualisation's own parameter.
            CAppStorageParameter copy(*widget->getParameter());
            if (AppWidgetType::isInputWidget(widget->getType()))
                copy.setWritable(true);
            m_description.insert(qMakePair(copy.getId(), uint(copy.getSubId())), copy);
        }
    }
}

// Despite its name it gives a repeatable value: a fixed text for a vector, an entry near the
// middle of an enumeration, or else the middle of the limits. The value keeps the type it came
// with.
void CComDemoBackend::slotGenerateRandomParameterValue(S_DemoParamData* _pDemoData)
{
    assertOwnThread();
    if (!_pDemoData)
        return;
    const CComVariant::E_Type type = _pDemoData->value.getType();
    if (type == CComVariant::vector) {
        _pDemoData->value.setVectorText(QStringLiteral("Text value"));
        return;
    }
    const double lower = _pDemoData->parameter.getMinValue();
    const double upper = _pDemoData->parameter.getMaxValue();
    const QList<int>& enumeration = _pDemoData->parameter.enumOrder();
    const int count = enumeration.size();
    qint64 value = 0;
    if (count > 0) {
        // With five entries 5/2+1 gives index 3; with a single entry 1 is cut to index 0, so the
        // index stays inside the list.
        value = enumeration.at(std::min(count / 2 + 1, count - 1));
    } else {
        const qint64 span = qint64(std::trunc(upper - lower));
        // Limits 0 and 100 give a half of 50 and the value 50. A span below 1 counts as 0 and
        // takes 500, which the clamp below brings back to the upper limit: 0 to 0.5 gives 0.5 and,
        // cut to an integer, 0.
        const qint64 half = span == 0 ? 500 : span / 2;
        double middle = lower + double(half);
        if (middle > upper)
            middle = upper;
        value = qint64(std::trunc(middle));
    }
    CComVariant::fromString(_pDemoData->value, type, QString::number(value), 10, 1.0);
}

// --- device operations -------------------------------------------------------

CComAbstractBackend::E_ComConnectionState CComDemoBackend::getConnectionState()
{
    assertOwnThread();
    return m_connectionState;
}

E_ComErrorCode CComDemoBackend::getUserRole(int* role)
{
    assertOwnThread();
    if (!role)
        return TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER;
    *role = m_userRole;
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComDemoBackend::setUserRole(int role)
{
    assertOwnThread();
    // Setting a role needs a connection, while getUserRole answers without one.
    if (m_connectionState != e_Connected)
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    m_userRole = role;
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComDemoBackend::connectDevice()
{
    assertOwnThread();
    // A running transfer is ended before the state changes, so a directly connected receiver of
    // signalFileTransferEnd still sees the previous connection state.
    resetTransfer();
    // Lets readParameter report the waiting state 2 again; the update timer is not touched here.
    m_updateRunning = false;
    m_connectionState = e_Connected;
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComDemoBackend::disconnectDevice()
{
    assertOwnThread();
    // The update timer is left running, so an update whose steps have begun goes on while
    // disconnected.
    resetTransfer();
    m_connectionState = e_NotConnected;
    return TOOL_ERROR_COM_NONE;
}

// Reads one parameter from the table and first brings the row up to date where the simulation
// drives it: the update state, the data-log state, or a first read that has to create the row. It
// does not ask for a connection.
E_ComErrorCode CComDemoBackend::readParameter(const CComParamDef& definition, CComParamVal* value)
{
    assertOwnThread();
    if (!value)
        return TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER;
    *value = CComParamVal(definition);
    const int id = definition.getId();
    const int subId = definition.getSubId();
    S_DemoParamData record = getDemoParamData(id, subId);
    // The id of -1 comes from the default record and means that the table has no row for this
    // parameter yet.
    const bool isNew = record.parameter.getId() == -1;
    if (isNew) {
        // The visualisation's description is preferred because it carries limits and enumeration;
        // the caller's definition supplies only type and text.
        record.parameter = m_description.value(qMakePair(id, uint(subId)), CAppStorageParameter());
        if (record.parameter.getId() == -1) {
            record.parameter.setId(id);
            record.parameter.setSubId(subId);
            record.parameter.setDataType(definition.getDataType());
            record.parameter.setDescription(definition.getDescription());
        }
        // The value takes the type of the caller's definition, also when the description came from
        // the visualisation.
        record.value = CComVariant(definition.getDataType());
        record.upperLimit = record.parameter.getMaxValue();
        record.lowerLimit = record.parameter.getMinValue();
    }
    switch (id) {
    case kParamUpdateState:
        // While an update runs the device reports its steps; once its end
        // has been read, it waits for an archive again.
        if (m_updateRunning) {
            // This read still returns the finished state, because the row is not changed; the next
            // one finds m_updateRunning false and stores 2.
            if (!isNew && record.value.toSint32() == kUpdateStateFinished) {
                m_updateRunning = false;
                m_updateStateReads = 0;
            }
            break;
        }
        // The first two reads in a row force the state to 2; from the third on the row is left
        // alone, so a value written or edited there shows through.
        if (m_updateStateReads < 2) {
            record.value.setSint32(2);
            setDemoParamData(id, subId, record);
            ++m_updateStateReads;
        }
        break;
    case kParamSoftOsciState:
        // The row is refreshed from m_dataLogState at each read, so a value written to this
        // parameter does not last.
        CComVariant::fromString(record.value, definition.getDataType(), QString::number(m_dataLogState), 10, 1.0);
        setDemoParamData(id, subId, record);
        break;
    case kParamSoftOsciCommand:
        // Reading the command neither creates nor changes a row; without one, the default record's
        // value is returned.
        break;
    default:
        // Reading some other parameter after two state reads starts the count again, so the next
        // state read forces 2 once more.
        if (m_updateStateReads > 1)
            m_updateStateReads = 0;
        if (isNew) {
            slotGenerateRandomParameterValue(&record);
            setDemoParamData(id, subId, record);
        }
        break;
    }
    // Read back from the table, so that the caller gets the value as the row holds it, after its
    // passage through text and type name.
    value->setValue(getDemoParamData(id, subId).value);
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComDemoBackend::readParameterValues(const CComParamDefList& definitions, CComParamValList* values)
{
    assertOwnThread();
    if (!values)
        return TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER;
    if (definitions.isEmpty())
        return TOOL_ERROR_ETHERNET_EMPTY_PARAM_DEFINITION_LIST;
    for (const CComParamDef& definition : definitions) {
        CComParamVal value{CComParamDef()};
        // The result needs no check: with a valid pointer readParameter returns success on each
        // path. Values are appended, so entries already in the list stay.
        readParameter(definition, &value);
        values->append(value);
    }
    return TOOL_ERROR_COM_NONE;
}

// Serves both limit reads. It creates no rows: a parameter not in the table is answered with the
// default record's definition and limits, so the list still gets one entry per definition.
E_ComErrorCode CComDemoBackend::readLimits(const CComParamDefList& definitions, CComParamValList* values, bool lower)
{
    assertOwnThread();
    if (!values)
        return TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER;
    for (const CComParamDef& definition : definitions) {
        const S_DemoParamData record = getDemoParamData(definition.getId(), definition.getSubId());
        CComParamVal entry(record.parameter.definition());
        CComVariant limit;
        // Limits are handed over as 64-bit floating point whatever the parameter's own type is.
        limit.setFloat64(lower ? record.lowerLimit : record.upperLimit);
        entry.setValue(limit);
        values->append(entry);
    }
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComDemoBackend::readLowerLimits(const CComParamDefList& definitions, CComParamValList* values)
{
    return readLimits(definitions, values, true);
}

E_ComErrorCode CComDemoBackend::readUpperLimits(const CComParamDefList& definitions, CComParamValList* values)
{
    return readLimits(definitions, values, false);
}

E_ComErrorCode CComDemoBackend::writeParameter(const CComParamVal& value)
{
    assertOwnThread();
    const int id = value.getId();
    const int subId = value.getSubId();
    S_DemoParamData record = getDemoParamData(id, subId);
    record.value = value.getValue();
    // The row is stored before the tests below, so the table takes the value whatever result is
    // returned.
    setDemoParamData(id, subId, record);
    const quint16 word = value.getValue().toUint16();
    // Writing 1 to the command moves the data-log simulation on by one step; other values are just
    // stored.
    if (id == kParamSoftOsciCommand && word == 1) {
        slotDataLogSimulationStateChange();
        return TOOL_ERROR_COM_NONE;
    }
    if (id == kParamLimited && word > kLimitedMaximum)
        return TOOL_ERROR_COM_ACTION_NOT_POSSIBLE;
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComDemoBackend::writeParameterValues(const CComParamValList& values, CComParamValList* results)
{
    assertOwnThread();
    if (!results)
        return TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER;
    results->clear();
    E_ComErrorCode first = TOOL_ERROR_COM_NONE;
    for (const CComParamVal& value : values) {
        CComParamVal copy(value);
        // Writing goes on after a failure, so each value gets its own error code in the results,
        // and the call returns the first failure.
        const E_ComErrorCode result = writeParameter(copy);
        copy.setErrorCode(result);
        results->append(copy);
        if (comIsSuccess(first) && !comIsSuccess(result))
            first = result;
    }
    return first;
}

E_ComErrorCode CComDemoBackend::takeControl()
{
    assertOwnThread();
    m_control = true;
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComDemoBackend::releaseControl()
{
    assertOwnThread();
    m_control = false;
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComDemoBackend::getActiveInterface(quint8*)
{
    assertOwnThread();
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComDemoBackend::readGeneratorStatus(CComGeneratorStatus* status)
{
    assertOwnThread();
    if (!status)
        return TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER;
    // the simulated generator answers every status read
    answerClock().noteAnswer();
    status->setControlActive(m_control);
    status->setStatusBit7(true);
    status->setStatusBit6(m_statusBit6);
    status->setVuvudOn(m_power);
    status->setStatusBit2(true);
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComDemoBackend::readSystemData(CComSystemData* data)
{
    assertOwnThread();
    // The connection is tested before the pointer, so a null pointer while disconnected reports
    // the missing connection.
    if (m_connectionState != e_Connected)
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    if (!data)
        return TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER;
    data->deviceType = m_deviceInfo.devType;
    data->softwareVersion = m_deviceInfo.swVersionHex.toInt();
    // slotUpdateComponents changes this level at the end of an update, so a later read shows the
    // archive's level.
    data->integrationLevel = m_deviceInfo.il;
    return TOOL_ERROR_COM_NONE;
}

// --- simulated transfers and software update ---------------------------------

void CComDemoBackend::setTimeScaleForTests(double scale)
{
    assertOwnThread();
    // Zero or a negative factor falls back to real time; 0.01 makes a wait of 2000 ms last 20 ms.
    m_timeScale = scale > 0.0 ? scale : 1.0;
}

int CComDemoBackend::scaledMs(int ms) const
{
    return int(std::lround(ms * m_timeScale));
}

// Only the demo data log yields a real file. Any other name runs a simulated transfer of
// kOtherDownloadBytes, and nothing is written to the local path.
E_ComErrorCode CComDemoBackend::downloadFile(const QString& remoteName, const QString& localPath)
{
    assertOwnThread();
    qint64 total = kOtherDownloadBytes;
    if (remoteName == kDemoDataLogName) {
        const QFileInfo demoFile(kDemoDataLogFile);
        if (!demoFile.isFile())
            return TOOL_ERROR_PARAM_VALUE_UNKNOWN_FILE_NAME;
        // The copy is complete before the simulated transfer begins, so the file is in place when
        // the end is signalled; if the copy fails, no transfer starts.
        if (!demoCopyReplacing(kDemoDataLogFile, localPath))
            return kTransferCopyFailed;
        total = demoFile.size();
    }
    beginTransfer(total);
    return TOOL_ERROR_COM_NONE;
}

// Nothing is sent or read; the file's size alone sets the length of the simulated transfer.
E_ComErrorCode CComDemoBackend::uploadFile(const QString& localPath, const QString&)
{
    assertOwnThread();
    const QFileInfo file(localPath);
    if (!file.isFile())
        return TOOL_ERROR_ETHERNET_FILE_DOES_NOT_EXISTS;
    beginTransfer(file.size());
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComDemoBackend::updateSoftware(const QString& localPath)
{
    assertOwnThread();
    const QFileInfo file(localPath);
    if (!file.isFile())
        return TOOL_ERROR_ETHERNET_FILE_DOES_NOT_EXISTS;
    // Ticks left from an earlier update would otherwise move the progress that is reset here.
    m_updateTimer.stop();
    m_updateProgressMin = 0;
    m_updateProgressMax = 100;
    m_updateProgress = 0;
    // The device takes the level of the archive it is given.
    m_archiveIntegrationLevel = demoArchiveIntegrationLevel(localPath);
    // From here on readParameter leaves the state row alone, so that the steps stored by the
    // update can be read instead of the waiting state 2.
    m_updateRunning = true;
    S_DemoParamData record;
    record.parameter.setId(kParamUpdateState);
    record.parameter.setSubId(1);
    record.value.setSint32(9);
    setDemoParamData(kParamUpdateState, 1, record);
    beginTransfer(file.size());
    // Must follow beginTransfer, which clears the flag; it makes finishTransfer take the update
    // back when this upload fails.
    m_updateUpload = true;
    return TOOL_ERROR_COM_NONE;
}

void CComDemoBackend::beginTransfer(qint64 total)
{
    // A transfer still running is ended first and signals its abort, before the fields are set for
    // the new one.
    if (m_transferActive)
        finishTransfer(kTransferAborted);
    m_updateUpload = false;
    m_transferTotal = total;
    slotStartTransfer();
}

void CComDemoBackend::slotStartTransfer()
{
    assertOwnThread();
    // At least 1, so that a file smaller than kTransferSteps bytes still moves on with each tick.
    m_transferStep = int(std::max<qint64>(1, m_transferTotal / kTransferSteps));
    // One step is taken off in advance, which makes the tick that finds nothing left the last one.
    // For 5 bytes in steps of 2 the rest runs 3, 1, -1, and the third tick ends the transfer. An
    // empty file starts at -1 and ends at the first tick.
    m_transferRemaining = m_transferTotal - m_transferStep;
    m_transferred = 0;
    m_endSignalled = false;
    m_transferResult = TOOL_ERROR_COM_NONE;
    m_transferActive = true;
    m_transferTicks = 0;
    m_transferClock.start();
    armTransferTick();
}

void CComDemoBackend::armTransferTick()
{
    // Deadlines are counted from the start of the transfer, not from the last tick, so delays do
    // not add up: after a tick that came 5 ms late the next wait is 5 ms shorter.
    const double deadline = double(m_transferTicks + 1) * kTransferTickMs * m_timeScale;
    const double wait = deadline - double(m_transferClock.elapsed());
    // An overdue tick still goes through the event loop with a wait of 0, so
    // slotUpdateTransferProgress does not call itself.
    m_transferTimer.start(wait > 0.0 ? int(std::lround(wait)) : 0);
}

void CComDemoBackend::slotUpdateTransferProgress()
{
    assertOwnThread();
    // Ignores a tick that arrives after the transfer has ended.
    if (!m_transferActive)
        return;
    ++m_transferTicks;
    m_transferred += m_transferStep;
    if (m_transferRemaining > 0) {
        m_transferRemaining -= m_transferStep;
        armTransferTick();
        return;
    }
    // Steps seldom divide the size exactly: 5 bytes in steps of 2 stand at 6 here, so the count is
    // set to the true size.
    m_transferred = m_transferTotal;
    m_transferRemaining = 0;
    finishTransfer(TOOL_ERROR_COM_NONE);
}

// The one place where a transfer ends, whether complete or aborted. It settles the state first and
// signals last, so that a receiver which starts a new transfer or asks for the status finds this
// one closed.
void CComDemoBackend::finishTransfer(E_ComErrorCode result)
{
    m_transferTimer.stop();
    m_transferActive = false;
    m_transferResult = result;
    if (m_updateUpload && !comIsSuccess(result)) {
        // An archive that did not arrive whole is not taken: the device
        // keeps its program and waits for an archive again.
        m_updateRunning = false;
        m_archiveIntegrationLevel = -1;
        S_DemoParamData record = getDemoParamData(kParamUpdateState, 1);
        // The row may be missing, and then the record carries the default id, so id and sub id are
        // set before it is stored.
        record.parameter.setId(kParamUpdateState);
        record.parameter.setSubId(1);
        record.value.setSint32(2);
        setDemoParamData(kParamUpdateState, 1, record);
    }
    m_updateUpload = false;
    // State 4 is where the data-log simulation stands still without a timer; the end of a
    // transfer, of whatever file, takes it back to 1.
    if (m_dataLogState == 4)
        m_dataLogState = 1;
    if (m_endSignalled)
        return;
    // Set before the signal is sent, so that a call made from a receiver cannot signal the same
    // end again.
    m_endSignalled = true;
    emit signalFileTransferEnd(result);
}

void CComDemoBackend::resetTransfer()
{
    // The status keeps telling of a transfer that ended here.
    if (m_transferActive)
        finishTransfer(kTransferAborted);
    else
        m_transferResult = TOOL_ERROR_COM_NONE;
    m_transferTotal = 0;
    m_transferRemaining = 0;
    m_transferred = 0;
}

E_ComErrorCode CComDemoBackend::getFileTransferStatus(int* progress)
{
    assertOwnThread();
    if (!progress)
        return TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER;
    // A transfer that failed keeps reporting -1 and its error until a new one starts or the result
    // is reset.
    if (!comIsSuccess(m_transferResult)) {
        *progress = -1;
        return m_transferResult;
    }
    int percent = 100;
    // 500 of 2000 bytes give 25. With a size of 0 the division is skipped, and an idle backend
    // without a failed transfer reports 100.
    if (m_transferTotal != 0)
        percent = int(double(m_transferred) / double(m_transferTotal) * 100.0);
    // Complete only once the end has come.
    if (m_transferActive)
        percent = m_transferTotal == 0 ? 0 : std::min(percent, 99);
    *progress = percent;
    if (percent < 100) {
        m_completionGuard = false;
        return TOOL_ERROR_COM_NONE;
    }
    // A receiver that asks for the status from within the signal gets its 100 without a second
    // signal. The guard is dropped afterwards, so each later status call at 100 signals again.
    if (!m_completionGuard) {
        m_completionGuard = true;
        emit signalFileTransferComplete();
        m_completionGuard = false;
    }
    return TOOL_ERROR_COM_NONE;
}

void CComDemoBackend::abortFileTransfer()
{
    assertOwnThread();
    // Without a running transfer nothing is signalled and the last result stays as it is.
    if (m_transferActive)
        finishTransfer(kTransferAborted);
}

bool CComDemoBackend::isFileTransferActive()
{
    assertOwnThread();
    return m_transferActive;
}

E_ComErrorCode CComDemoBackend::startSoftwareUpdate()
{
    assertOwnThread();
    // A second call during an update does not restart the wait that is running.
    if (!m_updateTimer.isActive())
        m_updateTimer.start(scaledMs(kUpdateStartMs));
    return TOOL_ERROR_COM_NONE;
}

void CComDemoBackend::slotUpdateComponents()
{
    assertOwnThread();
    // The timer is started once more after step 100; that last tick ends here and starts nothing
    // further.
    if (m_updateProgress >= m_updateProgressMax)
        return;
    // After the start wait come 100 steps, so the finished state is stored at the scaled
    // kUpdateStartMs plus 99 times the scaled kUpdateStepMs.
    m_updateTimer.start(scaledMs(kUpdateStepMs));
    ++m_updateProgress;
    S_DemoParamData record = getDemoParamData(kParamUpdateState, 1);
    // The state changes at steps 1, 50, 75 and 100; in between the row is written back with the
    // value it had.
    switch (m_updateProgress) {
    case 1: record.value.setSint32(11); break;
    case 50: record.value.setSint32(12); break;
    case 75: record.value.setSint32(13); break;
    case 100:
        record.value.setSint32(kUpdateStateFinished);
        if (m_archiveIntegrationLevel >= 0)
            m_deviceInfo.il = m_archiveIntegrationLevel;
        // The level is used up, so it cannot be applied a second time.
        m_archiveIntegrationLevel = -1;
        break;
    default: break;
    }
    setDemoParamData(kParamUpdateState, 1, record);
}

E_ComErrorCode CComDemoBackend::getSoftwareUpdateProgress(int* percent)
{
    assertOwnThread();
    if (!percent)
        return TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER;
    *percent = m_updateProgress;
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComDemoBackend::setVuvud(bool on)
{
    assertOwnThread();
    if (m_connectionState != e_Connected) {
        // Without a connection the power also counts as off, even when the call asked for on.
        m_power = false;
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    }
    m_power = on;
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComDemoBackend::writeCommandValue(quint8)
{
    assertOwnThread();
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComDemoBackend::resetParameters()
{
    assertOwnThread();
    // Accepted without effect: the parameter table keeps its values.
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComDemoBackend::saveParameters()
{
    assertOwnThread();
    return TOOL_ERROR_COM_NONE;
}

// --- messages, events and data logs --------------------------------------------

E_ComErrorCode CComDemoBackend::readPendingMessages(int selector, CComMessageList* messages)
{
    assertOwnThread();
    if (!messages)
        return TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER;
    readMessageHistory(selector, messages);
    // Kept as a copy for copyPendingMessages; resetErrors clears this copy but not the history it
    // was taken from.
    m_pendingMessages = *messages;
    return TOOL_ERROR_COM_NONE;
}

void CComDemoBackend::copyPendingMessages(CComMessageList* messages) const
{
    if (messages)
        *messages = m_pendingMessages;
}

E_ComErrorCode CComDemoBackend::readMessageHistory(int kind, CComMessageList* messages)
{
    assertOwnThread();
    if (!messages)
        return TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER;
    // The history is made up once, at the first read; later calls return the same messages with
    // the same times, whatever kind they ask for.
    if (m_messageHistory.count() == 0) {
        struct Row {
            int id;
            int type;
            int info;
        };
        static const Row kAll[] = {{60039, 2, 1}, {60040, 1, 2}, {60041, 3, 3}, {60042, 1, 4},
                                   {60043, 1, 5}, {60044, 2, 6}, {60045, 2, 7}};
        static const Row kOfKind[] = {{60039, 0, 8}, {60040, 0, 9}, {60041, 0, 10}, {60042, 0, 11}};
        const bool all = kind == e_ComHistoryAll;
        const CComTim96 now = demoNow();
        // For the whole history seven rows carry their own types; for any other kind four rows
        // take the kind as their type. Both branches build a QVector because the two arrays differ
        // in size and the conditional needs one type.
        for (const Row& row : all ? QVector<Row>(std::begin(kAll), std::end(kAll))
                                  : QVector<Row>(std::begin(kOfKind), std::end(kOfKind))) {
            CComMessage message;
            message.setMessageId(row.id);
            message.setMessageType(all ? row.type : kind);
            message.setTimeStamp(now);
            message.setModuleId(25);
            message.setAdditionalInfo(row.info);
            m_messageHistory.addMessage(message);
        }
    }
    *messages = m_messageHistory;
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComDemoBackend::readEventHistory(CComEventList* events)
{
    assertOwnThread();
    if (!events)
        return TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER;
    // Filled at the first read only, so the five events keep the time of that read.
    if (m_eventHistory.count() == 0) {
        struct Row {
            quint32 event;
            quint32 function;
            quint32 module;
        };
        static const Row kEvents[] = {{1000, 25, 50}, {1001, 5, 53}, {1010, 2, 55}, {1011, 52, 52}, {1100, 25, 51}};
        const CComTim96 now = demoNow();
        for (const Row& row : kEvents) {
            CComEvent event;
            event.setEventId(row.event);
            event.setFunctionId(row.function);
            event.setModuleId(row.module);
            event.setTimeStamp(now);
            m_eventHistory.addEvent(event);
        }
    }
    *events = m_eventHistory;
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComDemoBackend::readDataLog(const QString&, C_ComDataLog* log)
{
    assertOwnThread();
    if (!log)
        return TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER;
    E_ComErrorCode result = TOOL_ERROR_PARAM_VALUE_UNKNOWN_FILE_NAME;
    if (QFileInfo(kDemoDataLogFile).isFile()) {
        result = CComAsipMaster::parseDataLogFile(kDemoDataLogFile, log);
        const int count = log->m_timeStamps.size();
        // The trigger is placed a third of the way in, measured from the first sample: with 500
        // samples it is the time at index 166. Fewer than three samples give 0 here, and the
        // offset is left alone, which also keeps at() off an empty list.
        if (count / 3 != 0)
            log->m_triggerOffset = log->m_timeStamps.at(count / 3) - log->m_timeStamps.at(0);
    } else {
        log->clearSamples();
    }
    // Moves the simulation on after a failed read too; from state 4 this leads to 5.
    slotDataLogSimulationStateChange();
    return result;
}

void CComDemoBackend::fillDemoDataLog(C_ComDataLog* log)
{
    assertOwnThread();
    if (!log)
        return;
    log->m_channels.clear();
    log->m_timeStamps.clear();
    log->m_byteOrder = 1;
    log->m_logType = 1;
    // Three channels with ids 60000 to 60002; the loop below addresses them by these positions.
    for (int channel = 0; channel < 3; ++channel)
        log->m_channels.append(C_ComDataLogChannel(CComParamDef(60000 + channel, 1, static_cast<CComVariant::E_Type>(2),
                                                                QStringLiteral("Descr-%1").arg(channel))));
    for (int i = 0; i < 500; ++i) {
        if (i % 50 == 0)
            s_demoLogTimeCounter += 50;
        // A sawtooth that climbs 0, 3, ... 57 over 20 samples, then a square wave of 20 samples at
        // 40 and 20 at 0, then random whole numbers from 0 to 49.
        log->m_channels[0].m_samples.append(double((3 * i) % 60));
        log->m_channels[1].m_samples.append(i % 40 < 20 ? 40.0 : 0.0);
        log->m_channels[2].m_samples.append(double(QRandomGenerator::global()->bounded(50)));
        log->m_timeStamps.append(qint64(i + s_demoLogTimeCounter) * 1000);
    }
}

E_ComErrorCode CComDemoBackend::readCyclicParamLog(CComLoggedParameterList*)
{
    assertOwnThread();
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComDemoBackend::resetErrors()
{
    assertOwnThread();
    // Only the copy of the last pending read is cleared; the next readPendingMessages fills it
    // again from the history.
    m_pendingMessages.clear();
    return TOOL_ERROR_COM_NONE;
}

void CComDemoBackend::slotDisplayError(QAbstractSocket::SocketError socketError)
{
    assertOwnThread();
    // Only a close by the other side is signalled; each socket error, this one included, ends in
    // the disconnected state.
    if (socketError == QAbstractSocket::RemoteHostClosedError)
        emit signalConnStateChanged(e_NotConnected);
    m_connectionState = e_NotConnected;
}

// Steps the data-log state by itself until it has to wait. From 1, the written command leads to 2
// and the timer to 3 and 4, where it stands still. readDataLog then leads to 5 and the timer to 6
// and 7, which becomes 1 again.
void CComDemoBackend::slotDataLogSimulationStateChange()
{
    assertOwnThread();
    ++m_dataLogState;
    // No timer is started here, so state 4 lasts until a data log is read, the command is written
    // again or a transfer ends.
    if (m_dataLogState == 4)
        return;
    if (m_dataLogState >= 7) {
        m_dataLogState = 1;
        return;
    }
    // At scale 1 each step takes 2 seconds. The call is bound to this object, so Qt drops it when
    // the object is destroyed first.
    QTimer::singleShot(scaledMs(kDemoDataLogStepMs), this, &CComDemoBackend::slotDataLogSimulationStateChange);
}
