// The demo's stand-in game client: a prepared twin client that speaks the
// control channel, so the demo can run the twin sessions.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "config/game_executable_name.h"
#include "support/run_program.h"
#include "twins/bridge_check.h"

namespace valmorin {
namespace {

// The demo game folder in the source tree; the tests run its executable directly.
const std::filesystem::path DEMO_GAME = std::filesystem::path(VALMORIN_TEST_SOURCE_DIR) / "demo/game";

// The JSON of every tagged line, in order; other lines are the client's own.
std::vector<nlohmann::json> tagged_events(const std::string& output) {
  std::vector<nlohmann::json> events;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // 17 is the length of "VALMORIN_TWINS/1 " including the space. parse throws on a malformed
    // tagged line, which fails the test.
    if (line.starts_with("VALMORIN_TWINS/1 ")) events.push_back(nlohmann::json::parse(line.substr(17)));
  }
  return events;
}

TEST(DemoGame, CarriesAValidBridgeInstallation) {
  // The check returns the path of the game executable inside the folder.
  auto checked = check_bridge_install(DEMO_GAME);
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_EQ(*checked, DEMO_GAME / GAME_EXECUTABLE_NAME);
}

TEST(DemoGame, AsTwinClientItAnswersTheLaunchersCommands) {
  // One init, two session actions and a shutdown, each ending with a line feed as
  // client_command_line writes them.
  const std::string commands =
      R"({"characterId":1001,"login":"arkan","op":"init","password":"mot-secret","prewarm":false,"profileDir":"/tmp/p","v":1})"
      "\n"
      R"({"characterId":null,"id":1,"op":"open","slot":1,"v":1})"
      "\n"
      R"({"characterId":null,"id":2,"op":"close-twin","slot":0,"v":1})"
      "\n"
      R"({"op":"shutdown","v":1})"
      "\n";
  // sh receives the commands as $1 and the executable as $2. printf '%s' adds nothing to the
  // commands, and the pipe feeds them to the game's standard input. VALMORIN_TWINS_CONTROL set to
  // stdio-v1 makes the game act as twin client.
  const auto run = test::run_program(
      {"/bin/sh", "-c", "printf '%s' \"$1\" | \"$2\"", "sh", commands, (DEMO_GAME / GAME_EXECUTABLE_NAME).string()},
      {.environment = {{"VALMORIN_TWINS_CONTROL", "stdio-v1"}}});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output.find("mot-secret"), std::string::npos) << "the password must not be shown";

  const auto events = tagged_events(run.output);
  // The events are: ready, a state after init, an ack for id 1, a state with slot 1 opened, and
  // the refused answer to id 2.
  ASSERT_EQ(events.size(), 6u) << run.output;
  EXPECT_EQ(events[0], nlohmann::json({{"event", "ready"}}));
  const auto& first = events[1];
  EXPECT_EQ(first["event"], "state");
  ASSERT_EQ(first["sessions"].size(), 2u);
  EXPECT_EQ(first["sessions"][0]["slot"], 0);
  EXPECT_EQ(first["sessions"][0]["phase"], "game-ready");
  EXPECT_EQ(first["sessions"][0]["characterName"], "Arkan");
  EXPECT_EQ(first["sessions"][1]["phase"], "closed");
  EXPECT_EQ(events[2], nlohmann::json({{"event", "ack"}, {"id", 1}, {"ok", true}}));
  EXPECT_EQ(events[3]["sessions"][1]["phase"], "characters");
  EXPECT_EQ(events[3]["active"], 1);
  EXPECT_EQ(events[4]["id"], 2);
  EXPECT_EQ(events[4]["ok"], false);
}

TEST(DemoGame, StartedPlainlyItOnlySaysWhereItRuns) {
  // With the variable unset, the run prints only the folder it started in.
  const auto run = test::run_program({(DEMO_GAME / GAME_EXECUTABLE_NAME).string()},
                                     {.environment = {{"VALMORIN_TWINS_CONTROL", std::nullopt}}, .working_folder = DEMO_GAME});
  ASSERT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "Le jeu de démonstration Valmorin a démarré dans " + DEMO_GAME.string() + ".\n");
}

}  // namespace
}  // namespace valmorin
