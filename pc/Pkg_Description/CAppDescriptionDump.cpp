/*
 * Turns a description model into indented text. dumpDescriptionModel() walks from the devices
 * through their software versions to tabs and widgets, and hands one Dump by reference to helpers
 * that append their lines to it. Nesting exists only as the level number passed along: a helper
 * writes its heading at the level it gets and its details deeper. The model is only read, and its
 * containers are followed in the order they give, so the order of the output is theirs.
 */
#include "Pkg_Description/CAppDescriptionDump.h"

#include "Source_App/CAppStorageVisuDef.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/CComVariant.h"

#include <QStringList>

namespace {
// Collects finished lines and joins them at the end. It keeps no current depth, so a caller has to
// pass the right level with each line.
class Dump
{
public:
    // Two spaces for each level: level 3 starts at column 6, counted from 0.
    void line(int level, const QString& text) { m_lines.append(QString(level * 2, QLatin1Char(' ')) + text); }
    // The last line is ended too, so the text closes with a line break.
    QString text() const { return m_lines.join(QLatin1Char('\n')) + QLatin1Char('\n'); }

private:
    QStringList m_lines;
};

// Nothing is escaped: quotes and line breaks inside the text come out as they are. An empty text
// shows as "", which keeps the field visible.
QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// 17 significant digits tell any two different doubles apart, at the price of long output: 0.1 is
// written as 0.10000000000000001. Fewer digits could make two different limits look equal.
QString number(double value) { return QString::number(value, 'g', 17); }

QString yesNo(bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); }

// A type without a name is written as its number, so the field is not left blank.
QString typeName(CComVariant::E_Type type)
{
    const QString name = CComVariant::typeToString(type);
    return name.isEmpty() ? QString::number(int(type)) : name;
}

// A null slot writes no line, so callers pass optional slots on unchecked.
void textSlotLine(Dump& dump, int level, const CAppStorageTextSlot* textSlot)
{
    if (textSlot)
        dump.line(level, QStringLiteral("TextSlot position=%1 text_id=%2")
                             .arg(textSlot->getPosition())
                             .arg(quoted(textSlot->getTextId())));
}

// Writes nothing for null. A colour that colorNames() does not hold leaves the field after
// "color=" empty.
void bitLine(Dump& dump, int level, const CAppStorageBit* bit)
{
    if (bit)
        dump.line(level, QStringLiteral("Bit position=%1 color=%2 value=%3 description=%4")
                             .arg(bit->getPosition())
                             .arg(CAppStorageBit::colorNames().value(bit->getColor()))
                             .arg(yesNo(bit->getValue()))
                             .arg(quoted(bit->getDescription())));
}

// Serves tabs and widgets alike. The entries are used without a check, so the list must hold no
// null pointers.
void conditionLines(Dump& dump, int level, const QList<CAppStorageConditionPtr>& conditions)
{
    for (const CAppStorageConditionPtr& condition : conditions)
        dump.line(level, QStringLiteral("Condition effect=%1 type=%2 expression=%3")
                             .arg(condition->getEffect())
                             .arg(condition->getType())
                             .arg(quoted(condition->getExpression())));
}

void variableLines(Dump& dump, int level, const QList<CAppStorageVariablePtr>& variables)
{
    for (const CAppStorageVariablePtr& variable : variables)
        dump.line(level, QStringLiteral("Variable name=%1 type=%2 value=%3")
                             .arg(quoted(variable->getName()))
                             .arg(variable->getType())
                             .arg(quoted(variable->getValue())));
}

