#pragma once

// One environment variable set (or unset) for a test and put back afterwards.

#include <cstdlib>
#include <optional>
#include <string>

namespace slx::test {

class ScopedEnv {
public:
    // `value` nullptr unsets the variable.
    ScopedEnv(const char* key, const char* value) : key_(key) {
        if (const char* old = std::getenv(key)) old_ = old;
        set(value);
    }
    ~ScopedEnv() { set(old_ ? old_->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const char* value) {
        if (value == nullptr) {
            ::unsetenv(key_.c_str());
        } else {
            ::setenv(key_.c_str(), value, 1);
        }
    }

    std::string key_;
    std::optional<std::string> old_;
};

}  // namespace slx::test
