// bench_unzip ARCHIVE OUT_DIR: unpacks ARCHIVE with the pool's file form, polled until it has
// ended, and reports the time, the peak resident memory and the failed entries.
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <sys/resource.h>
#include <thread>

#include "content_update/UnZipThreadPool.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_unzip ARCHIVE OUT_DIR\n");
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  auto pool = std::make_shared<UnZipThreadPool>();
  try {
    pool->InitUnZip(argv[1], argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_unzip: %s\n", e.what());
    return 1;
  }
  while (!pool->isEnd()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  pool->Cloas();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("entries=%.0f bytes=%.0f failed=%d seconds=%.3f peak_rss_kib=%ld\n", pool->maxSize,
              pool->currSize.load(), pool->failCount.load(), seconds, usage.ru_maxrss);
  return pool->failCount.load() == 0 ? 0 : 1;
}
