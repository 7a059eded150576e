#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/Errors.h"
#include "engine/Guard.h"
#include "engine/Log.h"
#include "engine/Require.h"

namespace {

struct Logged {
  engine::LogType type;
  std::string text, stack;
  bool operator==(const Logged&) const = default;
  friend void PrintTo(const Logged& l, std::ostream* os) {
    *os << static_cast<int>(l.type) << " \"" << l.text << "\" at \"" << l.stack << "\"";
  }
};

// What one guarded call logs: its lines with their stacks.
std::vector<Logged> LogOf(const std::function<void()>& call) {
  std::vector<Logged> lines;
  int id = engine::Log::AddThreadedHandler([&](const std::string& text, const std::string& stack, engine::LogType type) {
    lines.push_back({type, text, stack});
  });
  call();
  engine::Log::RemoveThreadedHandler(id);
  return lines;
}

TEST(Guarded, LetsNothingOutAndLogsWhatEscaped) {
  struct Case {
    const char* name;
    std::function<void()> body;
    std::optional<std::string> result;
    std::vector<Logged> log;
  };
  const Case cases[] = {
      {"returns", [] {}, std::nullopt, {}},
      {"standard", [] { throw std::runtime_error("broke"); }, "broke",
       {{engine::LogType::Exception, "std::runtime_error: broke", "Place::Step"}}},
      {"engine type", [] { throw engine::MissingReferenceError("x is not assigned"); }, "x is not assigned",
       {{engine::LogType::Exception, "engine::MissingReferenceError: x is not assigned", "Place::Step"}}},
      {"not an exception", [] { throw 42; }, "unknown exception",
       {{engine::LogType::Error, "unknown exception in Place::Step", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::string> result;
    auto log = LogOf([&] { result = engine::Guarded("Place::Step", c.body); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(log, c.log);
  }
}

TEST(Require, GivesTheObjectOrNamesTheMissingReference) {
  auto value = std::make_shared<int>(7);
  EXPECT_EQ(&engine::Require(value, "Panel: value"), value.get());
  std::shared_ptr<int> none;
  try {
    engine::Require(none, "Panel: loadSlider");
    ADD_FAILURE() << "no error";
  } catch (const engine::MissingReferenceError& e) {
    EXPECT_STREQ(e.what(), "Panel: loadSlider is not assigned");
  }
}

}  // namespace
