// The status area: the pictures and texts of each connection state with and
// without the control, and the styles of the user-role label.
#include "Source_Gui/CGuiApplicationStatus.h"

#include "testsupport/PcWaitFor.h"
#include "testsupport/TestTextCatalog.h"

#include <QLabel>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The tests below use three pairs with symbols of their own: 1/103 is disconnected, 2/202 a
// connected device and 2/201 the connected demo.
CAppStateDescriptor state(int one, int two)
{
    CAppStateDescriptor s;
    s.setStateLayerOne(one);
    s.setStateLayerTwo(two);
    return s;
}

// Sets only the control flag; everything else in the status keeps its default.
CComGeneratorStatus control(bool held)
{
    CComGeneratorStatus s;
    s.setControlActive(held);
    return s;
}

// Each test gets a fresh status area and a fresh text catalogue. The accessors below hide the
// grid: row 0 holds the three symbols, row 1 the status line, and row 2 the caption and the role.
class ApplicationStatusArea : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testTextsClear();
        // A single space stands for an empty text, so the tests compare blank labels with " " and
        // not with an empty string.
        testTextsSet("TOOL_EMPTY_STRING", " ");
        testTextsSet("TOOL_UR_CURR_USER", "User:");
        testTextsSet("TOOL_UR_OPERATOR", "Operator");
        testTextsSet("TOOL_UR_SERVICE", "Service");
        testTextsSet("TOOL_UR_FACTORY", "Factory");
        testTextsSet("TOOL_UR_DEVELOPER", "Developer");
        testTextsSet("TOOL_UR_INVALID", "Invalid");
        // Created after the texts are set, because its labels already show catalogue text when the
        // first test looks at them.
        area = std::make_unique<CGuiApplicationStatus>();
    }
    void TearDown() override
    {
        // The widget goes before the texts it draws on. Clearing the catalogue keeps an entry
        // changed by one test from reaching the next.
        area.reset();
        testTextsClear();
    }

    // Gives the resource path of the symbol in row 0: column 0 is the PC tool, 1 the link and 2
    // the device.
    QString pixmap(int column) const { return CGuiApplicationStatus::shownPixmap(area->label(0, column)); }
    QLabel* role() const { return area->label(2, 2); }
    QLabel* caption() const { return area->label(2, 0); }
    QLabel* statusLine() const { return area->label(1, 0); }

    std::unique_ptr<CGuiApplicationStatus> area;
};

TEST_F(ApplicationStatusArea, NineNamedLabelsStartEmpty)
{
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            QLabel* cell = area->label(row, column);
            // An assertion rather than an expectation, since the lines below dereference the
            // label.
            ASSERT_TRUE(cell) << row << "," << column;
            if (row == 0) {
                EXPECT_EQ(cell->minimumSize(), QSize(40, 40));
                EXPECT_EQ(cell->maximumSize(), QSize(40, 40));
                EXPECT_TRUE(cell->hasScaledContents());
                // No symbol is shown until the first updateStatus, not even the one for the PC
                // tool.
                EXPECT_TRUE(pixmap(column).isEmpty());
            } else {
                EXPECT_EQ(cell->text(), " ");
                EXPECT_TRUE(cell->property("QLabelTextWhite").toBool());
            }
        }
    }
    EXPECT_EQ(role()->alignment(), Qt::AlignLeft);
    EXPECT_EQ(area->findChild<QObject*>("m_pVLayout") != nullptr, true);
}

