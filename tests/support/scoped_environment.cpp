/*
 * Sets or removes one environment variable for the object's lifetime. The constructor saves the
 * old value before changing it, and the destructor puts that value back, unsetting the variable
 * when it had none.
 */
#include "support/scoped_environment.h"

#include <stdlib.h>

#include "platform/environment.h"

namespace valmorin::test {

namespace {

void set_variable(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), saved_(platform::environment_variable(name_.c_str())) {
  set_variable(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() { set_variable(name_, saved_); }

}  // namespace valmorin::test
