/*
 * Writes the game folder's executable as a shell script. The script appends its working folder,
 * control variable and process id to a starts log, then execs the twin client double with a
 * commands log and the given arguments. Both logs sit in the game folder's parent, and starts and
 * commands read them back line by line. set_arguments rewrites the script, so only starts made
 * after it use the new arguments.
 */
#include "support/prepared_game.h"

#include <fstream>

#include "config/game_executable_name.h"
#include "platform/files.h"

namespace valmorin::test {

namespace {

std::string quoted(const std::string& text) {
  std::string out = "'";
  // Wraps text in single quotes for sh and writes each quote inside as '\'' (close, escaped quote,
  // reopen), so it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A missing log gives an empty list, because the stream fails to open and getline reads nothing.
std::vector<std::string> lines_of(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

PreparedGame::PreparedGame(std::filesystem::path game_folder, const std::vector<std::string>& double_arguments)
    : bridge_(std::move(game_folder)),
      starts_log_(bridge_.game_folder().parent_path() / "client-starts.log"),
      commands_log_(bridge_.game_folder().parent_path() / "client-commands.log") {
  set_arguments(double_arguments);
}

void PreparedGame::set_arguments(const std::vector<std::string>& double_arguments) {
  // Appended piece by piece: g++ 12 at -O3 takes a literal + a temporary for
  // an overlapping copy (a false -Wrestrict).
  std::string script = "#!/bin/sh\necho \"$PWD|${VALMORIN_TWINS_CONTROL-}|$$\" >> ";
  // exec replaces the shell, so the process id in the starts log is the double's own.
  script.append(quoted(starts_log_.string())).append("\nexec ").append(quoted(VALMORIN_TEST_TWIN_CLIENT));
  script.append(" --log ").append(quoted(commands_log_.string()));
  for (const std::string& argument : double_arguments) script.append(" ").append(quoted(argument));
  script += "\n";
  const std::filesystem::path executable = folder() / GAME_EXECUTABLE_NAME;
  (void)platform::write_whole_file(executable, script);
  // owner_all sets read, write and execute for the owner and clears every other bit.
  std::filesystem::permissions(executable, std::filesystem::perms::owner_all);
}

std::vector<std::string> PreparedGame::starts() const { return lines_of(starts_log_); }
std::vector<std::string> PreparedGame::commands() const { return lines_of(commands_log_); }

}  // namespace valmorin::test