TEST_F(ApplicationStatusArea, PicturesOfEveryConnectionStateWithAndWithoutControl)
{
    // Control matters only while connected: both 1/103 rows expect the same symbols, whereas for
    // device and demo it turns passive into active on the link and the device alike.
    const struct {
        int one;
        int two;
        bool held;
        const char* arrow;
        const char* device;
    } cases[] = {
        {1, 103, false, "status_sym_arrow_disconn", "status_sym_disconn"},
        {1, 103, true, "status_sym_arrow_disconn", "status_sym_disconn"},
        {2, 202, false, "status_sym_arrow_conn_passive", "status_sym_dev_conn_passive"},
        {2, 202, true, "status_sym_arrow_conn_active", "status_sym_dev_conn_active"},
        {2, 201, false, "status_sym_arrow_conn_passive", "status_sym_demo_conn_passive"},
        {2, 201, true, "status_sym_arrow_conn_active", "status_sym_demo_conn_active"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2 control %3").arg(c.one).arg(c.two).arg(c.held).toStdString());
        area->updateStatus(state(c.one, c.two), control(c.held));
        EXPECT_EQ(pixmap(0), ":/resources/pixmaps/status_sym_pc_tool.png");
        EXPECT_EQ(pixmap(1), QStringLiteral(":/resources/pixmaps/%1.png").arg(c.arrow));
        EXPECT_EQ(pixmap(2), QStringLiteral(":/resources/pixmaps/%1.png").arg(c.device));
        // The path alone would match even if the resource were absent; this checks that a picture
        // was really loaded.
        EXPECT_FALSE(area->label(0, 2)->pixmap(Qt::ReturnByValue).isNull());
    }
}

TEST_F(ApplicationStatusArea, OtherLayerValuesKeepTheSymbols)
{
    // Starts from the active symbols so that a change would show: the loop passes control(false),
    // which would turn them passive if the layer values were accepted.
    area->updateStatus(state(2, 202), control(true));
    area->setStatusText("KM09 96 kW");
    // Either layer can make the pair unknown: 2/109 and 2/300 have a known first layer, while
    // 3/103 has the second layer of the disconnected pair.
    for (auto s : {state(2, 109), state(2, 300), state(3, 103), state(0, 100)}) {
        area->updateStatus(s, control(false));
        EXPECT_EQ(pixmap(1), ":/resources/pixmaps/status_sym_arrow_conn_active.png");
        EXPECT_EQ(pixmap(2), ":/resources/pixmaps/status_sym_dev_conn_active.png");
    }
    EXPECT_EQ(statusLine()->text(), "KM09 96 kW");
}

TEST_F(ApplicationStatusArea, TextsOfDisconnectedAndConnected)
{
    area->setStatusText("Generator 2");
    EXPECT_EQ(statusLine()->text(), "Generator 2");
    // Service has the privileged style, so the check for the normal style after the disconnect
    // shows that the style is reset along with the text.
    area->setUserRole(e_ur_Service);
    area->updateStatus(state(1, 103), control(false));
    EXPECT_EQ(statusLine()->text(), " ");
    EXPECT_TRUE(statusLine()->wordWrap());
    EXPECT_EQ(role()->text(), " ");
    EXPECT_EQ(caption()->text(), " ");
    EXPECT_EQ(role()->styleSheet(), GUI_ROLE_STYLE_NORMAL);
    // connected without a role shown: no caption; the stored text comes back
    area->updateStatus(state(2, 202), control(false));
    EXPECT_EQ(statusLine()->text(), "Generator 2");
    EXPECT_EQ(caption()->text(), " ");
    // The disconnect kept the status text but dropped the role, so the caption returns only once a
    // role is set again.
    area->setUserRole(e_ur_Operator);
    area->updateStatus(state(2, 202), control(false));
    EXPECT_EQ(caption()->text(), "User:");
}

TEST_F(ApplicationStatusArea, RoleNamesAndStyles)
{
    // The valid roles are 0, 1, 2 and 4. The gap at 3 and values outside the range, including -1,
    // must give "Invalid" in the normal style and still keep the caption.
    const struct {
        int role;
        const char* name;
        const QString& style;
    } cases[] = {
        {0, "Operator", GUI_ROLE_STYLE_NORMAL},     {1, "Service", GUI_ROLE_STYLE_PRIVILEGED},
        {2, "Factory", GUI_ROLE_STYLE_PRIVILEGED},  {4, "Developer", GUI_ROLE_STYLE_PRIVILEGED},
        {16, "Invalid", GUI_ROLE_STYLE_NORMAL},     {3, "Invalid", GUI_ROLE_STYLE_NORMAL},
        {-1, "Invalid", GUI_ROLE_STYLE_NORMAL},     {5, "Invalid", GUI_ROLE_STYLE_NORMAL},
    };
    for (const auto& c : cases) {
        area->setUserRole(static_cast<E_UserRole>(c.role));
        EXPECT_EQ(role()->text(), QString::fromLatin1(c.name)) << c.role;
        EXPECT_EQ(role()->styleSheet(), c.style) << c.role;
        EXPECT_EQ(caption()->text(), "User:") << c.role;
    }
    // The loop compares against the constants and would pass whatever they hold; these two lines
    // pin the strings themselves.
    EXPECT_EQ(GUI_ROLE_STYLE_NORMAL, "color: rgb(245,245,255); font: bold \"Arial\"; font-size: 11px;");
    EXPECT_EQ(GUI_ROLE_STYLE_PRIVILEGED, "color: rgb(255,165,00);");
}

TEST_F(ApplicationStatusArea, ARoleErrorStaysRedUntilDisconnected)
{
    area->setUserRole(e_ur_Factory);
    area->setUserRoleError();
    EXPECT_EQ(role()->styleSheet(), GUI_ROLE_STYLE_ERROR);
    // A new role changes the name but not the red style, and a connected status does not clear it
    // either. Only the disconnected state does, after which a role gets its usual style again.
    area->setUserRole(e_ur_Developer);
    EXPECT_EQ(role()->text(), "Developer");
    EXPECT_EQ(role()->styleSheet(), "background-color: rgb(255,64,64);");
    area->updateStatus(state(2, 202), control(true));
    EXPECT_EQ(role()->styleSheet(), GUI_ROLE_STYLE_ERROR);
    area->updateStatus(state(1, 103), control(false));
    EXPECT_EQ(role()->styleSheet(), GUI_ROLE_STYLE_NORMAL);
    area->setUserRole(e_ur_Developer);
    EXPECT_EQ(role()->styleSheet(), GUI_ROLE_STYLE_PRIVILEGED);
}

// The text handler never gives an empty name: an empty catalogue entry
// shows its key, and the caption stays.
TEST_F(ApplicationStatusArea, AnEmptyRoleNameInTheCatalogueShowsItsKeyUnderTheCaption)
{
    // Replaces the fixture's entry for this test. The expected text is the prefix "#!:" followed
    // by the key.
    testTextsSet("TOOL_UR_OPERATOR", "");
    area->setUserRole(e_ur_Operator);
    EXPECT_EQ(role()->text(), "#!:TOOL_UR_OPERATOR");
    EXPECT_EQ(caption()->text(), "User:");
}

} // namespace

