/*
 * Lets a test see what a tab passes to its widgets: the slots append an entry with the object name
 * to the shared log, and some also keep counts or the last value. The value and limit slots run
 * the base class first. With joinsPartnerOnShow set, showing a value also sends a check request
 * and builds shownText from the answer.
 */
#include "TabProbeWidget.h"

#include "Source_App/CAppStorageParameter.h"

TabProbeWidget::TabProbeWidget(E_WidgetType_t type, int units, const CAppStorageParameter* parameter,
                               QStringList* log)
    : m_pLog(log)
{
    setWidgetType(type);
    storeWidthUnits(units);
    // initialize() gets a private copy that is deleted right after, so it must not keep the
    // pointer.
    CAppStorageParameter* copy = parameter ? new CAppStorageParameter(*parameter) : nullptr;
    initialize(copy);
    delete copy;
}

void TabProbeWidget::record(const QString& entry)
{
    if (m_pLog)
        m_pLog->append(objectName() + QLatin1Char(':') + entry);
}

void TabProbeWidget::slotShowParameterValue(CAppParamVal value)
{
    // Runs first because the join below reads the widget's own value back through getParamVal().
    CGuiAbstractWidget::slotShowParameterValue(value);
    ++values;
    record(QStringLiteral("value %1").arg(value.getValue().toFloat64()));
    if (joinsPartnerOnShow) {
        // Cleared so that an earlier answer does not count. slotCheckResponseParam() must set it
        // during askPartner(), otherwise "#####" is shown.
        partnerArrived = false;
        askPartner();
        const quint32 own = quint32(getParamVal().getValue().toFloat64());
        const quint32 low = quint32(partner.getValue().toFloat64());
        // Own value 1 and partner 2 give 65538. The partner is not masked, so it must fit in 16
        // bits.
        shownText = partnerArrived ? QString::number((own << 16) | low) : QStringLiteral("#####");
    }
}

void TabProbeWidget::slotSetParamLowerLimit(CAppParamVal value)
{
    CGuiAbstractWidget::slotSetParamLowerLimit(value);
    ++lowerLimits;
    record(QStringLiteral("lower"));
}

void TabProbeWidget::slotSetParamUpperLimit(CAppParamVal value)
{
    CGuiAbstractWidget::slotSetParamUpperLimit(value);
    ++upperLimits;
    record(QStringLiteral("upper"));
}

void TabProbeWidget::slotInitRcpParameters(QList<CAppStorageParameter*> parameters)
{
    record(QStringLiteral("rcp %1").arg(parameters.size()));
}

void TabProbeWidget::slotCheckResponseParam(CAppParamVal value)
{
    partnerArrived = true;
    partner = value;
    record(QStringLiteral("check answer %1").arg(value.getValue().toFloat64()));
}

void TabProbeWidget::slotStartSaveParam(qint32 count, bool noError)
{
    record(QStringLiteral("start save %1 %2").arg(count).arg(noError));
}

void TabProbeWidget::slotEndSaveParam(bool noError)
{
    record(QStringLiteral("end save %1").arg(noError));
}

void TabProbeWidget::slotSaveParamList(CAppParamValList list)
{
    savedList = list;
    record(QStringLiteral("save list %1").arg(list.count()));
}

void TabProbeWidget::slotStartWriteParam(bool noError)
{
    record(QStringLiteral("start write %1").arg(noError));
}

TabBareWidget::TabBareWidget(E_WidgetType_t type)
{
    // Sets the type only; initialize() is not called here.
    setWidgetType(type);
}

CAppStorageParameter* tabProbeParameter(int id, int subId, const QString& limitChange, bool writable)
{
    // Each call creates a new object, which the caller has to delete.
    auto* parameter = new CAppStorageParameter();
    parameter->setId(id);
    parameter->setSubId(subId);
    parameter->setDataType(CComVariant::uint16);
    parameter->setDescription(QStringLiteral("parameter %1.%2").arg(id).arg(subId));
    parameter->setDynamicLimitChange(limitChange);
    parameter->setWritable(writable);
    return parameter;
}
