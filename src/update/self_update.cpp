#include "update/self_update.h"

#include "config/identity.h"
#include "update/file_digest.h"
#include "update/update_addresses.h"
#include "update/update_targets.h"
#include "update/version.h"
#include "platform/file_permissions.h"
#include "platform/files.h"

namespace valmorin {

namespace {

bool is_newer_than_own(const std::string& version) {
  const auto listed = parse_version(version);
  const auto own = parse_version(LAUNCHER_VERSION);
  return listed && own && *listed > *own;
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

  const auto fresh = platform::with_suffix(self, ".new");
  if (!platform::write_whole_file_flushed(fresh, *content)) return false;
  if (!platform::copy_execute_permission(self, fresh)) return false;

  if (!platform::rename_replacing(self, old)) {
    (void)platform::remove_file(fresh);
    return false;
  }
  if (!platform::rename_replacing(fresh, self)) {
    (void)platform::rename_replacing(old, self);
    (void)platform::remove_file(fresh);
    return false;
  }
  return true;
}

}  // namespace valmorin
