/*
 * Holds the lookups, level texts and deletion rules of the description model. Destructors free
 * only what a holder owns: a device its versions, a tab its widgets, a widget its parameter. Since
 * the other parts are plain pointers that may be shared, a complete model is taken down by a
 * function that first walks from the root through devices, versions and tabs to the parameters,
 * collecting pointers in sets, and deletes only after the walk has finished. A change to what a
 * destructor deletes therefore has to be matched in that function, or objects are freed twice or
 * left behind.
 */
#include "Source_App/CAppStorageVisuDef.h"

#include <QSet>
#include <QtGlobal>

#include <algorithm>

// --- CAppStorageWidget -----------------------------------------------------------------

CAppStorageWidget::~CAppStorageWidget() { delete m_pParameter; }

// The keys have to be lower-case, because setKeyword looks them up with lower-cased text. The two
// "save" keywords select Read kinds and the "load" keyword selects a Write kind.
const QMap<QString, int>& CAppStorageWidget::keywordMap()
{
    using namespace AppWidgetType;
    static const QMap<QString, int> map{
        {QStringLiteral("empty"), e_wt_EmptyWidget},
        {QStringLiteral("emptyline"), e_wt_EmptyLine},
        {QStringLiteral("headline"), e_wt_HeaderWidget},
        {QStringLiteral("rcptocsvtranslator"), e_wt_rcpToCsvTranslator},
        {QStringLiteral("csvtorcptranslator"), e_wt_csvToRcpTranslator},
        {QStringLiteral("savecurrenttabparambutton"), e_wt_ReadCurTabParamButton},
        {QStringLiteral("saveallparambutton"), e_wt_ReadAllParamButton},
        {QStringLiteral("loadparambutton"), e_wt_WriteParamButton},
        {QStringLiteral("statictext"), e_wt_StaticText},
        {QStringLiteral("doubleparameteroutputfield"), e_wt_DoubleParameterOutputField},
        {QStringLiteral("bargraph"), e_wt_Bargraph},
        {QStringLiteral("enumoutput"), e_wt_EnumOutput},
        {QStringLiteral("readfilebutton"), e_wt_ReadFileButton},
        {QStringLiteral("textoutput"), e_wt_TextOutput},
        {QStringLiteral("textoutputshort"), e_wt_TextOutputShort},
        {QStringLiteral("valueoutput"), e_wt_ValueOutput},
        {QStringLiteral("valueviewbitfield"), e_wt_ValueViewBitfield},
        {QStringLiteral("vltimeroutput"), e_wt_VlTimerOutput},
        {QStringLiteral("5bytetimer"), e_wt_5ByteTimer},
        {QStringLiteral("binaryswitches"), e_wt_BinarySwitches},
        {QStringLiteral("checkboxfield"), e_wt_CheckBoxField},
        {QStringLiteral("doubleparameterinputfield"), e_wt_DoubleParameterInputField},
        {QStringLiteral("dropdownlist"), e_wt_DropDownList},
        {QStringLiteral("ethernetinput"), e_wt_EthernetInput},
        {QStringLiteral("inputfield"), e_wt_InputField},
        {QStringLiteral("pushbutton"), e_wt_PushButton},
        {QStringLiteral("bitbutton"), e_wt_SingleBitButton},
        {QStringLiteral("textinput"), e_wt_TextInput},
        {QStringLiteral("timesyncbutton"), e_wt_TimeSyncButton},
        {QStringLiteral("togglebutton"), e_wt_ToggleButton},
        {QStringLiteral("vlcapacitor"), e_wt_VlCapacitor},
        {QStringLiteral("vltimer"), e_wt_VlTimer},
        {QStringLiteral("writefilebutton"), e_wt_WriteFileButton}};
    return map;
}

void CAppStorageWidget::setKeyword(const QString& text)
{
    // "BarGraph" is stored as "bargraph" and finds its kind. An unknown keyword is still stored,
    // with the kind e_wt_None.
    m_keyword = text.toLower();
    m_type = static_cast<E_WidgetType_t>(keywordMap().value(m_keyword, AppWidgetType::e_wt_None));
}

void CAppStorageWidget::setParameter(CAppStorageParameter* parameter)
{
    // Without this check, setting the same parameter again would delete it and keep a dangling
    // pointer.
    if (parameter == m_pParameter)
        return;
    delete m_pParameter;
    m_pParameter = parameter;
}

void CAppStorageWidget::setPrefColSpan(int span)
{
    // The marker 127 lies above the maximum of 3, so a missing span stays distinguishable from a
    // real one: 0 gives 127, 2 stays 2 and 5 becomes 3.
    if (span <= 0)
        m_prefColSpan = WIDGET_COL_SPAN_NOT_GIVEN;
    else if (span > WIDGET_COL_SPAN_MAX)
        m_prefColSpan = WIDGET_COL_SPAN_MAX;
    else
        m_prefColSpan = span;
}

