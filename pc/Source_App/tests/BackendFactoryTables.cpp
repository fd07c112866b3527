// The backend factory over every backend type and values outside them: the
// announcements in order, the configuration each backend receives, who
// deletes the old backend, and a backend whose configuration fails.
#include "Source_App/CAppBackendFactory.h"
#include "Source_App/CComDemoBackend.h"
#include "Source_Com/CCom5ByteSerialBackend.h"
#include "Source_Com/CComAsipEthernetBackend.h"
#include "Source_Com/CComAsipSerialBackend.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Com/CComVariableLengthSerialBackend.h"
#include "Source_Com/CComZR4400SerialBackend.h"

#include "ReportRecorder.h"
#include "testsupport/QtPrinters.h"

#include <QAbstractSocket>
#include <QPointer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Announcements as the class name of the backend, "null" for none.
class Announcements : public QObject
{
public:
    // With deleteOnNull the receiver deletes the old backend during the null announcement,
    // otherwise that is left to the factory. Passing this as the context object ends the
    // connections when the recorder goes.
    explicit Announcements(CAppBackendFactory* factory, bool deleteOnNull = false)
    {
        QObject::connect(factory, &CAppBackendFactory::signalBackendChanged, this,
                         [this, deleteOnNull](CComAbstractBackend* backend) {
                             // Logging comes before the deletion below, so "null" stands ahead of
                             // "destroyed" in the log.
                             log.push_back(backend ? backend->metaObject()->className() : "null");
                             // At this point current still names the previous backend, because it
                             // is updated only afterwards. It is null on the very first
                             // announcement, when there is nothing to delete.
                             if (backend == nullptr && deleteOnNull && current) {
                                 delete current.data(); // as the application management does
                             }
                             current = backend;
                             if (backend)
                                 QObject::connect(backend, &QObject::destroyed, this,
                                                  [this] { log.push_back("destroyed"); });
                         });
    }
    std::vector<std::string> log;
    // The guarded pointer turns null when the backend is deleted elsewhere, so the recorder cannot
    // delete it a second time.
    QPointer<CComAbstractBackend> current;
};

// The port, baud rate, parity, stop bit, flow control and data settings differ from the defaults
// of a fresh record, so a value that is not passed on to the configuration is noticed.
CAppConnectionSettings settingsOfType(int type)
{
    CAppConnectionSettings s;
    s.setBackendType(type);
    s.setIpAddress("127.0.0.9");
    s.setPort(60111);
    s.setComPort("/dev/ttyS7");
    s.setBaudRate(57600);
    // The serial types 2 to 5 map to the protocols 0 to 3, for example type 5 to protocol 3. Other
    // types get protocol 0, which is a known value and causes no report.
    s.setSerialProtocol(type >= 2 && type <= 5 ? type - 2 : 0);
    s.setGeneratorType(19);
    s.setGeneratorIntegrationLevel(2);
    s.setParity(2);
    s.setStopBit(1);
    s.setFlowControl(1);
    s.setDataSettings(0);
    return s;
}

// The configuration is fetched through the concrete class, so each serial backend class needs its
// own cast here. Any other backend, or a null pointer, gives null, which callers check before use.
const CComInterfaceSerialConfiguration* serialConfigurationOf(CComAbstractBackend* backend)
{
    if (auto* b = qobject_cast<CComAsipSerialBackend*>(backend))
        return b->configuration();
    if (auto* b = qobject_cast<CCom5ByteSerialBackend*>(backend))
        return b->configuration();
    if (auto* b = qobject_cast<CComZR4400SerialBackend*>(backend))
        return b->configuration();
    if (auto* b = qobject_cast<CComVariableLengthSerialBackend*>(backend))
        return b->configuration();
    return nullptr;
}

const CComInterfaceEthernetConfiguration* ethernetConfigurationOf(CComAbstractBackend* backend)
{
    if (auto* b = qobject_cast<CComAsipEthernetBackend*>(backend))
        return b->configuration();
    return nullptr;
}

struct TypeRow {
    int type;
    const char* backendClass; // null: no backend
    bool serial;
};

