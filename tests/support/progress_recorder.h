#pragma once
// A progress sink that keeps every record it is handed, from any thread.
#include <mutex>
#include <string>
#include <vector>

#include "update/update_progress.h"

namespace valmorin::test {

class ProgressRecorder {
 public:
  ProgressSink sink();
  std::vector<UpdateProgress> records() const;
  std::vector<std::string> phases() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<UpdateProgress> records_;
};

}  // namespace valmorin::test
