// Every parameter the shipped definition names exists in ctrl_generator's
// dictionary with the definition's data type: a write with another type
// size would be refused by the controller.
#include "DescriptionFixtures.h"

#include "generator/GeneratorParameterDictionary.h"

#include <QMap>

#include <gtest/gtest.h>

using namespace descriptiontest;

namespace {
QMap<int, int> dictionaryTypes()
{
    QMap<int, int> types;
    const GeneratorDictionaryTable table = GeneratorParameterDictionary_table();
    for (std::size_t i = 0; i < table.count; ++i)
        types.insert(table.rows[i].index, table.rows[i].dataType);
    return types;
}

void collect(const CAppStorageParameter* parameter, QList<const CAppStorageParameter*>& into)
{
    if (parameter)
        into.append(parameter);
}
}

TEST(ShippedDefinitionMatchesDictionary, EveryParameterExistsWithTheSameDataType)
{
    const ReadResult read = readDefinition(shippedDefinitionPath());
    ASSERT_TRUE(read.model) << read.report.toStdString();
    const QMap<int, int> types = dictionaryTypes();
    ASSERT_GT(types.size(), 3000);

    QList<const CAppStorageParameter*> parameters;
    // The oscilloscope's channels (tab 501) name the channels of a recording,
    // which carry sub-index 0; every other parameter is read with sub-id 1.
    QList<const CAppStorageParameter*> recordedChannels;
    for (const CAppStorageDev* device : read.model->getDevices()) {
        for (const CAppStorageSwVersion* version : device->getSwVersions()) {
            if (version->getStatusIndicator())
                collect(version->getStatusIndicator()->getParameter(), parameters);
            for (const CAppStorageTab* tab : version->getTabs()) {
                for (const CAppStorageParameter* parameter : tab->getParameters())
                    collect(parameter, parameters);
                for (int i = 0; i < tab->getWidgetCount(); ++i)
                    collect(tab->getWidget(i)->getParameter(), tab->getId() == 501 ? recordedChannels : parameters);
            }
        }
    }
    ASSERT_GE(parameters.size(), 16);
    for (const CAppStorageParameter* parameter : parameters) {
        SCOPED_TRACE(parameter->getDescription().toStdString());
        ASSERT_TRUE(types.contains(parameter->getId())) << "no parameter " << parameter->getId();
        EXPECT_EQ(types.value(parameter->getId()), int(parameter->getDataType()));
        EXPECT_EQ(parameter->getSubId(), 1);
    }
    ASSERT_EQ(recordedChannels.size() % 4, 0); // four channels in each software version
    ASSERT_FALSE(recordedChannels.isEmpty());
    for (const CAppStorageParameter* parameter : recordedChannels) {
        SCOPED_TRACE(parameter->getDescription().toStdString());
        ASSERT_TRUE(types.contains(parameter->getId())) << "no parameter " << parameter->getId();
        EXPECT_EQ(types.value(parameter->getId()), int(parameter->getDataType()));
        EXPECT_EQ(parameter->getSubId(), 0);
    }
}
