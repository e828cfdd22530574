/*
 * Builds a child's environment from this process's `environ`. Any variable whose name appears in
 * the changes is dropped, and each change that has a value is appended, so a change without a
 * value removes the variable. exec_pointers then gives the null-ended char* array that exec takes.
 */
#include "support/child_environment.h"

extern char** environ;

namespace valmorin::test {

std::vector<std::string> child_environment(const EnvironmentChanges& changes) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string variable(*entry);
    // The name is the text before the first '='; an entry without '=' is its own name.
    const std::string name = variable.substr(0, variable.find('='));
    bool changed = false;
    for (const auto& [changed_name, value] : changes) changed = changed || changed_name == name;
    if (!changed) variables.push_back(std::move(variable));
  }
  for (const auto& [name, value] : changes) {
    if (value) variables.push_back(name + "=" + *value);
  }
  return variables;
}

std::vector<char*> exec_pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  // The pointers point into `texts`; resizing or destroying that vector leaves them dangling.
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace valmorin::test
