/*
 * Saves the TZ variable, sets the given zone and restores the former state on destruction, with
 * tzset after each change so that local time conversions follow.
 */
#ifndef GPF_TESTS_TZSCOPE_H
#define GPF_TESTS_TZSCOPE_H

// Sets the time zone of the process for the life of the object.

#include <cstdlib>
#include <ctime>
#include <string>

class TzScope {
public:
    explicit TzScope(const char* zone) {
        const char* old = std::getenv("TZ");
        // Tells an unset TZ from an empty one.
        hadOld_ = old != nullptr;
        if (hadOld_) {
            old_ = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TzScope() {
        if (hadOld_) {
            ::setenv("TZ", old_.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    TzScope(const TzScope&) = delete;
    TzScope& operator=(const TzScope&) = delete;

private:
    bool hadOld_ = false;
    std::string old_;
};

#endif
