#include "update/self_update.h"

#include "config/identity.h"
#include "update/file_digest.h"
#include "update/update_addresses.h"
#include "update/update_targets.h"
#include "update/version.h"
#include "platform/files.h"

namespace valmorin {

namespace {

bool is_newer_than_own(const std::string& version) {
  const auto listed = parse_version(version);
  const auto own = parse_version(LAUNCHER_VERSION);
  return listed && own && *listed > *own;
}

// A new file made at the name, given the running file's execute bits on its
// descriptor and flushed, so a power loss cannot leave a launcher of zeros.
bool write_new_executable(const platform::Folder& folder, const std::filesystem::path& name,
                          const std::filesystem::path& self, std::string_view content) {
  auto file = folder.create_afresh(name);
  if (!file) return false;
  Result<void> written = file->write(content);
  if (written) written = file->take_execute_permission_of(self);
  if (written) written = file->flush_to_disk();
  if (written) written = file->close();
  if (!written) (void)folder.remove_file(name);
  return written.ok();
}

}  // namespace

bool try_self_update(const HttpClient& client, const std::string& base_url, const std::filesystem::path& self,
                     const LauncherInfo& launcher, const PauseFunction& pause) {
  const auto old = platform::with_suffix(self, ".old");
  (void)platform::remove_file(old);

  if (!is_digest_text(launcher.digest)) return false;
  const auto own_digest = sha256_file(self);
  if (!own_digest || *own_digest == launcher.digest) return false;
  if (!is_newer_than_own(launcher.version)) return false;

  const auto content = download_url(client, content_address(base_url, launcher.digest), launcher.digest, launcher.size, pause);
  if (!content) return false;

  // The siblings are reached through the folder, one name each: a link put
  // at ".new" or ".old" is replaced, never written or renamed through.
  auto folder = platform::Folder::open(self.parent_path());
  if (!folder) return false;
  const auto own_name = self.filename();
  const auto fresh_name = platform::with_suffix(own_name, ".new");
  const auto old_name = platform::with_suffix(own_name, ".old");
  if (!write_new_executable(*folder, fresh_name, self, *content)) return false;

  if (!folder->rename_replacing(own_name, old_name)) {
    (void)folder->remove_file(fresh_name);
    return false;
  }
  if (!folder->rename_replacing(fresh_name, own_name)) {
    (void)folder->rename_replacing(old_name, own_name);
    (void)folder->remove_file(fresh_name);
    return false;
  }
  return true;
}

}  // namespace valmorin
