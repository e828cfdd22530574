// Stands in for the launcher when the launcher itself must die: starts the
// twin client double (argv[1], with the arguments after it, "--grandchild"
// when there are none) from a thread that ends at once, makes sure the client
// still answers, prints the double's lines up to its "ready" and then
// "client <pid>", and waits to be killed; SIGUSR1 makes it exit normally
// without releasing the client, as a launcher ends that never got to it.
// Like the launcher, it makes itself undumpable first.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/grouped_child.h"
#include "platform/process_dumpability.h"
#include "support/pipe_text.h"

using namespace valmorin::platform;
using valmorin::test::read_line;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (!make_process_undumpable()) return 7;
  std::vector<std::string> arguments(argv + 2, argv + argc);
  if (arguments.empty()) arguments.emplace_back("--grandchild");
  std::optional<StartedChild> started;
  std::thread starter([&] {
    auto child = start_grouped_child(
        {.program = argv[1], .arguments = arguments, .working_folder = "/", .environment = {}, .refused_step = {}});
    if (child) started.emplace(std::move(*child));
  });
  starter.join();
  if (!started) return 3;
  std::string said;
  for (std::string line; (line = read_line(started->output)).find("\"ready\"") == std::string::npos;) {
    if (line.empty()) return 6;
    said += line + "\n";
  }
  // A round trip after the starting thread has ended: the client still runs.
  if (!started->input.write_all("{\"id\":1,\"op\":\"select\"}\n", std::chrono::seconds(5))) return 4;
  if (read_line(started->output).find("\"ack\"") == std::string::npos) return 5;
  sigset_t exit_request;
  sigemptyset(&exit_request);
  sigaddset(&exit_request, SIGUSR1);
  ::sigprocmask(SIG_BLOCK, &exit_request, nullptr);
  std::printf("%sclient %d\n", said.c_str(), started->process.id());
  std::fflush(stdout);
  int signal = 0;
  while (::sigwait(&exit_request, &signal) != 0) {
  }
  std::exit(0);
}
