#include <cstdio>

int main() {
  std::puts("gamestart");
  return 0;
}
