// A description model built in code for the connection dialogs' tests:
// devices with a type, a description and software versions under levels;
// the model frees itself.
#pragma once

#include "Source_App/CAppStorageVisuDef.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

struct ConnectionTestVersion {
    QString version;    // dotted version text
    QList<int> levels;  // the integration levels it stands under
};

class ConnectionTestModel
{
public:
    ConnectionTestModel() : definition_(new CAppStorageVisuDef()) {}
    ~ConnectionTestModel() { releaseDescriptionModel(definition_); }
    ConnectionTestModel(const ConnectionTestModel&) = delete;
    ConnectionTestModel& operator=(const ConnectionTestModel&) = delete;

    // A device under each of `keys`; type -1 keeps the model's default.
    CAppStorageDev* addDevice(const QStringList& keys, int type, const QString& description,
                              const QList<ConnectionTestVersion>& versions)
    {
        auto* device = new CAppStorageDev();
        if (type != -1)
            device->setDeviceType(type);
        device->setName(description);
        for (const ConnectionTestVersion& entry : versions) {
            if (entry.levels.isEmpty())
                continue; // a version under no level is no version of the device
            auto* version = new CAppStorageSwVersion();
            version->setVersion(entry.version);
            device->addSwVersion(entry.levels, version);
        }
        for (const QString& key : keys)
            definition_->addDev(key, device);
        return device;
    }

    CAppStorageVisuDef* definition() const { return definition_; }

private:
    CAppStorageVisuDef* definition_;
};
