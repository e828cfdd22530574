#pragma once
// The fixed description of the launcher that the shell needs before it opens
// anything. All of it is compiled in; building it reads nothing.
#include <span>
#include <string_view>
#include <vector>

#include "config/main_window.h"
#include "config/page_grants.h"
#include "config/web_files.h"

namespace valmorin {

struct SemanticVersion {
  unsigned long long major = 0, minor = 0, patch = 0;
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

struct PackageInfo {
  std::string_view name;
  SemanticVersion version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

struct Identity {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
};

struct AppSettings {
  std::vector<WindowRecord> windows;  // exactly the main window
  bool page_api_global = true;        // the page API global and its scripts are added
  bool freeze_prototype = false;
  bool content_security_policy = false;  // none sent, none injected
  bool serve_local_disk_files = false;
};

struct AppContext {
  Identity identity;
  PackageInfo package;
  AppSettings settings;
  std::span<const GrantArea> page_grants;
  std::vector<std::string_view> page_api_scripts;  // the page API global, then the dialog API
  const WebFileTable* web_files = nullptr;
};

AppContext build_app_context(const WebFileTable& web_files);

}  // namespace valmorin
