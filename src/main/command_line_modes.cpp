/*
 * Runs the windowless modes. run_command_line_mode finds a flag in the arguments, and the chosen
 * mode writes one text outcome to the file named after it. Release info builds the app context on
 * a thread with an 8 MiB stack and writes an indented JSON record. The self-test runs an update
 * into a given folder, and the news test fetches the news; each runs on a plain worker thread and
 * reports an OK, RESTART or ERREUR line.
 */
#include "main/command_line_modes.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/json_writer.h"
#include "common/utf8_path.h"
#include "config/app_context.h"
#include "config/identity.h"
#include "config/web_files.h"
#include "main/fatal_stop.h"
#include "app/link_url.h"
#include "update/news.h"
#include "update/run_update.h"
#include "platform/files.h"
#include "platform/thread_with_stack.h"

namespace valmorin {

namespace {

// A write failure is not reported: the modes have no other way to speak.
void write_outcome(const std::string& file, std::string_view text) {
  (void)platform::write_whole_file(path_from_utf8(file), text);
}

// A destination with no link is written as JSON null.
nlohmann::json link_or_null(std::string_view destination) {
  auto url = link_url(destination);
  return url ? nlohmann::json(std::move(*url)) : nlohmann::json(nullptr);
}

void run_release_info(const std::string& output) {
  // Built exactly as the normal run builds it, on a thread of its own.
  std::optional<AppContext> context;
  // context is dereferenced below without a check, so it must have been set once this call
  // succeeds.
  auto started = platform::run_on_thread_with_stack(CONTEXT_THREAD_STACK, [&] { context = build_app_context(UI_ASSETS); });
  if (!started) fatal_stop("unable to create thread with 8MiB stack: " + started.error());
  const Identity& identity = context->identity;

  // nlohmann::json keeps its keys in byte order, as generic objects are written.
  nlohmann::json info = nlohmann::json::object();
  info["account"] = link_or_null("account");
  info["discord"] = link_or_null("discord");
  info["identifier"] = std::string(identity.identifier);
  info["preview"] = false;
  // An empty product name is written as null rather than "".
  info["product_name"] =
      identity.product_name.empty() ? nlohmann::json(nullptr) : nlohmann::json(std::string(identity.product_name));
  info["version"] = std::string(LAUNCHER_VERSION);
  write_outcome(output, write_json_indented(info));
}

// The mode's work runs on a worker while the main thread waits for it.
std::string outcome_from_worker(const std::function<std::string()>& work) {
  std::string outcome;
  try {
    // The std::thread constructor throws std::system_error when no thread can be started; that
    // ends in fatal_stop.
    std::thread worker([&] { outcome = work(); });
    worker.join();
  } catch (const std::system_error& error) {
    fatal_stop(std::string("runtime: ") + error.what());
  }
  return outcome;
}

std::string selftest_outcome(const LauncherConfig& config, const std::string& install_dir) {
  UpdateLocations where{path_from_utf8(install_dir), config.update_base_url, std::nullopt};
  // own_executable stays unset unless the config knows the program's own path.
  if (config.self_path) where.own_executable = *config.self_path;
  auto result = run_update(where, discard_progress);
  if (!result) return "ERREUR " + result.error();
  // RESTART carries no detail; any other success is "OK " followed by the update's result text.
  if (*result == RESTART_RESULT) return "RESTART";
  return "OK " + *result;
}

void run_selftest(const LauncherConfig& config, const std::string& install_dir, const std::string& output) {
  write_outcome(output, outcome_from_worker([&] { return selftest_outcome(config, install_dir); }));
}

std::string newstest_outcome(const LauncherConfig& config) {
  auto news = fetch_news(config.update_base_url);
  if (!news) return "ERREUR " + news.error();
  // Three news items, the first titled "Patch", give "OK 3 : Patch"; no news gives "OK 0 : ".
  std::string text = "OK " + std::to_string(news->size()) + " : ";
  if (!news->empty()) text += news->front().title;
  return text;
}

void run_newstest(const LauncherConfig& config, const std::string& output) {
  write_outcome(output, outcome_from_worker([&] { return newstest_outcome(config); }));
}

// The first exact match wins, so a later repeat of the flag is ignored.
std::optional<std::size_t> find_flag(const std::vector<std::string>& args, std::string_view flag) {
  auto found = std::find(args.begin(), args.end(), flag);
  if (found == args.end()) return std::nullopt;
  return static_cast<std::size_t>(found - args.begin());
}

}  // namespace

bool run_command_line_mode(const LauncherConfig& config, const std::vector<std::string>& args) {
  if (auto i = find_flag(args, "--release-info")) {
    // The output file is the next argument: for {"app", "--release-info"} the index is 1, 2 < 2
    // fails, nothing is written, and the mode still counts as handled.
    if (*i + 1 < args.size()) run_release_info(args[*i + 1]);
    return true;
  }
  if (auto i = find_flag(args, "--selftest")) {
    // The self-test needs two following arguments: the install folder, then the output file.
    if (*i + 2 < args.size()) run_selftest(config, args[*i + 1], args[*i + 2]);
    return true;
  }
  if (auto i = find_flag(args, "--newstest")) {
    if (*i + 1 < args.size()) run_newstest(config, args[*i + 1]);
    return true;
  }
  return false;
}

}  // namespace valmorin