// --- CAppStorageTab ---------------------------------------------------------------------

CAppStorageTab::~CAppStorageTab()
{
    // A widget entered twice is deleted once.
    const QSet<CAppStorageWidget*> widgets(m_widgets.constBegin(), m_widgets.constEnd());
    // Each widget deletes its parameter in turn, so those parameters must not be deleted
    // separately. The tab's own parameters and universal entries are not touched.
    qDeleteAll(widgets);
}

CAppStorageWidget* CAppStorageTab::getWidget(int index) const
{
    Q_ASSERT_X(index >= 0 && index < m_widgets.size(), "CAppStorageTab::getWidget", "index out of range");
    // The assertion is compiled out of release builds, so this check is what protects the list
    // access there.
    if (index < 0 || index >= m_widgets.size())
        return nullptr;
    return m_widgets.at(index);
}

// --- CAppStorageDev ---------------------------------------------------------------------

CAppStorageDev::~CAppStorageDev()
{
    // values() repeats a version for every level it stands under; the set reduces that to one
    // pointer and so to one delete.
    const QList<CAppStorageSwVersion*> versions = m_swVersions.values();
    const QSet<CAppStorageSwVersion*> distinct(versions.constBegin(), versions.constEnd());
    qDeleteAll(distinct);
}

// A version that is replaced here is not deleted, since it may still stand under other levels.
void CAppStorageDev::insertSwVersion(int level, CAppStorageSwVersion* version) { m_swVersions.insert(level, version); }

// With an empty level list the version is not entered at all, so the device's destructor does not
// reach it.
void CAppStorageDev::addSwVersion(const QList<int>& levels, CAppStorageSwVersion* version)
{
    for (int level : levels)
        insertSwVersion(level, version);
}

CAppStorageSwVersion* CAppStorageDev::getFirstSwVersion() const
{
    return m_swVersions.isEmpty() ? nullptr : m_swVersions.first();
}

// Walks the levels in ascending order and joins neighbours into runs. For the levels 0, 1, 2 and 5
// the text starts as "0", stays so while the run grows to 2, becomes "0-2" when 5 breaks the run,
// and ends as "0-2, 5".
QString CAppStorageDev::getIntegrationLevelText(CAppStorageSwVersion* version) const
{
    if (!version)
        return QString();
    QList<int> levels; // ascending: the map's key order
    for (auto it = m_swVersions.constBegin(); it != m_swVersions.constEnd(); ++it) {
        if (it.value() == version)
            levels.append(it.key());
    }
    if (levels.isEmpty())
        return QString();
    QString text = QString::number(levels.first());
    int runStart = levels.first();
    int previous = levels.first();
    for (int i = 1; i < levels.size(); ++i) {
        const int level = levels.at(i);
        if (level == previous + 1) {
            // A run is normally closed by the level after it. The last level has no successor, so
            // its run is closed here: 3 and 4 give "3-4".
            if (i == levels.size() - 1)
                text += QLatin1Char('-') + QString::number(level);
        } else {
            // A run of a single level is already in the text as its start and gets no range end.
            if (previous != runStart)
                text += QLatin1Char('-') + QString::number(previous);
            text = QStringLiteral("%1 %2").arg(text + QLatin1Char(','), QString::number(level));
            runStart = level;
        }
        // Updated in both branches, because the next level is compared with its direct predecessor
        // and not with the start of the run.
        previous = level;
    }
    return text;
}

QStringList CAppStorageDev::getSwVersionTexts(QList<CAppStorageSwVersion*>* outVersions) const
{
    if (outVersions)
        outVersions->clear();
    QStringList texts;
    QSet<CAppStorageSwVersion*> seen;
    // Iteration follows ascending levels, so a version is met first at its lowest level; its text
    // already covers the others, hence the skip for one already seen.
    for (CAppStorageSwVersion* version : m_swVersions) {
        if (seen.contains(version))
            continue;
        // Only the texts are sorted afterwards, so an index into them does not identify the entry
        // in outVersions. The order is that of text, with "10" before "2".
        seen.insert(version);
        texts.append(getIntegrationLevelText(version));
        if (outVersions)
            outVersions->append(version);
    }
    // QString's operator< compares code units, independent of the locale.
    std::sort(texts.begin(), texts.end());
    return texts;
}

// --- CAppStorageVisuDef -------------------------------------------------------------------

void CAppStorageVisuDef::addDev(const QString& idText, CAppStorageDev* dev)
{
    // A text that is no number reads as 0 and is entered.
    if (idText.toInt() == DEVICE_ID_NOT_ENTERED)
        return;
    // A skipped device is neither stored nor deleted and stays with the caller. A device replaced
    // under the same text is not deleted either.
    m_devices.insert(idText, dev);
}

