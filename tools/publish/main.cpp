// valmorin-publish: the update service's side of the launcher.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "folder_server.h"
#include "launcher_risk.h"
#include "release.h"
#include "sign_news.h"
#include "signing_key.h"

namespace {

using valmorin::Result;
using valmorin::publish::SigningKey;

constexpr std::string_view USAGE =
    "usage:\n"
    "  valmorin-publish keygen <private-key-file>\n"
    "  valmorin-publish pubkey <private-key-file>\n"
    "  valmorin-publish release <game-folder> <out-folder> --key <file> --version <v>\n"
    "                   [--launcher <exe> --launcher-version <x.y.z>] [--seed <relpath>]...\n"
    "                   [--even-if-launchers-fail]\n"
    "  valmorin-publish sign-news <news.json> <out-folder> --key <file>\n"
    "  valmorin-publish serve <folder> [--port N]\n";

// Status 2 marks a misused command line and repeats the usage text. Status 1, from failure, marks
// a command that ran and failed.
int usage_error(std::string_view problem) {
  std::cerr << "valmorin-publish: " << problem << "\n" << USAGE;
  return 2;
}

int failure(std::string_view text) {
  std::cerr << "valmorin-publish: " << text << "\n";
  return 1;
}

// The positional arguments, the options, each taking one value, and the
// flags given.
struct Arguments {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> flags;
  std::string problem;

  bool flag(std::string_view name) const {
    for (const std::string& given : flags) {
      if (given == name) return true;
    }
    return false;
  }

  // When an option is given more than once, the last value wins. release reads --seed from options
  // directly, so every --seed value counts.
  std::optional<std::string> option(std::string_view name) const {
    std::optional<std::string> value;
    for (const auto& [key, v] : options) {
      if (key == name) value = v;
    }
    return value;
  }
};

// Splits the arguments that follow the command name. Anything not starting with "--" is
// positional, a name in flags stands alone, and a name in known takes the next argument as its
// value. The first unknown option or missing value stops the parse and is returned in problem, and
// main then runs no command. Example: "a --key k.pem b" gives positional {"a", "b"} and options
// {("--key", "k.pem")}; "--key=k.pem" is an unknown option.
Arguments parse(const std::vector<std::string>& args, const std::vector<std::string_view>& known,
                const std::vector<std::string_view>& flags) {
  Arguments parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!arg.starts_with("--")) {
      parsed.positional.push_back(arg);
      continue;
    }
    if (std::find(flags.begin(), flags.end(), arg) != flags.end()) {
      parsed.flags.push_back(arg);
      continue;
    }
    bool is_known = false;
    for (std::string_view name : known) is_known = is_known || name == arg;
    if (!is_known) {
      parsed.problem = "unknown option " + arg;
      return parsed;
    }
    // An unquoted variable that is not set leaves the next option in the
    // value's place: it would be taken as the value and not obeyed.
    const auto is_named = [&](const std::string& next) {
      return std::find(known.begin(), known.end(), next) != known.end() ||
             std::find(flags.begin(), flags.end(), next) != flags.end();
    };
    // A value that is itself one of this command's option or flag names is refused: "--key
    // --version 1" reports "--key needs a value" instead of opening a key file named "--version".
    // A value that only starts with "--" is accepted.
    if (i + 1 >= args.size() || is_named(args[i + 1])) {
      parsed.problem = arg + " needs a value";
      return parsed;
    }
    parsed.options.emplace_back(arg, args[++i]);
  }
  return parsed;
}

Result<SigningKey> key_from(const Arguments& arguments) {
  auto file = arguments.option("--key");
  if (!file) return valmorin::fail("--key is required: give the private key file that valmorin-publish keygen made");
  return SigningKey::load(*file);
}

int print_public_key(const SigningKey& key) {
  auto public_key = key.public_key_text();
  if (!public_key) return failure(public_key.error());
  std::cout << *public_key << "\n";
  return 0;
}

int keygen(const Arguments& a) {
  if (a.positional.size() != 1) return usage_error("keygen takes one file");
  auto key = SigningKey::generate();
  if (!key) return failure(key.error());
  if (auto saved = key->save_new(a.positional[0]); !saved) return failure(saved.error());
  return print_public_key(*key);
}

int pubkey(const Arguments& a) {
  if (a.positional.size() != 1) return usage_error("pubkey takes one file");
  auto key = SigningKey::load(a.positional[0]);
  if (!key) return failure(key.error());
  return print_public_key(*key);
}

