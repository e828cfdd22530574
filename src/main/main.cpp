#include <cstdio>

int main() {
  std::puts("Valmorin Launcher 0.2.4");
  return 0;
}
