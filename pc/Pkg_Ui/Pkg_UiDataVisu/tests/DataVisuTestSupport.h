// What the helper and soft-oscilloscope tests share: a tab description built
// in memory (widgets with a parameter, its name and unit text slots and its
// scale factor; universal information entries), and a recorder of the
// messages that reach the message handler.
#pragma once

#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CAppStorageParameter.h"
#include "Source_App/CAppStorageVisuDef.h"
#include "Source_Com/CComParamDef.h"
#include "Source_Com/CComParamVal.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class DescriptionTab
{
public:
    DescriptionTab(int id = 904, bool nanoseconds = false)
    {
        tab.setId(id);
        tab.setTimeUnit(nanoseconds);
    }

    // A widget showing (id, subId) of `type`, its name and unit keys (null:
    // no text slot) and scale factor.
    void addChannel(int id, int subId, CComVariant::E_Type type, const QString& nameKey, const QString& unitKey,
                    double scale = 1.0)
    {
        auto* parameter = new CAppStorageParameter;
        parameter->setId(id);
        parameter->setSubId(subId);
        parameter->setDataType(type);
        parameter->setScale(scale);
        if (!nameKey.isNull())
            parameter->insertTextSlot(0, textSlot(0, nameKey));
        if (!unitKey.isNull())
            parameter->insertTextSlot(1, textSlot(1, unitKey));
        auto* widget = new CAppStorageWidget;
        widget->setKeyword(QStringLiteral("valueoutput"));
        widget->setParameter(parameter);
        tab.addWidget(widget);
    }

    void addUniversalInfo(const QString& name, const QString& value = QString())
    {
        m_infos.push_back(std::make_unique<CAppStorageUniversalInfo>());
        m_infos.back()->setName(name);
        m_infos.back()->setValue(value);
        tab.addUniversalInfo(m_infos.back().get());
    }

    CAppStorageTab tab;

private:
    CAppStorageTextSlot* textSlot(int position, const QString& key)
    {
        m_slots.push_back(std::make_unique<CAppStorageTextSlot>());
        m_slots.back()->setPosition(position);
        m_slots.back()->setTextId(key);
        return m_slots.back().get();
    }

    std::vector<std::unique_ptr<CAppStorageTextSlot>> m_slots;
    std::vector<std::unique_ptr<CAppStorageUniversalInfo>> m_infos;
};

// A view's request signals, so that the helper sees a sender.
class DataVisuRequester : public QObject
{
    Q_OBJECT
signals:
    void signalRequestParams(CComParamDefList definitions);
    void signalSendParams(CComParamValList values);
};

// What a helper emits, in order.
template <class Helper>
struct HelperSignals {
    explicit HelperSignals(Helper* helper)
    {
        QObject::connect(helper, &Helper::signalReceivedParams, &receiver,
                         [this](CComParamValList values, QObject* requester) {
                             params.append(values);
                             requesters.append(requester);
                         });
        QObject::connect(helper, &Helper::signalReceivedDataLog, &receiver,
                         [this](E_ComErrorCode result) { logs.append(result); });
        QObject::connect(helper, &Helper::signalDataLogTransferStatus, &receiver,
                         [this](int percent) { progress.append(percent); });
    }
    QObject receiver;
    QList<CComParamValList> params;
    QList<QObject*> requesters;
    QList<int> logs;
    QList<int> progress;
};

// Messages handed to a fresh message handler while it lives (its clock moves
// on by ten seconds at each look, so no report is dropped as a repeat): the
// code and the text of each.
class DataVisuReports
{
public:
    struct Shown {
        int code;
        QString details;
    };

    DataVisuReports()
    {
        CMessageHandler::deleteInstance();
        CMessageHandler::setSecondsSource(&moving);
        QObject::connect(CMessageHandler::getInstance(), &CMessageHandler::signalShowGuiMessage, &m_receiver,
                         [this](CGuiMessage message) {
                             const QString details = message.getDetails().join(QStringLiteral("\n"));
                             const int at = details.lastIndexOf(QLatin1String("- errorcode: 0x"));
                             m_shown.push_back(
                                 {at < 0 ? -1 : details.mid(at + 15).trimmed().toInt(nullptr, 16), details});
                         });
        QCoreApplication::processEvents();
    }
    ~DataVisuReports()
    {
        CMessageHandler::deleteInstance();
        CMessageHandler::setSecondsSource(nullptr);
    }
    DataVisuReports(const DataVisuReports&) = delete;
    DataVisuReports& operator=(const DataVisuReports&) = delete;

    const std::vector<Shown>& shown()
    {
        QCoreApplication::processEvents();
        return m_shown;
    }
    std::vector<int> codes()
    {
        std::vector<int> made;
        for (const Shown& one : shown())
            made.push_back(one.code);
        return made;
    }
    void clear()
    {
        QCoreApplication::processEvents();
        m_shown.clear();
    }

private:
    static qint64 moving()
    {
        static std::atomic<qint64> now{9000};
        return now += 10;
    }
    QObject m_receiver;
    std::vector<Shown> m_shown;
};
