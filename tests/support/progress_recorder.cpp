/*
 * Collects progress records under a mutex: sink hands out a callback that appends each record, and
 * every reader gets a copy taken under the same lock.
 */
#include "support/progress_recorder.h"

namespace valmorin::test {

ProgressSink ProgressRecorder::sink() {
  // The callback captures this, so the recorder must outlive every use of the sink.
  return [this](const UpdateProgress& progress) {
    std::lock_guard lock(mutex_);
    records_.push_back(progress);
  };
}

std::vector<UpdateProgress> ProgressRecorder::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

std::vector<std::string> ProgressRecorder::phases() const {
  std::vector<std::string> phases;
  // Works on the copy returned by records(), so the lock is not held while the phases are built.
  for (const UpdateProgress& record : records()) phases.push_back(record.phase);
  return phases;
}

void ProgressRecorder::clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
}

}  // namespace valmorin::test