// Writes the parameter at the given level and its details one level deeper, always in the same
// order: limits, flags, text slots, values, enum entries, bit, bitfield. Tabs, widgets and the
// status indicator all use it; a null parameter writes nothing.
void parameterLines(Dump& dump, int level, const CAppStorageParameter* parameter)
{
    if (!parameter)
        return;
    dump.line(level, QStringLiteral("Parameter %1.%2 %3 description=%4")
                         .arg(parameter->getId())
                         .arg(parameter->getSubId())
                         .arg(typeName(parameter->getDataType()))
                         .arg(quoted(parameter->getDescription())));
    dump.line(level + 1, QStringLiteral("min=%1 max=%2 scale=%3 step=%4 decimalPlaces=%5 base=%6")
                             .arg(number(parameter->getMinValue()), number(parameter->getMaxValue()),
                                  number(parameter->getScale()), number(double(parameter->getStep())))
                             .arg(parameter->getDecimalPlaces())
                             .arg(parameter->getNumberSystemBase()));
    // "writable" and "given" are separate model values, so the dump can tell them apart when they
    // differ.
    dump.line(level + 1, QStringLiteral("writable=%1 given=%2 saveToConfiguration=%3 dynamicLimitChange=%4")
                             .arg(yesNo(parameter->isWritable()), yesNo(parameter->isWritableGiven()),
                                  yesNo(parameter->isSaveToConfiguration()))
                             .arg(parameter->getDynamicLimitChange()));
    for (CAppStorageTextSlot* textSlot : parameter->textSlots())
        textSlotLine(dump, level + 1, textSlot);
    for (const CAppStorageValue* value : parameter->values())
        dump.line(level + 1, QStringLiteral("Value position=%1 value=%2 range=%3..%4")
                                 .arg(value->getPosition())
                                 .arg(number(value->getValue()), number(value->getRangeMinValue()),
                                      number(value->getRangeMaxValue())));
    // enumOrder() sets the sequence and enumTexts() is just looked up. A value in the order
    // without a text still gets its line, with text_id="".
    for (int value : parameter->enumOrder())
        dump.line(level + 1, QStringLiteral("Enum value=%1 text_id=%2")
                                 .arg(value)
                                 .arg(quoted(parameter->enumTexts().value(value))));
    if (parameter->getBit())
        bitLine(dump, level + 1, parameter->getBit().data());
    const QList<CAppStorageSlotPtr> slotList = parameter->getSlots();
    // The heading appears only if there are slots. For a parameter at level 4, "Bitfield" stands
    // at 5, "Slot" at 6 and the slot's bit and text at 7.
    if (!slotList.isEmpty())
        dump.line(level + 1, QStringLiteral("Bitfield"));
    for (const CAppStorageSlotPtr& slot : slotList) {
        // An empty slot gets a line of its own, so the slots after it keep their place in the
        // count.
        if (!slot) {
            dump.line(level + 2, QStringLiteral("Slot (empty)"));
            continue;
        }
        dump.line(level + 2, QStringLiteral("Slot"));
        bitLine(dump, level + 3, slot->getBit());
        textSlotLine(dump, level + 3, slot->getTextSlot());
    }
}

// A null list leaves out the heading as well, while an empty list writes the heading alone; the
// two cases stay distinct in the output.
void valueListLines(Dump& dump, int level, const QString& name, const CComParamValList* list)
{
    if (!list)
        return;
    dump.line(level, name);
    for (const CComParamVal& value : *list)
        dump.line(level + 1, QStringLiteral("Parameter %1.%2 %3 value=%4 description=%5")
                                 .arg(value.getId())
                                 .arg(value.getSubId())
                                 .arg(typeName(value.getDataType()))
                                 .arg(quoted(value.getValue().toText()))
                                 .arg(quoted(value.getDescription())));
}

