#pragma once
// Sets or unsets an environment variable for one test and restores it after.
#include <optional>
#include <string>

namespace valmorin::test {

class ScopedEnvironment {
 public:
  // `value` none unsets the variable.
  ScopedEnvironment(std::string name, const std::optional<std::string>& value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace valmorin::test
