#pragma once
#include <filesystem>

#include "engine/net/Receiver.h"

namespace engine::net {

// Writes the body into a temporary file beside `path` and moves it into place
// only when the request succeeded; a failed or aborted request leaves neither
// the temporary file nor anything new at `path` (a file already there stays).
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
  std::filesystem::path temp_;
  int fd_ = -1;
};

}  // namespace engine::net
