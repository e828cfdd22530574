#include "out_folder_layout.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

namespace valmorin::publish {

namespace fs = std::filesystem;

namespace {

bool is_release_target(const fs::path& target) {
  auto part = target.begin();
  if (part == target.end() || *part != RELEASES_FOLDER) return false;
  if (++part == target.end()) return false;
  const std::string number = part->string();
  if (number.empty() || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  return ++part == target.end();
}

// Whether the name at the top of `out` is absent or the link `release` makes.
bool absent_or_made_by_release(const fs::path& out, std::string_view name) {
  const fs::path path = out / name;
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  if (status.type() == fs::file_type::not_found) return true;
  if (error || !fs::is_symlink(status)) return false;
  const fs::path target = fs::read_symlink(path, error);
  if (error) return false;
  return name == CURRENT_LINK ? is_release_target(target) : target == list_link_target(name);
}

// A folder that `release` has put a release in force in.
bool is_out_folder(const fs::path& folder) {
  std::error_code error;
  return fs::is_symlink(fs::symlink_status(folder / CURRENT_LINK, error)) &&
         absent_or_made_by_release(folder, CURRENT_LINK);
}

// The nearest folder above `out` that is an out folder: first along the path
// as it was given, so the sentence names it as the operator wrote it, then
// along the real path, where links (such as "current") are followed.
std::optional<fs::path> enclosing_out_folder(const fs::path& out) {
  // "out/" names out, not a folder inside it.
  const auto folder_itself = [](fs::path path) { return path.has_filename() ? path : path.parent_path(); };
  const fs::path given = folder_itself(out.lexically_normal());
  for (fs::path folder = given.parent_path(); !folder.empty(); folder = folder.parent_path()) {
    if (folder.filename() == "..") break;
    if (is_out_folder(folder)) return folder;
    if (folder == folder.parent_path()) break;
  }
  std::error_code error;
  const fs::path real = folder_itself(fs::weakly_canonical(out, error));
  if (error) return std::nullopt;
  for (fs::path folder = real.parent_path(); !folder.empty(); folder = folder.parent_path()) {
    if (is_out_folder(folder)) return folder;
    if (folder == folder.parent_path()) break;
  }
  return std::nullopt;
}

// Nothing, or a sentence naming the out folder to give in place of `out`
// and why (`consequence`).
Result<void> not_inside_an_out_folder(const fs::path& out, std::string_view consequence) {
  if (auto enclosing = enclosing_out_folder(out)) {
    return fail("the out folder " + out.string() + " lies inside " + enclosing->string() +
                ", an out folder release already published into; " + std::string(consequence) + ": give " +
                enclosing->string() + " itself");
  }
  return {};
}

}  // namespace

fs::path current_link_target(const fs::path& release_folder_name) { return fs::path(RELEASES_FOLDER) / release_folder_name; }

fs::path list_link_target(std::string_view name) { return fs::path(CURRENT_LINK) / name; }

Result<void> out_folder_takes_a_release(const fs::path& out) {
  constexpr std::string_view lost = "a release there would never be served and would break the one in force";
  if (auto inside = not_inside_an_out_folder(out, lost); !inside) return inside;
  std::array<std::string_view, 3> names = {CURRENT_LINK, LIST_NAMES[0], LIST_NAMES[1]};
  for (std::string_view name : names) {
    if (absent_or_made_by_release(out, name)) continue;
    const fs::path path = out / name;
    return fail("the out folder " + out.string() + " holds " + path.string() +
                ", which release did not make and would replace; give an empty out folder, or move " + path.string() +
                " away");
  }
  return {};
}

Result<void> out_folder_takes_the_news(const fs::path& out) {
  return not_inside_an_out_folder(out, "news there would never be served");
}

}  // namespace valmorin::publish