// A silent generator: the link breaks and the status line says since when,
// whatever status or state comes meanwhile; its answer, or the disconnected
// state, brings the connected symbols and the device's name back.
TEST_F(ApplicationStatusArea, NoAnswerBreaksTheLinkAndNamesTheTimeUntilAnAnswerOrTheDisconnect)
{
    testTextsSet("TOOL_NO_ANSWER_SINCE", "No answer from the generator since %1");
    // The status line shows only the time of this value, 14:03:12; the date does not appear.
    const QDateTime lastAnswer(QDate(2026, 12, 17), QTime(14, 3, 12));
    // A silent generator shows the passive device symbol even while control is held, so the symbol
    // during the silence and the one after the answer are listed separately.
    struct Case {
        const char* name;
        int layerTwo;
        bool controlHeld;
        QString device;  // the device symbol while silent
        QString arrow;   // and both once it answers
        QString deviceAnswering;
    };
    const Case cases[] = {
        {"device", kStateLayerTwoConnectedDevice, false, GUI_STATUS_DEV_PASSIVE, GUI_STATUS_ARROW_PASSIVE,
         GUI_STATUS_DEV_PASSIVE},
        {"device, control held", kStateLayerTwoConnectedDevice, true, GUI_STATUS_DEV_PASSIVE,
         GUI_STATUS_ARROW_ACTIVE, GUI_STATUS_DEV_ACTIVE},
        {"demo, control held", kStateLayerTwoConnectedDemo, true, GUI_STATUS_DEMO_PASSIVE, GUI_STATUS_ARROW_ACTIVE,
         GUI_STATUS_DEMO_ACTIVE},
    };
    for (const Case& c : cases) {
        // All cases share one area, so each must end its silence before the next begins.
        SCOPED_TRACE(c.name);
        area->setStatusText("RF generator");
        area->updateStatus(state(kStateLayerOneConnected, c.layerTwo), control(c.controlHeld));
        area->setNoAnswerSince(lastAnswer);
        EXPECT_TRUE(area->showsNoAnswer());
        EXPECT_EQ(pixmap(1), GUI_STATUS_ARROW_DISCONN);
        EXPECT_EQ(pixmap(2), c.device);
        EXPECT_EQ(statusLine()->text(), "No answer from the generator since 14:03:12");
        // The message is also given as the accessible description, which is empty again once the
        // generator answers.
        EXPECT_EQ(statusLine()->accessibleDescription(), statusLine()->text());
        // a status, state or device name shown meanwhile keeps the silence
        // in view
        area->updateStatus(state(kStateLayerOneConnected, c.layerTwo), control(c.controlHeld));
        // The new name is stored but stays hidden behind the message; it appears when the silence
        // ends.
        area->setStatusText("RF generator 2");
        EXPECT_EQ(pixmap(1), GUI_STATUS_ARROW_DISCONN);
        EXPECT_EQ(statusLine()->text(), "No answer from the generator since 14:03:12");

        // A null time means that the generator has answered.
        area->setNoAnswerSince(QDateTime());
        EXPECT_FALSE(area->showsNoAnswer());
        EXPECT_EQ(pixmap(1), c.arrow);
        EXPECT_EQ(pixmap(2), c.deviceAnswering);
        EXPECT_EQ(statusLine()->text(), "RF generator 2");
        EXPECT_EQ(statusLine()->accessibleDescription(), QString());
        EXPECT_TRUE(statusLine()->styleSheet().isEmpty());
    }
    // The disconnected state ends a silence, and no silence is shown there.
    area->updateStatus(state(kStateLayerOneConnected, kStateLayerTwoConnectedDevice), control(false));
    area->setNoAnswerSince(lastAnswer);
    area->updateStatus(state(kStateLayerOneDisconnected, kStateLayerTwoDisconnected), control(false));
    EXPECT_FALSE(area->showsNoAnswer());
    EXPECT_EQ(pixmap(2), GUI_STATUS_DISCONN);
    EXPECT_FALSE(statusLine()->text().contains("No answer"));
    area->setNoAnswerSince(lastAnswer);
    EXPECT_FALSE(area->showsNoAnswer());
    EXPECT_EQ(statusLine()->accessibleDescription(), QString());
}

