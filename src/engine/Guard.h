#pragma once
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/Log.h"

namespace engine {

// Runs `fn` and lets no exception out of it: one that escapes is written to
// the log at error level (its type and message, `where` as its place).
// Returns the caught error's message, or none when `fn` returned normally.
template <class F>
std::optional<std::string> Guarded(std::string_view where, F&& fn) {
  try {
    std::forward<F>(fn)();
    return std::nullopt;
  } catch (const std::exception& e) {
    Log::Exception(e, where);
    return std::string(e.what());
  } catch (...) {
    Log::Error("unknown exception in " + std::string(where));
    return std::string("unknown exception");
  }
}

}  // namespace engine
