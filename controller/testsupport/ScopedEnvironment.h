#ifndef SCOPED_ENVIRONMENT_H
#define SCOPED_ENVIRONMENT_H

// One environment variable that a test sets for a while: the value the test
// program got comes back when the object ends. Header only.

#include <cstdlib>
#include <string>

class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const char* name) : name_(name) {
        const char* value = std::getenv(name);
        had_ = value != nullptr;
        saved_ = had_ ? value : "";
    }
    ~ScopedEnvironment() { set(had_ ? saved_.c_str() : nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // Sets the variable to the value; nullptr unsets it.
    void set(const char* value) {
        if (value == nullptr) {
            unsetenv(name_.c_str());
        } else {
            setenv(name_.c_str(), value, 1);
        }
    }

private:
    std::string name_;
    bool had_ = false;
    std::string saved_;
};

#endif
