/*
 * Checks that a CallReply sends exactly one answer to its callback, however many copies call
 * resolve, reject or answer, from one thread or from eight. A reply dropped unanswered sends
 * NO_ANSWER_TEXT as an error. Also round-trips SecondStart values through encode_second_start and
 * decode_second_start.
 */
#include "shell/call_reply.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "shell/second_start.h"

namespace valmorin {
namespace {

struct Sent {
  std::vector<Result<std::string>> answers;
};

// The callback captures sent by reference, so sent must outlive every copy of the reply, including
// the one whose destruction answers a dropped call.
CallReply reply_into(Sent& sent) {
  return CallReply([&sent](Result<std::string> answer) { sent.answers.push_back(std::move(answer)); });
}

TEST(CallReply, AnswersExactlyOnceWhateverTheCopiesDo) {
  Sent sent;
  {
    CallReply reply = reply_into(sent);
    CallReply copy = reply;
    nlohmann::ordered_json status;
    status["install_dir"] = "C:/Jeu";
    status["installed_version"] = nullptr;
    // Resolving turns the ordered_json record into its JSON text, which is what reaches sent.
    copy.resolve(status);
    // The copy has already answered, so this rejection is dropped.
    reply.reject("trop tard");
    EXPECT_TRUE(reply.answered());
  }
  ASSERT_EQ(sent.answers.size(), 1u);
  // Records keep their field order.
  EXPECT_EQ(sent.answers[0].value(), R"({"install_dir":"C:/Jeu","installed_version":null})");
}

TEST(CallReply, ErrorsTravelAsPlainText) {
  Sent sent;
  reply_into(sent).answer(fail("Destination inconnue"));
  ASSERT_EQ(sent.answers.size(), 1u);
  EXPECT_EQ(sent.answers[0].error(), "Destination inconnue");
}

TEST(CallReply, ADroppedCallIsRejectedRatherThanLeftHanging) {
  Sent sent;
  { CallReply forgotten = reply_into(sent); }
  ASSERT_EQ(sent.answers.size(), 1u);
  EXPECT_EQ(sent.answers[0].error(), NO_ANSWER_TEXT);
}

TEST(CallReply, RacingAnswersFromManyThreadsSendOne) {
  std::atomic<int> sends{0};
  CallReply reply([&sends](Result<std::string>) { ++sends; });
  std::vector<std::thread> threads;
  // Each thread captures its own copy of reply, so eight copies race to resolve and the counter
  // shows one send.
  for (int i = 0; i < 8; ++i) threads.emplace_back([reply, i] { reply.resolve(i); });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(sends.load(), 1);
}

TEST(SecondStartMessage, CommandLineAndFolderSurviveTheTrip) {
  // The cases keep an empty argument, one holding a space, and an empty command line and folder,
  // all of which the encoding must bring back unchanged.
  const std::vector<SecondStart> starts{
      {{"/opt/valmorin-launcher", "--flag", "", "deux mots"}, "/home/joueur"},
      {{}, ""},
      {{"a"}, ""},
  };
  for (const SecondStart& start : starts) {
    SecondStart back = decode_second_start(encode_second_start(start));
    EXPECT_EQ(back.args, start.args);
    EXPECT_EQ(back.working_folder, start.working_folder);
  }
}

}  // namespace
}  // namespace valmorin