// A new backend type needs a row here, and also a cast in the helper above that fits its
// configuration.
const TypeRow kTypes[] = {
    {0, nullptr, false},
    {1, "CComDemoBackend", false},
    {2, "CComAsipSerialBackend", true},
    {3, "CCom5ByteSerialBackend", true},
    {4, "CComVariableLengthSerialBackend", true},
    {5, "CComZR4400SerialBackend", true},
    {6, "CComAsipEthernetBackend", false},
};

// Recorder, factory and announcements are new for each row, so neither reports nor log entries
// carry over from one type to the next.
TEST(BackendFactory, EveryTypeIsAnnouncedWithItsConfiguration)
{
    for (const TypeRow& row : kTypes) {
        ReportRecorder recorder;
        CAppBackendFactory factory;
        Announcements seen(&factory);
        factory.slotChangeBackend(settingsOfType(row.type));
        if (row.backendClass == nullptr) {
            // Type 0 is a regular choice of no backend: one null announcement and no report,
            // unlike the unknown types tested further down.
            EXPECT_EQ(seen.log, std::vector<std::string>{"null"});
            EXPECT_EQ(factory.currentBackend(), nullptr);
            EXPECT_TRUE(recorder.reports.empty());
            continue;
        }
        // Null is announced first even though no old backend exists. A mismatch ends the test
        // here, before the backend pointer is used.
        ASSERT_EQ(seen.log, (std::vector<std::string>{"null", row.backendClass})) << row.type;
        CComAbstractBackend* backend = factory.currentBackend();
        ASSERT_EQ(backend, seen.current.data());
        // Without a parent the backend is not deleted through the QObject tree; the factory has to
        // take care of it.
        EXPECT_EQ(backend->parent(), nullptr);
        EXPECT_TRUE(recorder.reports.empty()) << row.type;
        if (row.serial) {
            const CComInterfaceSerialConfiguration* c = serialConfigurationOf(backend);
            ASSERT_NE(c, nullptr) << row.type;
            EXPECT_EQ(c->getPortName(), "/dev/ttyS7");
            EXPECT_EQ(c->getBaudRate(), 57600);
            // The protocol follows the type, for example 2 for type 4.
            EXPECT_EQ(c->getProtocolType(), row.type - 2);
            EXPECT_EQ(c->getDataBits(), 0);
            EXPECT_EQ(c->getParity(), 2);
            EXPECT_EQ(c->getStopBits(), 1);
            EXPECT_EQ(c->getFlowControl(), 1);
            EXPECT_EQ(c->getGeneratorType(), 19u);
            // The generator type 19 is expected in two places, as the generator type and as the
            // spare setting.
            EXPECT_EQ(c->getSpareSetting(), 19);
            EXPECT_EQ(c->getIntegrationLevel(), 2);
        } else if (qobject_cast<CComDemoBackend*>(backend)) {
            // The simulated device never gets the address of a real one:
            // no socket, nothing to connect to but itself.
            EXPECT_TRUE(backend->findChildren<QAbstractSocket*>().isEmpty());
            EXPECT_EQ(backend->getConnectionState(), CComAbstractBackend::e_NotConnected);
        } else {
            const CComInterfaceEthernetConfiguration* c = ethernetConfigurationOf(backend);
            ASSERT_NE(c, nullptr) << row.type;
            EXPECT_EQ(c->getIpAddress(), "127.0.0.9");
            EXPECT_EQ(c->getPort(), 60111);
        }
    }
}

TEST(BackendFactory, TypesOutsideTheTableLeaveNoBackendAndAreReported)
{
    for (int type : {7, -1, 1000}) {
        ReportRecorder recorder;
        CAppBackendFactory factory;
        // A working backend comes first, so that there is something to delete. The announcements
        // are connected only after it, so the log holds nothing but the change to the unknown
        // type.
        factory.slotChangeBackend(settingsOfType(3));
        QPointer<CComAbstractBackend> old = factory.currentBackend();
        ASSERT_FALSE(old.isNull());
        Announcements seen(&factory);
        factory.slotChangeBackend(settingsOfType(type));
        EXPECT_EQ(seen.log, std::vector<std::string>{"null"}) << type;
        // The receiver does not delete anything in this test, so the factory must have done it
        // itself.
        EXPECT_TRUE(old.isNull()) << "the old backend is deleted";
        EXPECT_EQ(factory.currentBackend(), nullptr);
        ASSERT_EQ(recorder.reports.size(), 1u) << type;
        EXPECT_EQ(recorder.reports[0].code, TOOL_ERROR_GUI_UNEXPECTED_VALUE);
        EXPECT_TRUE(recorder.reports[0].details.startsWith("Unknown backend type\n"));
        EXPECT_TRUE(recorder.reports[0].details.contains("- function: slotChangeBackend "));
    }
}

