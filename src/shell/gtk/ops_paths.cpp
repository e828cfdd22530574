/*
 * Answers the path operations a page can call, working on strings plus a few GLib lookups.
 * path_resolve_directory maps a base-folder name through BASE_FOLDERS and passes the application
 * identifier to the entries that append it. The other operations split, join or normalise paths
 * lexically via normalized, without checking that anything exists on disk. GLib results that the
 * caller must free are wrapped by owned_text.
 */
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/text.h"
#include "shell/gtk/shell_operations.h"

namespace valmorin {

namespace {

// Takes ownership of a GLib-allocated string, copies it and frees it through GCharPtr. Null gives
// an empty string, which callers treat as "not found".
std::string owned_text(gchar* text) {
  GCharPtr owned(text);
  return owned ? std::string(owned.get()) : std::string();
}

// g_get_user_special_dir returns null for an unconfigured folder, and that becomes the empty
// string path_resolve_directory reports as missing. The string belongs to GLib, so it is copied,
// not freed.
std::string special(GUserDirectory directory) {
  const char* path = g_get_user_special_dir(directory);
  return path == nullptr ? std::string() : std::string(path);
}

// Follows the /proc/self/exe link to the running binary and keeps its folder.
std::string own_executable_folder() {
  return owned_text(g_path_get_dirname(owned_text(g_file_read_link("/proc/self/exe", nullptr)).c_str()));
}

struct BaseFolder {
  std::string_view name;
  // Each entry's path function receives the application identifier. Only the app* entries use it,
  // appending it as a folder; for example, appLog gives the user data dir plus /<identifier>/logs.
  std::string (*path)(const std::string& identifier);
};

// The base folders a page may name, from the XDG folders that GLib reads.
const std::array<BaseFolder, 23> BASE_FOLDERS{{
    {"home", [](const std::string&) { return std::string(g_get_home_dir()); }},
    {"config", [](const std::string&) { return std::string(g_get_user_config_dir()); }},
    {"data", [](const std::string&) { return std::string(g_get_user_data_dir()); }},
    {"localData", [](const std::string&) { return std::string(g_get_user_data_dir()); }},
    {"cache", [](const std::string&) { return std::string(g_get_user_cache_dir()); }},
    {"runtime", [](const std::string&) { return std::string(g_get_user_runtime_dir()); }},
    {"temp", [](const std::string&) { return std::string(g_get_tmp_dir()); }},
    {"font", [](const std::string&) { return std::string(g_get_user_data_dir()) + "/fonts"; }},
    {"executable", [](const std::string&) { return std::string(g_get_home_dir()) + "/.local/bin"; }},
    {"resource", [](const std::string&) { return own_executable_folder(); }},
    {"appConfig", [](const std::string& id) { return std::string(g_get_user_config_dir()) + "/" + id; }},
    {"appData", [](const std::string& id) { return std::string(g_get_user_data_dir()) + "/" + id; }},
    {"appLocalData", [](const std::string& id) { return std::string(g_get_user_data_dir()) + "/" + id; }},
    {"appCache", [](const std::string& id) { return std::string(g_get_user_cache_dir()) + "/" + id; }},
    {"appLog", [](const std::string& id) { return std::string(g_get_user_data_dir()) + "/" + id + "/logs"; }},
    {"desktop", [](const std::string&) { return special(G_USER_DIRECTORY_DESKTOP); }},
    {"document", [](const std::string&) { return special(G_USER_DIRECTORY_DOCUMENTS); }},
    {"download", [](const std::string&) { return special(G_USER_DIRECTORY_DOWNLOAD); }},
    {"audio", [](const std::string&) { return special(G_USER_DIRECTORY_MUSIC); }},
    {"picture", [](const std::string&) { return special(G_USER_DIRECTORY_PICTURES); }},
    {"public", [](const std::string&) { return special(G_USER_DIRECTORY_PUBLIC_SHARE); }},
    {"template", [](const std::string&) { return special(G_USER_DIRECTORY_TEMPLATES); }},
    {"video", [](const std::string&) { return special(G_USER_DIRECTORY_VIDEOS); }},
}};

// "." and ".." worked out and repeated separators merged, without asking
// the disk; a relative path stays relative.
std::string normalized(const std::string& path) {
  // Splits on '/', drops empty and "." parts, and lets ".." pop the previous part unless that part
  // is itself "..". A leading ".." is kept in relative paths and dropped at the root of absolute
  // ones. Examples: "a/./b/../../.." gives "..", "/../x" gives "/x", and "/a//b/" gives "/a/b".
  if (path.empty()) return ".";
  const bool absolute = g_path_is_absolute(path.c_str());
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The <= bound lets the part after the last '/' be read. A path ending in '/' yields an empty
  // last part, which is skipped.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
    } else if (part != ".." || !absolute) {
      parts.push_back(part);
    }
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i == 0 ? "" : "/") + parts[i];
  // An empty relative result becomes "."; an absolute result is at least "/".
  return out.empty() ? "." : out;
}

