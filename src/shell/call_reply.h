#pragma once
// The means to answer one page call: exactly once, from any thread.
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace valmorin {

// A command's answer: its JSON value, or one error text.
using CommandAnswer = Result<nlohmann::ordered_json>;

class CallReply {
 public:
  // Receives the answer once: the compact JSON text of the value, or the
  // error text. Called on whichever thread answers.
  using Sink = std::function<void(Result<std::string> answer)>;

  explicit CallReply(Sink sink);

  // Copies share one answer: the first is sent, later ones are dropped. A call
  // that no copy answered is rejected when the last copy is gone, so a page
  // promise never hangs.
  void answer(const CommandAnswer& answer) const;
  void resolve(const nlohmann::ordered_json& value) const;
  // The answer already written as compact JSON text: a large answer (a
  // picture's pixels) is then not copied into a JSON value and out again.
  void resolve_json_text(std::string json_text) const;
  void reject(std::string text) const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The rejection of a call that was dropped without an answer.
inline constexpr const char* NO_ANSWER_TEXT = "Le launcher n’a pas répondu à cette demande.";

}  // namespace valmorin
