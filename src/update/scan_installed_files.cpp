#include "update/scan_installed_files.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "update/file_digest.h"

namespace valmorin {

namespace {

enum class Verdict { download, present, seed_left_alone };

Verdict check_entry(const Entry& entry, const std::filesystem::path& target, const VerifiedFiles& previous,
                    VerifiedFiles& verified) {
  std::error_code error;
  const auto status = std::filesystem::status(target, error);
  if (error || !std::filesystem::exists(status)) return Verdict::download;
  if (entry.seed) return Verdict::seed_left_alone;

  // Only a regular file has a size to compare; anything else in its place is replaced.
  if (!std::filesystem::is_regular_file(status)) return Verdict::download;
  const auto size = std::filesystem::file_size(target, error);
  if (error || size != entry.size) return Verdict::download;

  const std::uint64_t m = file_mtime_secs(target);
  if (auto known = previous.find(entry.path);
      known != previous.end() && known->second.size == entry.size && known->second.mtime == m && known->second.digest == entry.digest) {
    verified.insert_or_assign(entry.path, known->second);
    return Verdict::present;
  }
  auto digest = sha256_file(target);
  if (!digest || *digest != entry.digest) return Verdict::download;
  verified.insert_or_assign(entry.path, Known{entry.size, m, entry.digest});
  return Verdict::present;
}

}  // namespace

ScanResult scan_installed_files(const std::vector<Entry>& entries, const TargetTable& targets,
                                const VerifiedFiles& previous, const ProgressSink& sink) {
  ScanResult result;
  // A path listed twice must not be fetched by two downloads into one ".part" file.
  std::set<std::filesystem::path> queued;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    const std::filesystem::path& target = targets.at(entry.path);
    const Verdict verdict = check_entry(entry, target, previous, result.verified);
    if (verdict == Verdict::seed_left_alone) continue;
    if (verdict == Verdict::download && queued.insert(target).second) result.downloads.push_back(entry);
    if (i % SCAN_PROGRESS_STEP == 0) {
      sink(UpdateProgress{"scan", 0, 0, i, entries.size(), entry.path});
    }
  }
  return result;
}

}  // namespace valmorin
