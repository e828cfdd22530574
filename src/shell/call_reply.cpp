/*
 * Routes every copy of a CallReply through one shared State, whose atomic flag lets only the first
 * answer reach the sink. The State's destructor runs when the last copy is dropped and sends the
 * rejection if no answer was sent.
 */
#include "shell/call_reply.h"

#include <atomic>
#include <utility>

#include "common/json_writer.h"

namespace valmorin {

struct CallReply::State {
  explicit State(Sink s) : sink(std::move(s)) {}
  ~State() {
    // exchange sets the flag and returns its old value in one step, so two threads answering at
    // once cannot both reach the sink.
    if (!sent.exchange(true)) sink(fail(NO_ANSWER_TEXT));
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  void send(Result<std::string> answer) {
    if (!sent.exchange(true)) sink(std::move(answer));
  }

  Sink sink;
  std::atomic<bool> sent{false};
};

CallReply::CallReply(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

void CallReply::answer(const CommandAnswer& answer) const {
  if (answer) {
    resolve(*answer);
  } else {
    reject(answer.error());
  }
}

void CallReply::resolve(const nlohmann::ordered_json& value) const { state_->send(write_json_compact(value)); }

void CallReply::resolve_json_text(std::string json_text) const { state_->send(std::move(json_text)); }

void CallReply::reject(std::string text) const { state_->send(fail(std::move(text))); }

bool CallReply::answered() const { return state_->sent.load(); }

}  // namespace valmorin
