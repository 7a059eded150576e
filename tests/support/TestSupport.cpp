/*
 * Gives tests a scratch folder, a recorder of log lines, and whole-file read and write helpers. A
 * LogCapture hooks itself into the engine's log on construction, and its handler fills one list
 * under a mutex that the query methods also take, so a test may ask while other threads still log.
 * Failures to create, read or write throw, while folder clean-up ignores errors.
 */
#include "support/TestSupport.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace testing_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "gamestart-test-XXXXXX").string();
  // mkdtemp replaces the X's inside `pattern` itself, so the string holds the real folder name
  // only after this call.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests make folders read-only on purpose; give write back before removing.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // The walk enters a folder only on the increment after visiting it, so the rights added here
    // come in time for that step.
    if (it->is_directory(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

LogCapture::LogCapture() {
  id_ = engine::Log::AddThreadedHandler([this](const std::string& text, const std::string&, engine::LogType type) {
    std::lock_guard lock(mutex_);
    lines_.push_back({type, text});
  });
}

LogCapture::~LogCapture() { engine::Log::RemoveThreadedHandler(id_); }

std::vector<LogCapture::Line> LogCapture::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> LogCapture::texts() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (auto& l : lines_) out.push_back(l.text);
  return out;
}

int LogCapture::Count(const std::string& needle) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  // Adds one for a line that holds `needle`, however often it occurs there.
  for (auto& l : lines_) n += l.text.find(needle) != std::string::npos;
  return n;
}

int LogCapture::CountType(engine::LogType type) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (auto& l : lines_) n += l.type == type;
  return n;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  // An empty file sets the fail state of `s`, not of `in`, and still comes back as an empty
  // string.
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace testing_support
