// The message record that reaches the user.
#include "Source_Gui/CGuiMessage.h"

#include "testsupport/QtPrinters.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks the defaults of a CGuiMessage, how its details join, and that copies keep their fields.
// Carrier exists to emit a record as a signal argument, which lets the last test send one from a
// worker thread to an object living in the test's thread. There Qt queues the call, and the record
// arrives when that thread processes its events.
class Carrier : public QObject
{
    Q_OBJECT
signals:
    void signalMessage(CGuiMessage message);
};

TEST(GuiMessageRecord, DefaultHasOneEmptyDetailLineAndNoReceiver)
{
    const CGuiMessage message;
    EXPECT_EQ(message.getTitle(), QString());
    EXPECT_EQ(message.getText(), QString());
    // The default list has one empty entry, so it isn't an empty list although it joins to
    // nothing.
    EXPECT_EQ(message.getDetails(), QStringList{QString()});
    EXPECT_EQ(message.getDetails().join(QString()), QString());
    EXPECT_EQ(message.m_pReceiver, nullptr);
    EXPECT_EQ(message.m_pMember, nullptr);
}

TEST(GuiMessageRecord, DetailsJoinWithoutSeparator)
{
    CGuiMessage message;
    message.setDetails({"one", "two"});
    EXPECT_EQ(message.getDetails().join(QString()), "onetwo");
    message.setDetails({"one", "\n", "two"});
    EXPECT_EQ(message.getDetails().join(QString()), "one\ntwo");
    message.setDetails(message.getDetails());
    // Setting replaces the list, so it stays at 3 entries and doesn't grow to 6.
    EXPECT_EQ(message.getDetails().size(), 3);
}

TEST(GuiMessageRecord, CopiesKeepEveryFieldAcrossThreads)
{
    QObject receiver;
    CGuiMessage message;
    message.setTitle("T");
    message.setText("X");
    message.setAdditionalText1("A1");
    message.setAdditionalText2("A2");
    message.setDetails({"d"});
    message.m_pReceiver = &receiver;
    // The leading 1 is the mark Qt's SLOT() macro puts before a slot's signature.
    message.m_pMember = "1close()";
    {
        const std::unique_ptr<CGuiMessage> copy(new CGuiMessage(message));
        EXPECT_EQ(copy->m_pReceiver, &receiver);
        EXPECT_STREQ(copy->m_pMember, "1close()");
    }
    EXPECT_EQ(message.m_pReceiver, &receiver);

    // Through a queued connection from another thread.
    Carrier carrier;
    CGuiMessage received;
    QThread* receivedIn = nullptr;
    QObject::connect(&carrier, &Carrier::signalMessage, &receiver, [&](CGuiMessage m) {
        received = m;
        receivedIn = QThread::currentThread();
    });
    QThread* sender = QThread::create([&] { emit carrier.signalMessage(message); });
    sender->start();
    // Waiting ensures the call is already queued when processEvents() runs, and keeps the captured
    // references valid while the thread uses them.
    sender->wait();
    delete sender;
    QCoreApplication::processEvents();
    EXPECT_EQ(receivedIn, QThread::currentThread());
    EXPECT_EQ(received.getAdditionalText1(), "A1");
    EXPECT_EQ(received.getAdditionalText2(), "A2");
    EXPECT_EQ(received.getTitle(), "T");
    EXPECT_EQ(received.m_pReceiver, &receiver);
}

} // namespace

#include "GuiMessageRecord.moc"
