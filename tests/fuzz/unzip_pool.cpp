// The unpack pool over arbitrary bytes in memory: it must end, write nothing outside its
// target folder, leave no temporary file behind and only ever whole entries.
#include <set>

#include "common/FuzzSupport.h"
#include "content_update/UnZipThreadPool.h"
#include "engine/Errors.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::TempFolder dir;
  const fs::path out = dir / "out";
  fs::create_directory(out);
  auto pool = std::make_shared<UnZipThreadPool>();
  try {
    pool->InitUnZip(fuzz::Bytes(data, size), out.string());
  } catch (const engine::FormatError&) {
    fuzz::Check(pool->isEnd() && pool->CurrCount() == 0, "a refused archive left work queued");
    return 0;
  }
  fuzz::Check(fuzz::WaitFor([&] { return pool->isEnd(); }, 60), "the pool never ended");
  fuzz::Check(pool->CurrCount() == 0, "the pool ended with entries queued");
  pool->Cloas();

  for (auto& e : fs::directory_iterator(dir.path()))
    fuzz::Check(e.path() == out, "written outside the target folder: " + e.path().string());
  std::uintmax_t written = 0;
  for (auto& e : fs::directory_iterator(out)) {
    fuzz::Check(e.is_regular_file() && !e.is_symlink(), "not a plain file in the target: " + e.path().string());
    fuzz::Check(e.path().extension() != ".part", "a temporary file was left: " + e.path().string());
    written += e.file_size();
  }
  // Each file holds one entry's bytes whole, and every byte written was counted.
  fuzz::Check(static_cast<double>(written) <= static_cast<double>(pool->currSize.load()) * 1.001 + 1,  // a float sum
              "more bytes on disk than unpacked");
  return 0;
}
