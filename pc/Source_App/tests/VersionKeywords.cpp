// Version keywords of description files: each keyword with and without its
// closing "$", case, blanks and the record's copy.
#include "Source_App/CStorageSvnInfo.h"

#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

// Each row starts from a record whose three fields hold "old", so a field that still reads "old"
// shows that parse left it alone, while an empty one was overwritten. One keyword found is enough
// for a true result, whatever the other two fields do.
TEST(VersionKeywords, KeywordTextsFillTheirFields)
{
    const QString old = "old";
    // The expected values pin where a value stops: one character ahead of the closing "$",
    // normally a blank, so "1234$" yields "123". The date stops at its first blank instead, so a
    // second blank after the keyword yields an empty date, still with a true result.
    const struct {
        const char* name;
        QString text;
        bool result;
        QString revision, date, author;
    } rows[] = {
        {"revision", "$Revision: 1234 $", true, "1234", old, old},
        {"all three",
         "$Revision: 77 $ $Date: 2013-04-05 09:07:03 +0200 (Fr, 05 Apr 2013) $ $Author: mueller $", true, "77",
         "2013-04-05", "mueller"},
        {"date only", "$Date: 2013-04-05 09:07:03 +0200 $", true, old, "2013-04-05", old},
        {"no blanks: the character before $ goes", "$Revision:1234$", true, "123", old, old},
        {"revision without closing $", "$Revision: 1234 ", true, "1234", old, old},
        {"author without closing $", "$Author: mueller and more ", true, old, old, "mueller and more"},
        {"date without a blank after it", "$Date: 2013-04-05", true, old, "2013-04-05", old},
        {"two blanks after the date keyword", "$Date:  2013-04-05 $", true, old, "", old},
        {"lower case is not found", "$revision: 12 $ $author: x $", false, old, old, old},
        {"no keyword", "no keywords here", false, old, old, old},
        {"keyword inside other text", "<svn>$Author: a.b $</svn>", true, old, old, "a.b"},
    };
    for (const auto& row : rows) {
        CStorageSvnInfo info;
        info.m_revision = info.m_date = info.m_author = old;
        EXPECT_EQ(CStorageSvnInfo::parse(row.text, &info), row.result) << row.name;
        EXPECT_EQ(info.m_revision, row.revision) << row.name;
        EXPECT_EQ(info.m_date, row.date) << row.name;
        EXPECT_EQ(info.m_author, row.author) << row.name;
    }
}

// Empty text counts as success with or without a target and must leave a filled field as it was. A
// null target fails only once there is text to parse.
TEST(VersionKeywords, EmptyTextAndAbsentTarget)
{
    CStorageSvnInfo info;
    info.m_revision = "5";
    EXPECT_TRUE(CStorageSvnInfo::parse(QString(), &info));
    EXPECT_EQ(info.m_revision, "5");
    EXPECT_TRUE(CStorageSvnInfo::parse(QString(), nullptr));
    EXPECT_FALSE(CStorageSvnInfo::parse("$Revision: 1 $", nullptr));
}

TEST(VersionKeywords, ConstructionCopiesAnotherRecord)
{
    const CStorageSvnInfo empty;
    EXPECT_TRUE(empty.m_revision.isEmpty() && empty.m_date.isEmpty() && empty.m_author.isEmpty());
    // Three different values, so that a copy which mixes up the fields would show.
    CStorageSvnInfo source;
    CStorageSvnInfo::parse("$Revision: 9 $ $Date: 2020-01-02 x $ $Author: me $", &source);
    const CStorageSvnInfo copy(&source);
    EXPECT_EQ(copy.m_revision, "9");
    EXPECT_EQ(copy.m_date, "2020-01-02");
    EXPECT_EQ(copy.m_author, "me");
}
