#pragma once
#include <stdexcept>
#include <string>

namespace engine {

// Error types raised to callers; operational failures are logged instead.
struct NotSupportedError : std::logic_error {
  using std::logic_error::logic_error;
};
struct KeyNotFoundError : std::out_of_range {
  using std::out_of_range::out_of_range;
};
struct DuplicateKeyError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};
struct MissingReferenceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct FormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace engine
