#ifndef STDOUT_CAPTURE_H
#define STDOUT_CAPTURE_H

// Captures what the code under test prints to standard output (from every
// thread) while it lives. Repeated diagnostic lines are counted afresh
// from its start, so a line printed by an earlier test is not held back.

#include <gtest/gtest.h>

#include <string>

#include "framework/RepeatedLines.h"

class StdoutCapture {
public:
    StdoutCapture() {
        repeatedLinesReset();
        ::testing::internal::CaptureStdout();
    }
    std::string text() {
        if (!taken_) {
            text_ = ::testing::internal::GetCapturedStdout();
            taken_ = true;
        }
        return text_;
    }
    ~StdoutCapture() { text(); }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

private:
    std::string text_;
    bool taken_ = false;
};

#endif