// A command that was not sent is told in the status line, over the status
// text and over the silence, for a while; then the line shows again what it
// showed. The disconnected state ends it, and shows none.
TEST_F(ApplicationStatusArea, ANoticeStandsOverTheStatusLineForAWhileAndGoesWithTheDisconnect)
{
    testTextsSet("TOOL_NO_ANSWER_SINCE", "No answer from the generator since %1");
    const QString notice = "Not sent: no answer from the generator since 14:03:12";
    area->setStatusText("RF generator");
    area->updateStatus(state(kStateLayerOneConnected, kStateLayerTwoConnectedDevice), control(false));
    // The second pass leaves the silence set, so it is cleared after the loop before the
    // disconnect is tested.
    for (bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "answering");
        area->setNoAnswerSince(silent ? QDateTime(QDate(2026, 12, 17), QTime(14, 3, 12)) : QDateTime());
        // What the line must return to: "RF generator" while answering, the no-answer message
        // while silent.
        const QString before = statusLine()->text();
        area->showNotice(notice);
        EXPECT_EQ(area->notice(), notice);
        EXPECT_EQ(statusLine()->text(), notice);
        EXPECT_EQ(statusLine()->accessibleDescription(), notice);
        EXPECT_EQ(statusLine()->styleSheet(), GUI_STATUS_NOTICE_STYLE);
        // a new status meanwhile does not hide it
        area->updateStatus(state(kStateLayerOneConnected, kStateLayerTwoConnectedDevice), control(true));
        area->setStatusText("RF generator");
        EXPECT_EQ(statusLine()->text(), notice);
        // The notice covers only the text. The link symbol must be broken in the silent pass and
        // only there, although the status just passed in has control held.
        EXPECT_EQ(silent, pixmap(1) == GUI_STATUS_ARROW_DISCONN) << "the link symbol stays true";
        // Waits for the notice to run out in real time, with twice its duration as the limit. The
        // checks below make sense only after that, hence the assertion.
        ASSERT_TRUE(pcWaitFor([&] { return area->notice().isEmpty(); }, 2 * CGuiApplicationStatus::kNoticeMs));
        EXPECT_EQ(statusLine()->text(), before);
        EXPECT_EQ(statusLine()->accessibleDescription(), silent ? before : QString());
    }
    area->setNoAnswerSince(QDateTime());
    area->showNotice(notice);
    // Ends the notice at once, without waiting for its time to pass.
    area->updateStatus(state(kStateLayerOneDisconnected, kStateLayerTwoDisconnected), control(false));
    EXPECT_TRUE(area->notice().isEmpty());
    EXPECT_NE(statusLine()->text(), notice);
    area->showNotice(notice);
    EXPECT_TRUE(area->notice().isEmpty()) << "nothing to tell without a generator";
    EXPECT_EQ(statusLine()->accessibleDescription(), QString());
}