CAppStorageDev* CAppStorageVisuDef::getFirstDev() const { return m_devices.isEmpty() ? nullptr : m_devices.first(); }

// --- releasing a model ------------------------------------------------------------------------

namespace {
// Pointers gathered from a model before anything is deleted. Sets are used because one object can
// be reached by several paths, such as a device under two ids or a text slot used by both a widget
// and a parameter.
struct ModelParts
{
    QSet<CAppStorageDev*> devices;
    QSet<CAppStorageTab*> tabs;
    QSet<CAppStorageStatusInd*> indicators;
    QSet<CAppStorageUniversalInfo*> infos;
    QSet<CAppStorageParameter*> widgetParameters; // deleted by their widgets
    QSet<CAppStorageParameter*> looseParameters;  // of tabs and status indicators
    QSet<CAppStorageTextSlot*> textSlots;
    QSet<CAppStorageValue*> values;
    QSet<CAppStorageBit*> slotBits;
    QSet<CAppStorageBit*> sharedBits; // die with their shared pointers

    // Collects what a parameter refers to but does not delete. The slots themselves are not
    // collected, as their shared pointers free them together with the last parameter holding them.
    void addParameterParts(const CAppStorageParameter* parameter)
    {
        for (CAppStorageTextSlot* textSlot : parameter->textSlots())
            textSlots.insert(textSlot);
        for (CAppStorageValue* value : parameter->values())
            values.insert(value);
        for (const CAppStorageSlotPtr& slot : parameter->getSlots()) {
            if (!slot)
                continue;
            // Either pointer may be null and is entered as such; deleting null has no effect.
            textSlots.insert(slot->getTextSlot());
            slotBits.insert(slot->getBit());
        }
        if (parameter->getBit())
            sharedBits.insert(parameter->getBit().data());
    }
};
}

// Collects the whole model first and deletes afterwards, because the walk reads through objects
// that would otherwise already be gone. The caller must not use any pointer into the model after
// this call.
void releaseDescriptionModel(CAppStorageVisuDef* root)
{
    if (!root)
        return;
    ModelParts parts;
    for (CAppStorageDev* device : root->getDevices())
        parts.devices.insert(device);
    // The devices are dereferenced in the next loop, so a null entry has to go before it.
    parts.devices.remove(nullptr);
    for (CAppStorageDev* device : qAsConst(parts.devices)) {
        for (CAppStorageSwVersion* version : device->getSwVersions()) {
            if (!version)
                continue;
            if (CAppStorageStatusInd* indicator = version->getStatusIndicator()) {
                parts.indicators.insert(indicator);
                // The indicator does not delete its parameter, so the parameter is noted
                // separately.
                if (indicator->getParameter())
                    parts.looseParameters.insert(indicator->getParameter());
            }
            for (CAppStorageTab* tab : version->getTabs()) {
                if (tab)
                    parts.tabs.insert(tab);
            }
        }
    }
    for (CAppStorageTab* tab : qAsConst(parts.tabs)) {
        for (CAppStorageUniversalInfo* info : tab->getUniversalInfos())
            parts.infos.insert(info);
        for (CAppStorageParameter* parameter : tab->getParameters())
            parts.looseParameters.insert(parameter);
        for (int i = 0; i < tab->getWidgetCount(); ++i) {
            const CAppStorageWidget* widget = tab->getWidget(i);
            if (!widget)
                continue;
            parts.textSlots.insert(widget->getTextSlot());
            if (widget->getParameter())
                parts.widgetParameters.insert(widget->getParameter());
        }
    }
    parts.looseParameters.remove(nullptr);
    // A parameter that also belongs to a widget is deleted by that widget. This has to wait until
    // all tabs have been walked, since an indicator's parameter may turn up later in a widget.
    parts.looseParameters.subtract(parts.widgetParameters);
    for (const CAppStorageParameter* parameter : qAsConst(parts.widgetParameters))
        parts.addParameterParts(parameter);
    for (const CAppStorageParameter* parameter : qAsConst(parts.looseParameters))
        parts.addParameterParts(parameter);
    // A slot may point to the same bit that a parameter holds through its shared pointer. Such a
    // bit is left to the shared pointer; deleting it here as well would free it twice.
    parts.slotBits.subtract(parts.sharedBits);

    // Parts first, then their holders; qDeleteAll of a null does nothing.
    qDeleteAll(parts.textSlots);
    qDeleteAll(parts.values);
    qDeleteAll(parts.slotBits);
    qDeleteAll(parts.infos);
    // Releases the slots and single bits held by these parameters. Slots do not touch their text
    // slot or bit when they die, so it does no harm that those are already gone.
    qDeleteAll(parts.looseParameters);
    qDeleteAll(parts.indicators);
    qDeleteAll(parts.tabs);    // with their widgets and the widgets' parameters
    qDeleteAll(parts.devices); // with their versions
    delete root;
}
