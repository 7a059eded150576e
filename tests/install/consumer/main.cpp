/*
 * Small program that uses the engine library from outside and reports success through its text and
 * exit code.
 */
#include <cstdio>

#include "engine/Platform.h"
#include "engine/Time.h"

int main() {
  engine::Time::BeginFrame(0.5f);
  engine::SystemLanguage lang{};
  bool ok = engine::ParseSystemLanguage("English", lang) && lang == engine::SystemLanguage::English &&
            engine::Time::time() == 0.5f;
  std::puts(ok ? "consumer ok" : "consumer FAILED");
  return ok ? 0 : 1;
}
