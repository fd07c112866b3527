#ifndef CANOPEN_TESTS_RECORDING_DISPATCH_H
#define CANOPEN_TESTS_RECORDING_DISPATCH_H

// Recording protocol handlers for the frame dispatch: every call is noted
// as text ("pdo 0 0x0003 len 2", "hb 0 row 4 state 5", ...). The own NMT
// state and the answer of the PDO handlers are set by the test.

#include <cstdint>
#include <string>
#include <vector>

struct RecordingDispatch {
    RecordingDispatch();   // installs the handlers
    ~RecordingDispatch();  // removes them
    RecordingDispatch(const RecordingDispatch&) = delete;
    RecordingDispatch& operator=(const RecordingDispatch&) = delete;

    static void setState(std::uint8_t state);
    static void setPdoAnswer(std::uint8_t answer);
    static std::vector<std::string> calls();
    static void clear();
};

#endif
