// The window test programs fail the running test on every Qt warning or
// critical message (the handler of the common test main, installed where
// KM_PC_WINDOW_TEST is set: the programs registered by km_pc_window_test).
// The program's own log lines in categories "km.*" (the main window's log of
// the messages it shows) are not Qt's warnings and pass.
// A test that provokes one on purpose says so for the stretch of code that
// does it:
//
//     ExpectedQtWarning expected(QStringLiteral("error 20575"));
//     ... the step that reports the failure ...
//     EXPECT_GE(expected.seen(), 1);
//
// While the object lives, messages containing `fragment` (case-sensitive)
// are counted instead of failing the test; any other message still fails it.
// Keep the fragment as narrow as the message allows.
#pragma once

#include <QString>

class ExpectedQtWarning
{
public:
    explicit ExpectedQtWarning(const QString& fragment);
    ~ExpectedQtWarning();
    ExpectedQtWarning(const ExpectedQtWarning&) = delete;
    ExpectedQtWarning& operator=(const ExpectedQtWarning&) = delete;

    // How many messages matched so far.
    int seen() const;

private:
    int m_Id;
};
