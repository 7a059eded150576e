// The zip reader over arbitrary bytes, once from memory and once from a file: both forms
// must agree on the entries and their bytes, and every failure must be a FormatError.
#include <cstring>
#include <optional>

#include "common/FuzzSupport.h"
#include "engine/Errors.h"
#include "engine/zip/Archive.h"
#include "engine/zip/FileStream.h"

namespace {

// Reading stops here: a small input may claim gigabytes once inflated.
constexpr std::size_t kReadLimit = 8 << 20;

struct Read {
  std::vector<std::string> names;
  std::vector<std::optional<std::string>> bodies;  // none where the entry failed
};

std::optional<Read> ReadAll(const std::function<std::shared_ptr<engine::zip::Archive>()>& open) {
  std::shared_ptr<engine::zip::Archive> archive;
  try {
    archive = open();
  } catch (const engine::FormatError&) {
    return std::nullopt;
  }
  Read out;
  std::size_t budget = kReadLimit;
  char buffer[1500];  // odd size on purpose: reads straddle the reader's own buffers
  for (auto& entry : archive->entries()) {
    out.names.push_back(entry.name);
    std::string body;
    // A second stream stays open meanwhile, as the unpack workers hold several at once.
    std::unique_ptr<engine::zip::Archive::EntryStream> other;
    try {
      other = archive->OpenEntry(archive->entries().front());
    } catch (const engine::FormatError&) {
    }
    try {
      auto stream = archive->OpenEntry(entry);
      while (budget > 0) {
        std::size_t n = stream->Read(buffer, std::min(sizeof buffer, budget));
        if (n == 0) break;
        fuzz::Check(n <= sizeof buffer, "read more than asked for");
        body.append(buffer, n);
        budget -= n;
        if (other) {
          char one;
          try {
            other->Read(&one, 1);
          } catch (const engine::FormatError&) {
            other.reset();
          }
        }
      }
      out.bodies.emplace_back(std::move(body));
    } catch (const engine::FormatError&) {
      out.bodies.emplace_back(std::nullopt);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto fromMemory = ReadAll([&] { return engine::zip::Archive::Open(fuzz::Bytes(data, size)); });

  fuzz::TempFolder dir;
  fuzz::WriteFile(dir / "a.zip", data, size);
  auto fromFile = ReadAll([&] { return engine::zip::Archive::Open(engine::zip::FileStream::Open((dir / "a.zip").string(), false)); });

  fuzz::Check(fromMemory.has_value() == fromFile.has_value(), "one form opens what the other refuses");
  if (fromMemory) {
    fuzz::Check(fromMemory->names == fromFile->names, "the forms list different entries");
    fuzz::Check(fromMemory->bodies == fromFile->bodies, "the forms read different bytes");
  }
  return 0;
}
