#ifndef INTERFACE_TEST_SERVICES_H
#define INTERFACE_TEST_SERVICES_H

// Stand-ins for the services the interface manager reports to: an error
// handler and a logging manager that record what they get (any thread), and
// the test dictionary: the controller's interface rows 400 to 411 as the
// generator's dictionary has them, and one application parameter.

#include <cstdint>
#include <mutex>
#include <vector>

struct CErrorHandler;
struct CLoggingManager;
struct CParameter;

struct RecordedError {
    int errorClass;
    std::uint32_t number;
    std::uint32_t value;
    std::uint32_t source;
    bool withdrawn;
};

struct RecordedEvent {
    std::uint32_t code;
    std::int32_t value1;
    std::int32_t value2;
};

struct RecordedChange {
    std::int32_t interfaceId;
    std::int32_t accessLevel;
    std::uint16_t index;
    std::uint8_t subindex;
};

struct TestRecorder {
    std::mutex mutex;
    std::vector<RecordedError> errors;
    std::vector<RecordedEvent> events;
    std::vector<RecordedChange> changes;

    std::vector<RecordedError> errorLog();
    std::vector<RecordedEvent> eventLog();
    void clear();
};

// The record behind the getters (CErrorHandler_getInstance,
// CLoggingManager_getInstance); both hand out handles of it.
TestRecorder& testRecorder();
CErrorHandler* testErrorHandler();
CLoggingManager* testLoggingManager();

// An application parameter of the test dictionary: UINT16, read level 1.
constexpr std::uint16_t kTestApplicationParameter = 5000;
// Further rows for the service interface: a text (type 95), a time stamp
// (type 65), an UNSIGNED8 array of 4 with limits given upper first (200, 10),
// an INTEGER16 of -500..500, and an UNSIGNED16 read and written from level 4.
constexpr std::uint16_t kTestTextParameter = 5001;
constexpr std::uint16_t kTestStampParameter = 5002;
constexpr std::uint16_t kTestArrayParameter = 5003;
constexpr std::uint16_t kTestSignedParameter = 5004;
constexpr std::uint16_t kTestSecretParameter = 5005;
// Default of 406 in the test dictionary.
constexpr std::uint16_t kTestPasswordPlaceholder = 0;

// Parameters the dictionary created (the fixture destroys them).
std::vector<CParameter*>& testDictionaryParameters();
void testDictionaryDestroyParameters();

#endif
