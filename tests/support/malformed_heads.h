#pragma once
// Heads of answers that libcurl cannot read or that never end, each sent as
// the whole answer before the connection closes. Some libcurl versions crash
// on a few of them when the easy handle made a request before.
#include <string>
#include <vector>

namespace valmorin::test {

struct MalformedHead {
  enum class Reading {
    refused,       // libcurl refuses it: no answer, with libcurl's text
    cut_in_head,   // libcurl would take it for an answer, but its head never ended
    empty_answer,  // libcurl reads a 200 answer with an empty body
  };
  const char* name;
  std::string bytes;
  Reading reading;
};

inline std::vector<MalformedHead> malformed_heads() {
  using namespace std::string_literals;
  using Reading = MalformedHead::Reading;
  return {
      {"folded first header line", "HTTP/1.1 200 OK\r\n a:b\r\n\r\n", Reading::refused},
      {"folded line after a header", "HTTP/1.1 200 OK\r\nX-Note: a\r\n b\r\nContent-Length: 0\r\n\r\n",
       Reading::empty_answer},
      {"NUL in a header", "HTTP/1.1 200 OK\r\nX-Note: a\0b\r\nContent-Length: 0\r\n\r\n"s,
       Reading::refused},
      {"bare CR inside a header line", "HTTP/1.1 200 OK\r\nX-Note: a\rb\r\nContent-Length: 0\r\n\r\n",
       Reading::empty_answer},
      {"header line without a colon", "HTTP/1.1 200 OK\r\nno colon here\r\nContent-Length: 0\r\n\r\n",
       Reading::refused},
      {"status line alone, then the close", "HTTP/1.1 200 OK\r\n", Reading::cut_in_head},
      {"404 status line alone, then the close", "HTTP/1.1 404 Not Found\r\n", Reading::cut_in_head},
      {"head cut inside its lines", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", Reading::refused},
      {"status line without a status", "HTTP/1.1\r\n\r\n", Reading::refused},
      {"nothing, then the close", "", Reading::refused},
  };
}

}  // namespace valmorin::test
