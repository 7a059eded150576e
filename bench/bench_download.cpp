// Downloads every address of a list into a folder through the download
// service, pumping it at a fixed frame rate like the game's frame loop would.
//   bench_download [--fps N] URL_LIST OUT_DIR     (N = 0: pump unpaced)
// Prints how many succeeded, the frames and seconds taken and the peak RSS.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "content_update/FileDownloadSystem.h"
#include "engine/Time.h"

namespace {

using namespace ThirdParty::DownloadSystem;
using Clock = std::chrono::steady_clock;

long PeakRssKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

std::string FileName(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int Usage() {
  std::cerr << "usage: bench_download [--fps N] URL_LIST OUT_DIR\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  double fps = 60;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--fps") == 0 && i + 1 < argc)
      fps = std::stod(argv[++i]);
    else
      args.push_back(argv[i]);
  }
  if (args.size() != 2 || fps < 0) return Usage();

  std::ifstream list(args[0]);
  if (!list) {
    std::cerr << "bench_download: cannot read " << args[0] << "\n";
    return 1;
  }
  std::vector<std::string> urls;
  for (std::string line; std::getline(list, line);)
    if (!line.empty()) urls.push_back(line);

  auto start = Clock::now();
  auto& service = FileDownloadSystem::Instance();
  std::vector<std::shared_ptr<DownloadHander>> handles;
  handles.reserve(urls.size());
  for (auto& url : urls) {
    DownloadFileData data;
    data.remoteUrl = url;
    data.localPath = args[1] + "/" + FileName(url);
    handles.push_back(service->DownloadFile(data));
  }

  const auto frame = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(fps > 0 ? 1.0 / fps : 0));
  auto last = Clock::now(), next = last;
  long frames = 0;
  std::size_t finished = 0;
  while (finished < handles.size()) {
    if (fps > 0) {
      next += frame;
      std::this_thread::sleep_until(next);
    }
    auto now = Clock::now();
    engine::Time::BeginFrame(std::chrono::duration<float>(now - last).count());
    last = now;
    service->Update();
    ++frames;
    while (finished < handles.size() && handles[finished]->isFinish()) ++finished;
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  std::size_t ok = 0;
  for (auto& h : handles) ok += h->HttpDownloadBasic->Result() == engine::net::WebRequestResult::Success;
  std::printf("succeeded=%zu failed=%zu frames=%ld seconds=%.3f peak_rss_kib=%ld\n", ok, handles.size() - ok, frames,
              seconds, PeakRssKiB());
  return ok == handles.size() ? 0 : 1;
}