std::string current_folder() { return owned_text(g_get_current_dir()); }

}  // namespace

// Names are matched exactly against BASE_FOLDERS. An unknown name and a known folder that resolves
// to nothing fail with different errors.
OperationAnswer path_resolve_directory(GtkShell::Impl& shell, const OperationArgs& args) {
  auto name = args.text("directory");
  if (!name) return std::move(name).take_error();
  for (const BaseFolder& folder : BASE_FOLDERS) {
    if (folder.name != *name) continue;
    const std::string path = folder.path(std::string(shell.context.identity.identifier));
    if (path.empty()) return fail("Dossier introuvable sur ce système : " + *name);
    return nlohmann::ordered_json(utf8_lossy(path));
  }
  return fail("Dossier de base inconnu : " + *name);
}

// Starts from the current folder and folds the list left: an absolute entry replaces what came
// before, a relative one is appended, and empty ones are skipped. Example: ["/tmp", "x", "../y"]
// gives "/tmp/x/../y", normalised to "/tmp/y".
OperationAnswer path_resolve(GtkShell::Impl&, const OperationArgs& args) {
  auto paths = args.paths("paths");
  if (!paths) return std::move(paths).take_error();
  std::string resolved = current_folder();
  for (const std::string& path : *paths) {
    if (path.empty()) continue;
    resolved = g_path_is_absolute(path.c_str()) ? path : resolved + "/" + path;
  }
  return nlohmann::ordered_json(normalized(resolved));
}

OperationAnswer path_normalize(GtkShell::Impl&, const OperationArgs& args) {
  auto path = args.path("path");
  if (!path) return std::move(path).take_error();
  return nlohmann::ordered_json(normalized(*path));
}

OperationAnswer path_join(GtkShell::Impl&, const OperationArgs& args) {
  auto paths = args.paths("paths");
  if (!paths) return std::move(paths).take_error();
  std::vector<const gchar*> elements;
  // The c_str pointers stay valid because paths outlives the call. The trailing null ends the
  // array that g_build_filenamev expects.
  for (const std::string& path : *paths) elements.push_back(path.c_str());
  elements.push_back(nullptr);
  return nlohmann::ordered_json(normalized(owned_text(g_build_filenamev(const_cast<gchar**>(elements.data())))));
}

OperationAnswer path_dirname(GtkShell::Impl&, const OperationArgs& args) {
  auto path = args.path("path");
  if (!path) return std::move(path).take_error();
  // Returned as GLib gives it, without normalisation.
  return nlohmann::ordered_json(owned_text(g_path_get_dirname(path->c_str())));
}

OperationAnswer path_extname(GtkShell::Impl&, const OperationArgs& args) {
  auto path = args.path("path");
  if (!path) return std::move(path).take_error();
  const std::string base = owned_text(g_path_get_basename(path->c_str()));
  const auto dot = base.rfind('.');
  // A name with no dot, only a leading dot (".bashrc") or a trailing dot ("a.") has no extension
  // and fails. Otherwise the text after the last dot is returned without the dot, so "x.tar.gz"
  // gives "gz".
  if (dot == std::string::npos || dot == 0 || dot + 1 == base.size()) {
    return fail("Ce chemin n’a pas d’extension : " + *path);
  }
  return nlohmann::ordered_json(base.substr(dot + 1));
}

OperationAnswer path_basename(GtkShell::Impl&, const OperationArgs& args) {
  auto path = args.path("path");
  if (!path) return std::move(path).take_error();
  auto ext = args.optional_text("ext");
  if (!ext) return std::move(ext).take_error();
  std::string base = owned_text(g_path_get_basename(path->c_str()));
  // ext is removed only when it is a proper suffix. So "a.txt" with ".txt" gives "a", but ".txt"
  // with ".txt" stays ".txt".
  if (*ext && !(*ext)->empty() && base.size() > (*ext)->size() && base.ends_with(**ext)) {
    base.resize(base.size() - (*ext)->size());
  }
  return nlohmann::ordered_json(base);
}

OperationAnswer path_is_absolute(GtkShell::Impl&, const OperationArgs& args) {
  auto path = args.path("path");
  if (!path) return std::move(path).take_error();
  return nlohmann::ordered_json(g_path_is_absolute(path->c_str()) != FALSE);
}

}  // namespace valmorin
