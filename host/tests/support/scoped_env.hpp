/*
 * Keeps a test's changes to the process environment temporary: set() notes what a name held before
 * changing it, and the destructor writes that back or removes the name.
 */
#pragma once
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace orvane::testing {

// Sets environment variables and puts the old values back at the end of the scope.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    void set(const char* name, const char* value) {
        // Only the first set() of a name is recorded: with A=1, setting 2 and then 3 still
        // restores 1.
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        for (auto& [k, v] : saved_) {
            if (v) {
                ::setenv(k.c_str(), v->c_str(), 1);
            } else {
                ::unsetenv(k.c_str());
            }
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace orvane::testing