// An unknown baud rate does not prevent the backend: 12345 is reported once and 9600 is used in
// its place.
TEST(BackendFactory, UnknownSerialValueIsReportedOnceAndTheFallbackUsed)
{
    ReportRecorder recorder;
    CAppBackendFactory factory;
    CAppConnectionSettings settings = settingsOfType(3);
    settings.setBaudRate(12345);
    factory.slotChangeBackend(settings);
    const CComInterfaceSerialConfiguration* c = serialConfigurationOf(factory.currentBackend());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getBaudRate(), 9600);
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_TRUE(recorder.reports[0].details.startsWith("Unknown Baudrate 12345!\n"));
}

// The same settings twice: the first backend is gone before the second
// exists, whether the receiver or the factory deletes it; nothing is deleted
// twice.
TEST(BackendFactory, OldBackendGoesBeforeTheNewOneComes)
{
    for (bool receiverDeletes : {false, true}) {
        CAppBackendFactory factory;
        Announcements seen(&factory, receiverDeletes);
        factory.slotChangeBackend(settingsOfType(2));
        factory.slotChangeBackend(settingsOfType(2));
        // The first null has nothing to delete. After the second one, "destroyed" must appear
        // once, and before the new class name. The second backend is still alive at this point and
        // so adds no entry.
        EXPECT_EQ(seen.log, (std::vector<std::string>{"null", "CComAsipSerialBackend", "null", "destroyed",
                                                      "CComAsipSerialBackend"}))
            << receiverDeletes;
    }
}

// The inner block ends the life of the factory while its backend is in use. The guarded pointer
// outside the block shows whether the backend went with it.
TEST(BackendFactory, LiveBackendGoesWithTheFactory)
{
    QPointer<CComAbstractBackend> backend;
    {
        CAppBackendFactory factory;
        factory.slotChangeBackend(settingsOfType(6));
        backend = factory.currentBackend();
        ASSERT_FALSE(backend.isNull());
    }
    EXPECT_TRUE(backend.isNull());
}

// A factory whose backends refuse their configuration.
class RefusingFactory : public CAppBackendFactory
{
public:
    // Only observes the backend and does not own it, so the test can see whether the factory
    // deleted it.
    QPointer<CComAbstractBackend> made;

protected:
    // Returns a real backend together with an error code. The caller therefore must look at the
    // result and not just at the pointer, and still has to delete the object.
    CComAbstractBackend* createBackend(int, const CAppConnectionSettings&, E_ComErrorCode* result) override
    {
        auto* backend = new CCom5ByteSerialBackend;
        made = backend;
        *result = TOOL_ERROR_COM_NO_INTERFACE_CONFIG;
        return backend;
    }
};

TEST(BackendFactory, BackendWhoseConfigurationFailedIsDeletedAndReported)
{
    ReportRecorder recorder;
    RefusingFactory factory;
    Announcements seen(&factory);
    factory.slotChangeBackend(settingsOfType(3));
    // The refused backend is never announced, so no receiver can hold a pointer to it when it is
    // deleted.
    EXPECT_EQ(seen.log, std::vector<std::string>{"null"});
    EXPECT_TRUE(factory.made.isNull()) << "not leaked";
    EXPECT_EQ(factory.currentBackend(), nullptr);
    ASSERT_EQ(recorder.reports.size(), 1u);
    // The code set by createBackend reaches the report unchanged.
    EXPECT_EQ(recorder.reports[0].code, TOOL_ERROR_COM_NO_INTERFACE_CONFIG);
}

} // namespace