// Writes the tab's own line, then one level deeper its infos, conditions, variables, parameters
// and widgets. The access flags are hexadecimal, filled with zeros to four digits: 31 becomes
// 0x001f. The time unit is shown as yes or no, not as a number.
void tabLines(Dump& dump, int level, const CAppStorageTab* tab)
{
    dump.line(level, QStringLiteral("Tab %1 title=%2 description=%3 read=0x%4 write=0x%5 userRole=%6 "
                                    "moduleNumber=%7 timeUnitNs=%8")
                         .arg(tab->getId())
                         .arg(quoted(tab->getTitle()), quoted(tab->getDescription()))
                         .arg(tab->getAccessFlagsRead(), 4, 16, QLatin1Char('0'))
                         .arg(tab->getAccessFlagsWrite(), 4, 16, QLatin1Char('0'))
                         .arg(tab->getUserRole())
                         .arg(tab->getModuleNumber())
                         .arg(yesNo(tab->getTimeUnit())));
    for (const CAppStorageUniversalInfo* info : tab->getUniversalInfos())
        dump.line(level + 1, QStringLiteral("UniversalInfo name=%1 value=%2 description=%3")
                                 .arg(quoted(info->getName()), quoted(info->getValue()),
                                      quoted(info->getDescription())));
    conditionLines(dump, level + 1, tab->getConditions());
    variableLines(dump, level + 1, tab->getVariables());
    for (const CAppStorageParameter* parameter : tab->getParameters())
        parameterLines(dump, level + 1, parameter);
    // Widgets are fetched by index and used unchecked, so getWidget() must give an object for each
    // index below the count. What belongs to a widget stands two levels below the tab.
    for (int i = 0; i < tab->getWidgetCount(); ++i) {
        const CAppStorageWidget* widget = tab->getWidget(i);
        dump.line(level + 1, QStringLiteral("Widget %1 (kind %2) span=%3 description=%4")
                                 .arg(widget->getKeyword())
                                 .arg(int(widget->getType()))
                                 .arg(widget->getPrefColSpan())
                                 .arg(quoted(widget->getDescription())));
        textSlotLine(dump, level + 2, widget->getTextSlot());
        conditionLines(dump, level + 2, widget->getConditions());
        variableLines(dump, level + 2, widget->getVariables());
        parameterLines(dump, level + 2, widget->getParameter());
    }
}
}

// Builds the whole text in one pass and returns it; the Dump lives only for this call.
QString dumpDescriptionModel(const CAppStorageVisuDef& model)
{
    Dump dump;
    // The casts make both numbers unsigned before they are written: an authCode of -1 shows as
    // 65535. The version is filled to eight hexadecimal digits, so 66051 becomes 0x00010203.
    dump.line(0, QStringLiteral("VisualizationDefinition authCode=%1 version=0x%2")
                     .arg(quint16(model.getAuthCode()))
                     .arg(quint32(model.getVersion()), 8, 16, QLatin1Char('0')));
    dump.line(1, QStringLiteral("svn revision=%1 date=%2 author=%3")
                     .arg(quoted(model.svnInfo().m_revision), quoted(model.svnInfo().m_date),
                          quoted(model.svnInfo().m_author)));
    // The begin and end iterators come from separate getDevices() calls, so that method has to
    // return a reference to one container. A device entered under two keys is written in full
    // under both, with the key as its id.
    for (auto device = model.getDevices().cbegin(); device != model.getDevices().cend(); ++device) {
        const CAppStorageDev* dev = device.value();
        dump.line(1, QStringLiteral("Generator id=%1 deviceType=%2 name=%3")
                         .arg(device.key())
                         .arg(dev->getDeviceType())
                         .arg(quoted(dev->getName())));
        // A version is listed once for each of its levels, so the pointers already written are
        // remembered. A version under 1, 2, 3 and 5 is written when level 1 comes up, with all its
        // levels in one text, and skipped for the rest. The list starts empty for each device.
        QList<const CAppStorageSwVersion*> done;
        for (CAppStorageSwVersion* version : dev->getSwVersions()) { // level order
            if (done.contains(version))
                continue;
            done.append(version);
            dump.line(2, QStringLiteral("SoftwareVersion levels=%1 version=%2 description=%3")
                             .arg(quoted(dev->getIntegrationLevelText(version)),
                                  quoted(version->getVersion()), quoted(version->getDescription())));
            // The indicator is optional; its parameter goes one level below its line, at 4.
            if (const CAppStorageStatusInd* indicator = version->getStatusIndicator()) {
                dump.line(3, QStringLiteral("StatusIndicator description=%1").arg(quoted(indicator->getDescription())));
                parameterLines(dump, 4, indicator->getParameter());
            }
            for (const CAppStorageTab* tab : version->getTabs())
                tabLines(dump, 3, tab);
            // Held in a local object because the two lists below are reached through pointers
            // taken from it. An empty fingerprint leaves out the heading too.
            const CAppSmartStorageFingerprint fingerprint = version->getFingerprint();
            if (!fingerprint.isEmpty()) {
                dump.line(3, QStringLiteral("Fingerprint"));
                valueListLines(dump, 4, QStringLiteral("ServiceParameters"), fingerprint.getServiceParameters());
                valueListLines(dump, 4, QStringLiteral("UserParameters"), fingerprint.getUserParameters());
            }
        }
    }
    return dump.text();
}
