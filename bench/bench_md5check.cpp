// bench_md5check ROOT LIST_JSON
// Checks the files under ROOT against an MD5 list (AssetMD5Info JSON) with a CheckFilePool, pumped
// like the player pumps it: 60 frames a second until the pool finishes. Prints the failures.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <thread>

#include "content_update/AssetMD5Info.h"
#include "content_update/CheckFilePool.h"
#include "content_update/FileDownloadSystem.h"
#include "engine/Time.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ROOT LIST_JSON\n", argv[0]);
    return 2;
  }
  std::string root = argv[1];
  if (root.empty() || root.back() != '/') root += '/';  // the pool joins root and name as plain text

  std::ifstream in(argv[2], std::ios::binary | std::ios::ate);
  std::string text(in ? static_cast<std::size_t>(in.tellg()) : 0, '\0');
  if (!in.seekg(0) || !in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 2;
  }
  std::shared_ptr<hirdParty::DownloadSystem::MD5FileList> list;
  try {
    list = hirdParty::DownloadSystem::AssetMD5Info::FromJson(text).fileInfo;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[2], e.what());
    return 2;
  }
  if (!list) list = std::make_shared<hirdParty::DownloadSystem::MD5FileList>();

  auto pool = std::make_shared<ThirdParty::DownloadSystem::CheckFilePool>();
  pool->Start(root, list);

  using clock = std::chrono::steady_clock;
  const auto frame = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / 60));
  auto next = clock::now();
  while (!pool->isFinish) {
    next += frame;
    std::this_thread::sleep_until(next);
    engine::Time::BeginFrame(std::chrono::duration<float>(frame).count());
    ThirdParty::DownloadSystem::FileDownloadSystem::Instance()->Update();
  }
  std::printf("failures=%zu\n", pool->shiBaiFile.size());
  return pool->shiBaiFile.empty() ? 0 : 1;
}
