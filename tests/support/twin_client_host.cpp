// Stands in for the launcher when the launcher itself must die: starts the
// twin client double (argv[1], with --grandchild) from a thread that ends at
// once, makes sure the client still answers, prints
// "client <pid>", then the double's "grandchild <pid> pdeathsig <n>" line,
// and waits to be killed.
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "platform/grouped_child.h"

using namespace valmorin::platform;

namespace {

std::string read_line(PipeReader& output) {
  std::string line;
  char byte = 0;
  while (auto count = output.read(&byte, 1)) {
    if (*count == 0 || byte == '\n') break;
    line += byte;
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::optional<StartedChild> started;
  std::thread starter([&] {
    auto child = start_grouped_child({.program = argv[1],
                                      .arguments = {"--grandchild"},
                                      .working_folder = "/",
                                      .environment = {}});
    if (child) started.emplace(std::move(*child));
  });
  starter.join();
  if (!started) return 3;
  const std::string grandchild = read_line(started->output);
  read_line(started->output);  // "ready"
  // A round trip after the starting thread has ended: the client still runs.
  if (!started->input.write_all("{\"id\":1,\"op\":\"select\"}\n", std::chrono::seconds(5))) return 4;
  if (read_line(started->output).find("\"ack\"") == std::string::npos) return 5;
  std::printf("client %d\n%s\n", started->process.id(), grandchild.c_str());
  std::fflush(stdout);
  for (;;) ::pause();
}
