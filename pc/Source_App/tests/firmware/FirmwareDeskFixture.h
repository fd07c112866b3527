// The PC's side of a test against the running firmware, shared by the
// firmware tests' fixtures: a temporary folder that is the current folder
// for the test, the text handler's catalogues empty, and the log-on
// settings of the PC program (a copy of the access-code settings in that
// folder). TearDown gives the settings file and the earlier current folder
// back; a derived fixture releases what it made first and then calls it.
//
// `Base` is the gtest fixture type (::testing::Test, TestWithParam<T>).
// A derived SetUp calls this SetUp first and returns on a fatal failure.
#pragma once

#include "Source_Com/CComAsipMaster.h"
#include "testsupport/TestTextCatalog.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

template <class Base>
class FirmwareDeskFixture : public Base
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        ASSERT_TRUE(testTextsClear()); // the text handler's catalogues, empty
        const QString pcSettings = folder.filePath("pc-AccessCode.conf");
        ASSERT_TRUE(QFile::copy(KM_ACCESS_CODE_SETTINGS, pcSettings));
        CComAsipMaster::setAccessCodeSettingsFile(pcSettings);
    }
    void TearDown() override
    {
        CComAsipMaster::setAccessCodeSettingsFile(QString());
        QDir::setCurrent(previous);
    }

    QTemporaryDir folder;
    QString previous;
};