int release(const Arguments& a) {
  if (a.positional.size() != 2) return usage_error("release takes a game folder and an out folder");
  auto version = a.option("--version");
  if (!version) return usage_error("--version is required");
  valmorin::publish::ReleaseOptions options;
  options.game_folder = a.positional[0];
  options.out_folder = a.positional[1];
  options.version = *version;
  auto launcher = a.option("--launcher");
  auto launcher_version = a.option("--launcher-version");
  // Both or neither must be given; one alone is a usage error, raised before the key is loaded.
  if (launcher.has_value() != launcher_version.has_value()) {
    return usage_error("--launcher and --launcher-version go together");
  }
  if (launcher) {
    options.launcher = *launcher;
    options.launcher_version = *launcher_version;
  }
  for (const auto& [name, value] : a.options) {
    if (name == "--seed") options.seeds.push_back(value);
  }
  // The key is loaded only after every usage check has passed, so a wrong command line is reported
  // without reading the key file.
  auto key = key_from(a);
  if (!key) return failure(key.error());
  options.even_if_launchers_fail = a.flag(valmorin::publish::EVEN_IF_LAUNCHERS_FAIL);
  auto summary = valmorin::publish::publish_release(options, *key);
  if (!summary) return failure(summary.error());
  // Each warning names a risk that the override flag let through. Warnings go to standard error,
  // while the summary goes to standard output.
  for (const std::string& warning : summary->overridden) std::cerr << "valmorin-publish: warning: " << warning << "\n";
  std::cout << "published version \"" << options.version << "\": " << summary->files << " files, "
            << summary->new_contents << " new contents, in " << options.out_folder.string() << "\n";
  return 0;
}

int sign_news(const Arguments& a) {
  if (a.positional.size() != 2) return usage_error("sign-news takes a news file and an out folder");
  auto key = key_from(a);
  if (!key) return failure(key.error());
  if (auto signed_news = valmorin::publish::sign_news(a.positional[0], a.positional[1], *key); !signed_news) {
    return failure(signed_news.error());
  }
  std::cout << "signed news in " << a.positional[1] << "\n";
  return 0;
}

int serve(const Arguments& a) {
  if (a.positional.size() != 1) return usage_error("serve takes one folder");
  std::uint16_t port = 0;
  if (auto text = a.option("--port")) {
    // from_chars into a uint16_t rejects a sign and values above 65535, and the end check rejects
    // trailing text. Example: "8080x" stops at "x" and fails; "0" keeps the request for any free
    // port.
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), port);
    if (error != std::errc() || end != text->data() + text->size()) {
      return usage_error("the port \"" + *text + "\" given with --port is not a number from 0 to 65535");
    }
  }
  auto server = valmorin::publish::FolderServer::start(a.positional[0], port);
  if (!server) return failure(server.error());
  // std::endl flushes, so whatever reads standard output gets the address before wait blocks. The
  // command returns 0 only after the server stops.
  std::cout << (*server)->base_url() << std::endl;
  (*server)->wait();
  return 0;
}

struct Command {
  std::string_view name;
  std::vector<std::string_view> options;  // each followed by its value
  std::vector<std::string_view> flags;    // alone
  int (*run)(const Arguments&);
};

}  // namespace

// Takes the first argument as the command name and matches it exactly against the table. The
// remaining arguments are parsed with that command's own option and flag names. An unknown command
// or a parse problem ends with status 2 before any command runs.
int main(int argc, char** argv) {
  static const Command commands[] = {
      {"keygen", {}, {}, keygen},
      {"pubkey", {}, {}, pubkey},
      {"release", {"--key", "--version", "--launcher", "--launcher-version", "--seed"},
       {valmorin::publish::EVEN_IF_LAUNCHERS_FAIL}, release},
      {"sign-news", {"--key"}, {}, sign_news},
      {"serve", {"--port"}, {}, serve},
  };
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage_error("a command is required");
  for (const Command& command : commands) {
    if (args.front() != command.name) continue;
    Arguments parsed = parse(std::vector<std::string>(args.begin() + 1, args.end()), command.options, command.flags);
    return parsed.problem.empty() ? command.run(parsed) : usage_error(parsed.problem);
  }
  return usage_error("unknown command " + args.front());
}
