/*
 * Checks before publishing whether launchers would refuse a release, and words the problem and the
 * remedy. key_risk follows the out folder's "current" link to the live release, reads its list and
 * signature, and verifies them with the given key through the launcher's own verification.
 * game_executable_risk only tests a flag it is given. Any failure to read or check becomes a risk,
 * not an error. The text helpers join problem and remedy for a refusal, or build the warning
 * printed when the override flag lets a risk through.
 */
#include "launcher_risk.h"

#include <system_error>

#include "config/game_executable_name.h"
#include "out_folder_layout.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "update/signature.h"

namespace valmorin::publish {

namespace fs = std::filesystem;

namespace {

std::string launchers_refuse() {
  return "every launcher would refuse this release at every update with \"" + std::string(SIGNATURE_REFUSED) + "\"";
}

std::string or_publish_anyway() { return std::string("add ") + EVEN_IF_LAUNCHERS_FAIL + " to publish anyway"; }

LauncherRisk unchecked_list(const fs::path& list, const std::string& cause) {
  return {"the list in force, " + list.string() + ", cannot be checked (" + cause +
              "), so nothing tells whether launchers trust the key given with --key; if they do not, " +
              launchers_refuse(),
          "if they do, " + or_publish_anyway()};
}

}  // namespace

std::optional<LauncherRisk> key_risk(const fs::path& out, const SigningKey& key) {
  const fs::path current = out / CURRENT_LINK;
  std::error_code error;
  // Only a missing link means that no release is in force. Any other status goes on to
  // read_symlink, which overwrites error; that error is reported once both paths have been built.
  if (fs::symlink_status(current, error).type() == fs::file_type::not_found) return std::nullopt;
  // A relative link target names a folder inside out; under path's operator/ an absolute target
  // replaces out entirely.
  const fs::path live = out / fs::read_symlink(current, error);
  const fs::path list = live / LIST_NAMES[0];
  const fs::path signature = live / LIST_NAMES[1];
  if (error) return unchecked_list(list, "cannot read the link " + current.string() + ": " + platform::os_error_text(error));

  auto list_bytes = platform::read_whole_file(list);
  if (!list_bytes) return unchecked_list(list, "cannot read it: " + list_bytes.error());
  auto signature_text = platform::read_whole_file(signature);
  if (!signature_text) {
    return unchecked_list(list, "cannot read " + signature.string() + ": " + signature_text.error());
  }
  auto public_key = key.public_key_text();
  if (!public_key) return unchecked_list(list, public_key.error());

  // The launcher's own check, so that the tool and the launchers agree.
  auto verified = verify_signature_with_key(*public_key, *list_bytes, *signature_text);
  if (verified) return std::nullopt;
  // Any verification error other than SIGNATURE_REFUSED is reported as a damaged signature, so the
  // key's standing is unknown and the list counts as unchecked.
  if (verified.error() != SIGNATURE_REFUSED) {
    return unchecked_list(list, "its signature " + signature.string() + " is damaged: " + verified.error());
  }
  // A damaged list whose signature still reads fails here too: no check can
  // tell it from another key's, and either way launchers refuse it.
  return LauncherRisk{"the key given with --key does not verify the list in force, " + list.string() +
                          " (signed with another key, or altered since): " + launchers_refuse(),
                      "give the key that signed it, or " + or_publish_anyway()};
}

std::optional<LauncherRisk> game_executable_risk(const fs::path& game_folder, bool has_game_executable) {
  if (has_game_executable) return std::nullopt;
  return LauncherRisk{"the game folder " + game_folder.string() + " has no \"" + GAME_EXECUTABLE_NAME +
                          "\" at its top, the file the launcher starts: launchers would remove any copy of it "
                          "they installed before and find no game to start",
                      "give the folder that holds it at its top, or " + or_publish_anyway()};
}

std::string refusal_text(const LauncherRisk& risk) { return risk.problem + "; " + risk.remedy; }

std::string override_warning_text(const LauncherRisk& risk) {
  return std::string("published with ") + EVEN_IF_LAUNCHERS_FAIL + " although " + risk.problem;
}

}  // namespace valmorin::publish
