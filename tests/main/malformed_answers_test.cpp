// A malformed answer after good ones, through the built launcher's windowless
// modes: the launcher ends normally with the failure text of what it asked
// for, and the next request of the run, or the next run, is answered.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "common/http_client.h"
#include "common/json_writer.h"
#include "platform/files.h"
#include "support/malformed_heads.h"
#include "support/raw_answer_server.h"
#include "support/run_program.h"
#include "support/served_release.h"
#include "support/temp_dir.h"

namespace valmorin {
namespace {

namespace fs = std::filesystem;
using Connections = test::RawAnswerServer::Connections;
using Reading = test::MalformedHead::Reading;

const std::string VERSION = "2.0.1";
const std::string RUNNING = "the running launcher";
const std::string NEWER = "the newer launcher";
const std::string NEWS = R"({"items":[{"date":"2026-12-15","title":"Réouverture","text":"Le serveur revient."}]})";
// Twelve workers: the thirteenth file is never the first request of the run's
// downloads, and its attempts follow each other on one worker.
constexpr int FILES = 13;

std::string read(const fs::path& file) {
  auto bytes = platform::read_whole_file(file);
  return bytes ? *bytes : "(unreadable: " + bytes.error() + ")";
}

std::string game_path(int i) { return "data/file" + std::to_string(i) + ".dat"; }
std::string game_content(int i) { return "content of file " + std::to_string(i) + std::string(100, 'x'); }

enum class Route { list_then_signature, news_then_signature, thirteenth_file, self_update };

// Everything a good service answers; `self_update` adds the newer launcher.
void serve_good(test::RawAnswerServer& server, Route route) {
  std::vector<nlohmann::ordered_json> entries;
  for (int i = 1; i <= FILES; ++i) {
    entries.push_back(test::entry_json({game_path(i), game_content(i)}));
    server.answer(test::content_path(test::sha256_text(game_content(i))), test::gzip_body(game_content(i)));
  }
  std::optional<nlohmann::ordered_json> launcher;
  if (route == Route::self_update) {
    launcher = nlohmann::ordered_json{{"version", "0.3.0"}, {"s", NEWER.size()}, {"h", test::sha256_text(NEWER)}};
    server.answer(test::content_path(test::sha256_text(NEWER)), test::gzip_body(NEWER));
  }
  const std::string manifest = write_json_compact(test::manifest_json(VERSION, entries, launcher));
  server.answer("/manifest.json", manifest);
  server.answer("/manifest.sig", test::trusted_signature_text(manifest) + "\r\n");
  server.answer("/news.json", NEWS);
  server.answer("/news.sig", test::trusted_signature_text(NEWS) + "\r\n");
}

// The request that gets the malformed answer.
std::string bad_path(Route route) {
  switch (route) {
    case Route::list_then_signature:
      return "/manifest.sig";
    case Route::news_then_signature:
      return "/news.sig";
    case Route::thirteenth_file:
      return test::content_path(test::sha256_text(game_content(FILES)));
    case Route::self_update:
      return test::content_path(test::sha256_text(NEWER));
  }
  return {};
}

// What the in-process client makes of the answer: the launcher's own client
// must give the same.
std::string client_chain(const std::string& address) {
  auto client = HttpClient::create({});
  if (!client) return "(no client: " + client.error() + ")";
  return error_chain_text(client->get_bytes(address, 1024).error);
}

// The launcher's verdict after the malformed answer, and after the good one.
struct Expected {
  std::string failed;
  std::string answered;
};

Expected expected(Route route, const test::MalformedHead& head, const std::string& bad_address) {
  const bool empty = head.reading == Reading::empty_answer;
  const std::string chain = empty ? "" : client_chain(bad_address);
  const std::string restart_or_ok = route == Route::self_update ? "RESTART" : "OK " + VERSION;
  switch (route) {
    case Route::list_then_signature:
      return {empty ? "ERREUR signature de taille inattendue"
                    : "ERREUR Serveur injoignable (" + bad_address + ") : " + chain,
              restart_or_ok};
    case Route::news_then_signature:
      return {empty ? "ERREUR signature de taille inattendue" : "ERREUR " + chain, "OK 1 : Réouverture"};
    case Route::thirteenth_file:
      return {"ERREUR Téléchargement interrompu : " + game_path(FILES) + " : " +
                  (empty ? "unexpected end of file" : chain),
              restart_or_ok};
    case Route::self_update:
      // A failed self-update is not reported: the run goes on with the game.
      return {"OK " + VERSION, restart_or_ok};
  }
  return {};
}

void run_case(Route route, const test::MalformedHead& head, Connections connections) {
  SCOPED_TRACE(std::string(head.name) + (connections == Connections::closed ? ", connections closed" : ", kept alive"));
  test::TempDir dir;
  test::RawAnswerServer server(connections);
  serve_good(server, route);
  const std::string bad = bad_path(route);
  server.answer_raw(bad, head.bytes);
  const Expected want = expected(route, head, server.base_url() + bad);

  const fs::path exe = dir.path() / "bin" / "valmorin-launcher";
  fs::create_directories(exe.parent_path());
  ASSERT_TRUE(platform::write_whole_file(exe, RUNNING).ok());
  const fs::path out = dir.path() / "out.txt";
  const fs::path install = dir.path() / "game";
  const test::ProgramOptions options{
      .environment = {{"VALMORIN_UPDATE_URL", server.base_url()}, {"VALMORIN_SELF_PATH", exe.string()}}};
  const auto run = [&] {
    std::vector<std::string> args = {VALMORIN_TEST_LAUNCHER};
    if (route == Route::news_then_signature) {
      args.insert(args.end(), {"--newstest", out.string()});
    } else {
      args.insert(args.end(), {"--selftest", install.string(), out.string()});
    }
    return test::run_program(args, options);
  };

  const auto failed = run();
  EXPECT_EQ(failed.exit_code, 0);
  EXPECT_EQ(read(out), want.failed);
  if (route == Route::self_update) {
    EXPECT_EQ(read(exe), RUNNING);
    EXPECT_EQ(read(install / game_path(FILES)), game_content(FILES));
  }

  serve_good(server, route);
  const auto answered = run();
  EXPECT_EQ(answered.exit_code, 0);
  EXPECT_EQ(read(out), want.answered);
  if (route == Route::self_update) {
    EXPECT_EQ(read(exe), NEWER);
  }
  if (route == Route::thirteenth_file) {
    EXPECT_EQ(read(install / game_path(FILES)), game_content(FILES));
  }
}

// Every malformed head, after good answers on closed and on kept connections;
// the cases run side by side, each against a service of its own.
void run_table(Route route) {
  if (!test::launcher_trusts_test_releases()) GTEST_SKIP() << "the launcher trusts an operator key";
  struct Case {
    test::MalformedHead head;
    Connections connections;
  };
  std::vector<Case> cases;
  for (const Connections connections : {Connections::closed, Connections::kept_alive}) {
    for (const auto& head : test::malformed_heads()) cases.push_back({head, connections});
  }
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> runners;
  for (int r = 0; r < 6; ++r) {
    runners.emplace_back([&] {
      for (std::size_t i = next++; i < cases.size(); i = next++) run_case(route, cases[i].head, cases[i].connections);
    });
  }
  for (auto& runner : runners) runner.join();
}

TEST(MalformedAnswers, TheListThenItsSignature) { run_table(Route::list_then_signature); }
TEST(MalformedAnswers, TheNewsThenItsSignature) { run_table(Route::news_then_signature); }
TEST(MalformedAnswers, AWorkersLaterContentFile) { run_table(Route::thirteenth_file); }
TEST(MalformedAnswers, TheSelfUpdateThenTheGameFiles) { run_table(Route::self_update); }

}  // namespace
}  // namespace valmorin
