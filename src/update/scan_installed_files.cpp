#include "update/scan_installed_files.h"

#include <filesystem>
#include <string_view>
#include <unordered_set>

#include "update/file_digest.h"
#include "platform/files.h"

namespace valmorin {

namespace {

enum class Verdict { download_absent, download, present, seed_left_alone };

Verdict check_entry(const Entry& entry, platform::ParentFolders& folders, const std::filesystem::path& relative,
                    const VerifiedFiles& previous, VerifiedFiles& verified) {
  // A folder on the way that is missing, or is a link or a file, holds no
  // installed file: nothing is read through a link. The download then makes
  // the folder, or names what is in the way.
  auto folder = folders.of(relative, false);
  if (!folder) return Verdict::download_absent;
  const std::filesystem::path name = relative.filename();
  // One look gives the kind, the size and the time: the scan of a large game
  // is mostly these looks.
  const auto attributes = (*folder)->attributes(name);
  if (!attributes) return Verdict::download_absent;
  if (entry.seed) return Verdict::seed_left_alone;

  // Only a regular file has a size to compare; anything else in its place,
  // a link included, is replaced.
  if (!attributes->regular || attributes->size != entry.size) return Verdict::download;

  const std::uint64_t m = mtime_secs(attributes->modified);
  if (auto known = previous.find(entry.path); known != previous.end() && known->second.size == entry.size &&
                                              known->second.mtime == m && known->second.digest == entry.digest) {
    verified.insert_or_assign(entry.path, known->second);
    return Verdict::present;
  }
  auto file = (*folder)->open_for_reading(name);
  if (!file) return Verdict::download;
  auto digest = sha256_of(*file);
  if (!digest || *digest != entry.digest) return Verdict::download;
  verified.insert_or_assign(entry.path, Known{entry.size, m, entry.digest});
  return Verdict::present;
}

}  // namespace

ScanResult scan_installed_files(const std::vector<Entry>& entries, const TargetTable& targets,
                                const VerifiedFiles& previous, const ProgressSink& sink) {
  ScanResult result;
  // A path listed twice must not be fetched by two downloads into one ".part"
  // file. Checked list texts name one file each, so the texts tell targets apart.
  std::unordered_set<std::string_view> queued;
  platform::ParentFolders folders(targets.install_folder());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    const Verdict verdict = check_entry(entry, folders, targets.at(entry.path), previous, result.verified);
    if (verdict == Verdict::seed_left_alone) continue;
    const bool download = verdict == Verdict::download || verdict == Verdict::download_absent;
    if (download && queued.insert(entry.path).second) {
      result.downloads.push_back(&entry);
      result.absent.push_back(verdict == Verdict::download_absent);
    }
    if (i % SCAN_PROGRESS_STEP == 0) {
      sink(UpdateProgress{"scan", 0, 0, i, entries.size(), entry.path});
    }
  }
  return result;
}

}  // namespace valmorin
