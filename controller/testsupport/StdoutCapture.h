#ifndef STDOUT_CAPTURE_H
#define STDOUT_CAPTURE_H

// Captures what the code under test prints to standard output (from every
// thread) while it lives.

#include <gtest/gtest.h>

#include <string>

class StdoutCapture {
public:
    StdoutCapture() { ::testing::internal::CaptureStdout(); }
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
