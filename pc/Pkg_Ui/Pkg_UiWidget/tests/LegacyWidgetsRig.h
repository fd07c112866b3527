// One widget of the older generators' kinds from the factory in a fake tab,
// behind an empty cell that takes the window's focus: its sends, its read
// requests and the reports of the message handler are recorded; a request
// is answered at once from `device` (no entry: no answer), as the tab's
// management answers inside the emit.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetCreator.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetEmpty.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleTimerCalvex.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetSpinBox_Gui.h"
#include "Source_App/CAppStorageVisuDef.h"

#include "WidgetReportRecorder.h"
#include "fakes/FakeDynamicTab.h"

#include <QApplication>
#include <QLineEdit>
#include <QMap>
#include <QTest>

#include <memory>
#include <vector>

inline std::unique_ptr<CAppStorageParameter> legacyParameter(int id, CComVariant::E_Type type, bool writable = true,
                                                             double scale = 1.0, int subId = 1)
{
    auto parameter = std::make_unique<CAppStorageParameter>();
    parameter->setId(id);
    parameter->setSubId(subId);
    parameter->setDataType(type);
    parameter->setScale(scale);
    parameter->setDescription(QStringLiteral("legacy parameter"));
    parameter->setWritable(writable);
    return parameter;
}

struct LegacyRig {
    LegacyRig(int kind, std::unique_ptr<CAppStorageParameter> definition)
        : parameter(std::move(definition))
    {
        qRegisterMetaType<CAppParamVal>("CAppParamVal");
        tab.place(new CGuiWidgetEmpty());
        widget = CGuiWidgetCreator::createWidget(kind, WIDGET_COL_SPAN_NOT_GIVEN, nullptr, parameter.get());
        attach();
    }
    // A widget made by the test (a probe) instead of the factory.
    LegacyRig(CGuiAbstractWidget* made, std::unique_ptr<CAppStorageParameter> definition)
        : parameter(std::move(definition)), widget(made)
    {
        qRegisterMetaType<CAppParamVal>("CAppParamVal");
        tab.place(new CGuiWidgetEmpty());
        widget->setWidthUnits(3);
        widget->initialize(parameter.get());
        attach();
    }
    void attach()
    {
        index = tab.place(widget);
        QObject::connect(&tab, &FakeDynamicTab::signalSendParameterValue, &tab,
                         [this](CAppParamVal value) { sent.push_back(value); });
        if (auto* timer = qobject_cast<C_UiWidgetModuleTimerCalvex*>(widget))
            QObject::connect(timer, &C_UiWidgetModuleTimerCalvex::signalCheckParameterValue, &tab,
                             [this](CAppParamVal value) {
                                 requests.push_back(value);
                                 if (device.contains(value.getId()))
                                     answer(value.getId(), value.getSubId(), device.value(value.getId()));
                             });
        tab.show();
        QApplication::setActiveWindow(&tab);
        tab.widgetAt(0)->setFocusPolicy(Qt::StrongFocus);
        tab.widgetAt(0)->setFocus();
    }
    // The tab's poll: one value of the widget's parameter.
    void show(const CComVariant& value, int code = 0)
    {
        CAppParamVal record(CComParamVal(parameter ? parameter->definition().getId() : -1, 1, value, code));
        record.setWidgetIndex(index);
        CAppParamValList values;
        values.append(record);
        tab.showParameterValues(values);
    }
    void answer(int id, int subId, const CComVariant& value, int code = 0)
    {
        CAppParamVal record(CComParamVal(id, subId, value, code));
        QMetaObject::invokeMethod(widget, "slotCheckResponseParam", Qt::DirectConnection, Q_ARG(CAppParamVal, record));
    }
    // Typed into a field and confirmed with Return; the focus then goes
    // back to the empty cell.
    static void type(C_UiWidgetSpinBox_Gui* field, const QString& text)
    {
        QLineEdit* edit = field->lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    void leaveFields() { tab.widgetAt(0)->setFocus(); }

    WidgetReportRecorder recorder;
    std::unique_ptr<CAppStorageParameter> parameter;
    FakeDynamicTab tab;
    QMap<int, CComVariant> device;
    std::vector<CAppParamVal> requests;
    CGuiAbstractWidget* widget = nullptr;
    int index = -1;
    std::vector<CAppParamVal> sent;
};
