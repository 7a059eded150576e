#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace engine {

// MD5 (RFC 1321) over bytes and over files read as a stream; text is lower-case hex.
class Digest {
 public:
  using Md5Value = std::array<std::uint8_t, 16>;

  static Md5Value Md5(std::span<const std::uint8_t> data);
  // Reads the file in fixed-size chunks, never whole. Throws engine::FileError naming the path
  // when it can't be opened or read, or is not a regular file.
  static Md5Value Md5File(const std::filesystem::path& path);

  static std::string Md5Hex(std::span<const std::uint8_t> data) { return ToHex(Md5(data)); }
  static std::string Md5FileHex(const std::filesystem::path& path) { return ToHex(Md5File(path)); }

  // Two lower-case hex digits per byte, no separators.
  static std::string ToHex(std::span<const std::uint8_t> bytes);

  // MD5 of bytes that arrive in pieces. Update and Finish throw std::runtime_error when OpenSSL
  // fails; Finish ends the stream (a further call throws std::logic_error).
  class Md5Stream {
   public:
    Md5Stream();
    ~Md5Stream();
    Md5Stream(const Md5Stream&) = delete;
    Md5Stream& operator=(const Md5Stream&) = delete;
    void Update(std::span<const std::uint8_t> bytes);
    Md5Value Finish();

   private:
    struct Context;
    std::unique_ptr<Context> context_;
  };
};

}  // namespace engine
