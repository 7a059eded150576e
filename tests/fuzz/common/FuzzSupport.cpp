/*
 * Supplies the fuzz targets with scratch folders, input conversions and bounded waiting, and
 * routes both broken checks and failed setup to Fail, which aborts the process.
 */
#include "common/FuzzSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace fuzz {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "gamestart-fuzz-XXXXXX").string();
  // mkdtemp fills in the X characters in place, so pattern holds the real folder name afterwards.
  if (!mkdtemp(pattern.data())) Fail("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void Fail(std::string_view what) {
  std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
  // abort() runs no destructors, so a TempFolder alive at this point stays on disk.
  std::abort();
}

bool WaitFor(const std::function<bool()>& done, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The condition is tested before the clock, so one that already holds succeeds even with zero
  // seconds.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::shared_ptr<const std::vector<std::uint8_t>> Bytes(const std::uint8_t* data, std::size_t size) {
  return std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
}

std::string Text(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

void WriteFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Flushing here exposes a failed open or write, which the destructor would hide.
  if (!out.flush()) Fail("cannot write " + path.string());
}

}  // namespace fuzz
