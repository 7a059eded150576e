#pragma once
#include <filesystem>
#include <memory>

#include "engine/net/Receiver.h"

namespace engine::files {
class AtomicFile;
}

namespace engine::net {

// Writes the body into a temporary file beside `path` ("<path>.<pid>-<n>.part", an
// engine::files::AtomicFile) and moves it into place only when the request succeeded; a failed
// or aborted request leaves neither the temporary file nor anything new at `path` (a file
// already there stays). Temporaries left by processes that no longer run are removed.
class FileReceiver : public Receiver {
 public:
  explicit FileReceiver(std::filesystem::path path);
  ~FileReceiver() override;
  FileReceiver(const FileReceiver&) = delete;
  FileReceiver& operator=(const FileReceiver&) = delete;

  const std::filesystem::path& path() const { return path_; }
  bool isFile() const override { return true; }
  std::shared_ptr<const std::vector<std::uint8_t>> data() const override { return nullptr; }
  std::string text() const override;

 protected:
  std::string Open() override;
  bool Write(const char* bytes, std::size_t size, std::string& error) override;
  std::string Finish(bool success) override;

 private:
  void Drop();

  std::filesystem::path path_;
  std::unique_ptr<files::AtomicFile> file_;
};

}  // namespace engine::net
