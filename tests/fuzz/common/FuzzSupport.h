#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// A fresh folder under the system temp folder, removed with its contents at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A broken promise of the code under test: printed, then abort(), which the fuzzer records.
[[noreturn]] void Fail(std::string_view what);
inline void Check(bool ok, std::string_view what) {
  if (!ok) Fail(what);
}

// Polls real worker threads with a bounded deadline.
bool WaitFor(const std::function<bool()>& done, double seconds);

std::shared_ptr<const std::vector<std::uint8_t>> Bytes(const std::uint8_t* data, std::size_t size);
std::string Text(const std::uint8_t* data, std::size_t size);
void WriteFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
