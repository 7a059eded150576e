/*
 * Downloads from local servers and local files and checks the result, the error text and above all
 * what is left on disk. Fetch sends a request and polls until it is done; tests that set a limit,
 * ask for a digest or dispose midway build the request themselves. Without a receiver of its own a
 * request keeps the body in memory, while a FileReceiver writes to a temporary file beside the
 * target. Most checks therefore end by listing the output folder, which must hold the finished
 * file or nothing. NginxServer gives regular responses and FaultServer the broken, endless or
 * stalled ones.
 */
#include "engine/net/WebRequest.h"

#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/Digest.h"
#include "engine/Errors.h"
#include "engine/net/FileReceiver.h"
#include "engine/net/Url.h"
#include "support/FaultServer.h"
#include "support/NginxServer.h"
#include "support/Polling.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using engine::net::FileReceiver;
using engine::net::WebRequest;
using engine::net::WebRequestResult;
using testing_support::WaitUntil;

// Turns the asynchronous request into a blocking call. An empty path keeps the body in memory. If
// the poll runs out, the failure is recorded with the address and the request is returned all the
// same, so the caller's own checks still run.
std::shared_ptr<WebRequest> Fetch(const std::string& url, const fs::path& file = {}, int timeout = 0) {
  auto request = WebRequest::Get(url);
  if (!file.empty()) request->SetReceiver(std::make_shared<FileReceiver>(file));
  request->timeout = timeout;
  auto operation = request->Send();
  EXPECT_TRUE(WaitUntil([&] { return operation->isDone(); })) << url;
  return request;
}

// Sorted because directory iteration has no fixed order. Looks at one level only, so subfolders
// appear as names.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The fixed seed gives the same bytes on every run, so a failing comparison can be repeated.
std::string RandomBytes(std::size_t n) {
  std::mt19937 rng(42);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// Source and target folders are kept apart, so anything listed in out was put there by a request
// or by the test itself.
class WebRequestTest : public ::testing::Test {
 protected:
  testing_support::TempDir served;
  testing_support::TempDir out;
};

TEST_F(WebRequestTest, FetchesIntoMemoryFromNginx) {
  testing_support::WriteFile(served / "hello.txt", "hello world");
  testing_support::NginxServer nginx(served.path());
  auto request = Fetch(nginx.url() + "/hello.txt");
  EXPECT_EQ(request->result(), WebRequestResult::Success);
  EXPECT_EQ(request->responseCode(), 200);
  EXPECT_EQ(request->error(), "");
  EXPECT_EQ(request->receiver()->text(), "hello world");
  auto data = request->receiver()->data();
  // Must stop the test when null, since the next line dereferences it.
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(data->begin(), data->end()), "hello world");
  EXPECT_EQ(request->downloadedBytes(), 11u);
  EXPECT_EQ(request->downloadProgress(), 1.0f);
}

TEST_F(WebRequestTest, AnUntrustedCertificateIsRefused) {
  testing_support::WriteFile(served / "hello.txt", "hello world");
  testing_support::NginxServer nginx(served.path(), /*tls=*/true);
  // Uses a file target so that the empty folder below also proves that no part of the body was
  // kept.
  auto request = Fetch(nginx.httpsUrl() + "/hello.txt", out / "hello.txt");
  EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
  EXPECT_NE(request->error().find("certificate"), std::string::npos) << request->error();
  EXPECT_TRUE(Names(out.path()).empty());
}

TEST_F(WebRequestTest, LargeBodyGoesIntoItsFileWithNothingLeftBeside) {
  std::string body = RandomBytes(24 << 20);
  testing_support::WriteFile(served / "big.bin", body);
  testing_support::NginxServer nginx(served.path());
  auto target = out / "sub/dir/big.bin";  // missing folders are made
  auto request = Fetch(nginx.url() + "/big.bin", target);
  ASSERT_EQ(request->result(), WebRequestResult::Success) << request->error();
  EXPECT_EQ(request->downloadedBytes(), body.size());
  // Compared with == inside EXPECT_TRUE because EXPECT_EQ would print both 24 MB bodies on a
  // mismatch.
  EXPECT_TRUE(testing_support::ReadFile(target) == body);
  EXPECT_EQ(Names(target.parent_path()), std::vector<std::string>{"big.bin"});
  EXPECT_TRUE(request->receiver()->isFile());
  // A body that went to a file is not held in memory: data() answers with null, whereas text()
  // throws.
  EXPECT_EQ(request->receiver()->data(), nullptr);
  EXPECT_THROW(request->receiver()->text(), engine::NotSupportedError);
}

TEST_F(WebRequestTest, LocalFilesByAddressAndByPlainPath) {
  // Characters that mean something in a URL must not change which file is read.
  auto file = served / "dir with space/a%20b#c?d 文件.txt";
  testing_support::WriteFile(file, "local body");
  // A decoy. If the plain path were read as an address, "a%20b#c?d" would be cut at the # and
  // decoded to "a b", and this file would be fetched instead.
  testing_support::WriteFile(served / "dir with space/a b", "wrong file");
  for (const std::string& url :
       {file.string(), engine::net::PathToUrl(file), "file://" + (served / "plain.txt").string()}) {
    // The third address names plain.txt, which has to exist before the fetch. The encoded address
    // of the first file enters this branch too, with no effect on its own result.
    if (url.rfind("file://", 0) == 0) testing_support::WriteFile(served / "plain.txt", "local body");
    auto request = Fetch(url);
    EXPECT_EQ(request->result(), WebRequestResult::Success) << url << ": " << request->error();
    EXPECT_EQ(request->receiver()->text(), "local body") << url;
  }
  // The same path again with a file target: a local file is copied through the receiver like a
  // download.
  auto copy = Fetch(file.string(), out / "copy.txt");
  EXPECT_EQ(copy->result(), WebRequestResult::Success);
  EXPECT_EQ(testing_support::ReadFile(out / "copy.txt"), "local body");
}

// Every byte that means something in an address is encoded, and the address reads back as the
// path it came from.
TEST(PathToUrl, EncodesWhatAnAddressWouldMisread) {
  struct Case {
    std::string path, url;
  };
  // Slashes stay as separators, including a trailing one, and a % already in the path becomes %25,
  // so it cannot be decoded by mistake. Non-ASCII names are encoded per UTF-8 byte: two characters
  // give six escapes.
  for (const auto& c : {Case{"/a b/c#d/e%f?g", "file:///a%20b/c%23d/e%25f%3Fg"},
                        Case{"/pkg #1/Dll/", "file:///pkg%20%231/Dll/"},
                        Case{"/a+b;c=d&e:f@g", "file:///a%2Bb%3Bc%3Dd%26e%3Af%40g"},
                        Case{"/文件", "file:///%E6%96%87%E4%BB%B6"},
                        Case{"/plain-name_1.0~x", "file:///plain-name_1.0~x"}}) {
    EXPECT_EQ(engine::net::PathToUrl(c.path), c.url);
    EXPECT_EQ(engine::net::LocalPathOf(c.url), c.path) << c.url;
  }
  // A relative path is taken against the working folder.
  EXPECT_EQ(engine::net::PathToUrl("a b/c"), engine::net::PathToUrl(fs::current_path() / "a b/c"));
  // The host localhost is accepted and dropped from the path.
  EXPECT_EQ(engine::net::LocalPathOf("file://localhost/a%20b"), "/a b");
  // Only file addresses with a path count: other schemes, a bare path and an address with nothing
  // after the slashes all give no value.
  for (const char* other : {"http://127.0.0.1/a", "jar:file:///app.apk!/assets", "/plain/path", "file://"})
    EXPECT_EQ(engine::net::LocalPathOf(other), std::nullopt) << other;
}

// One row of the failure table. The name also becomes the suffix of the generated test's name, so
// it must be unique and made of letters, digits or underscores.
struct FailureCase {
  const char* name;
  std::string path;  // on the fault server; "refused", "missing-local" and "nginx-404" are special
  WebRequestResult result;
  int timeout;
};
// GoogleTest finds this by argument-dependent lookup. Without it a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class WebRequestFailureTest : public WebRequestTest, public ::testing::WithParamInterface<FailureCase> {};

// Every failure is reported as such, in memory and into a file; a file
// target is left without a file and without a temporary file.
TEST_P(WebRequestFailureTest, FailsAndLeavesNoFile) {
  const FailureCase& c = GetParam();
  testing_support::FaultServer faults;
  // Declared out here so that the server, started for one case only, stays up through both
  // fetches.
  std::unique_ptr<testing_support::NginxServer> nginx;
  std::string url;
  if (c.path == "refused") {
    url = faults.refusedUrl();
  } else if (c.path == "missing-local") {
    // Nothing writes this file, so the path lies in an existing folder but leads nowhere.
    url = (served / "missing.bin").string();
  } else if (c.path == "nginx-404") {
    nginx = std::make_unique<testing_support::NginxServer>(served.path());
    url = nginx->url() + "/missing.bin";
  } else {
    url = faults.url() + c.path;
  }
  auto inMemory = Fetch(url, {}, c.timeout);
  EXPECT_EQ(inMemory->result(), c.result) << inMemory->error();
  EXPECT_FALSE(inMemory->error().empty());

  auto target = out / "target.bin";
  // The same address is fetched a second time, so the failure has to come out alike for both kinds
  // of receiver.
  auto intoFile = Fetch(url, target, c.timeout);
  EXPECT_EQ(intoFile->result(), c.result) << intoFile->error();
  EXPECT_TRUE(Names(out.path()).empty());
}

// A complete answer with an error status is a ProtocolError. A transfer that is refused, cut off
// or timed out, or a local file that is missing, is a ConnectionError. Only the last two rows set
// a time-out, because nothing else would end them in time.
INSTANTIATE_TEST_SUITE_P(
    Cases, WebRequestFailureTest,
    ::testing::Values(FailureCase{"NotFound", "nginx-404", WebRequestResult::ProtocolError, 0},
                      FailureCase{"ServerError", "/status/500", WebRequestResult::ProtocolError, 0},
                      FailureCase{"ClosedMidBody", "/truncate/100000", WebRequestResult::ConnectionError, 0},
                      FailureCase{"ClosedMidChunkedBody", "/truncate-chunked/100000", WebRequestResult::ConnectionError, 0},
                      FailureCase{"Refused", "refused", WebRequestResult::ConnectionError, 0},
                      FailureCase{"MissingLocalFile", "missing-local", WebRequestResult::ConnectionError, 0},
                      FailureCase{"StalledBody", "/stall/100000", WebRequestResult::ConnectionError, 1},
                      // bytes keep coming, but the time-out is for the whole request
                      FailureCase{"SlowBody", "/slow/40960/100", WebRequestResult::ConnectionError, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A body over the request's limit stops the transfer as soon as it shows, whether the server
// declared it, sent it without a length, never ends it, or sends more than it declared; nothing is
// left at a file target.
TEST_F(WebRequestTest, ABodyOverItsLimitStopsTheTransfer) {
  constexpr std::uint64_t kLimit = 65536;
  testing_support::FaultServer faults;
  // One byte over the limit, the smallest size that must be refused.
  testing_support::WriteFile(served / "local.bin", RandomBytes(kLimit + 1));
  struct Case {
    std::string url;
    bool declared;  // the size is known before the body: nothing of it is taken
  };
  // The first three can be caught only by counting what arrives. The last two show their size of
  // 65537 bytes beforehand.
  for (const Case& c : {Case{faults.url() + "/endless", false}, Case{faults.url() + "/endless-unsized", false},
                        Case{faults.url() + "/liar/100", false}, Case{faults.url() + "/bytes/65537", true},
                        Case{(served / "local.bin").string(), true}}) {
    for (bool intoFile : {false, true}) {
      auto request = WebRequest::Get(c.url);
      if (intoFile) request->SetReceiver(std::make_shared<FileReceiver>(out / "limited.bin"));
      request->bodyLimit = kLimit;
      auto operation = request->Send();
      ASSERT_TRUE(WaitUntil([&] { return operation->isDone(); })) << c.url;
      EXPECT_EQ(request->result(), WebRequestResult::DataProcessingError) << c.url;
      EXPECT_EQ(request->error(), "body exceeds limit of 65536 bytes: " + c.url);
      // Bytes up to the limit may already have been taken when the transfer stops, but never more.
      EXPECT_LE(request->downloadedBytes(), kLimit) << c.url;
      if (c.declared) {
        // With the size known in advance, the request is refused before its first byte.
        EXPECT_EQ(request->downloadedBytes(), 0u) << c.url;
      }
      EXPECT_TRUE(Names(out.path()).empty()) << c.url;
    }
  }
  // The limit itself is allowed.
  auto request = WebRequest::Get(faults.url() + "/bytes/65536");
  // The limit is inclusive: 65536 bytes pass where 65537 failed above.
  request->bodyLimit = kLimit;
  request->SetReceiver(std::make_shared<FileReceiver>(out / "exact.bin"));
  auto operation = request->Send();
  ASSERT_TRUE(WaitUntil([&] { return operation->isDone(); }));
  EXPECT_EQ(request->result(), WebRequestResult::Success) << request->error();
  EXPECT_EQ(testing_support::ReadFile(out / "exact.bin"), testing_support::FaultServer::Pattern(kLimit));
}

// The digest taken while the body streams is the body's, in memory and in a file; a request that
// failed, or did not ask for it, has none.
TEST_F(WebRequestTest, TheBodyIsHashedWhileItArrives) {
  const std::string body = RandomBytes(3 << 20);  // many writes
  testing_support::WriteFile(served / "body.bin", body);
  testing_support::NginxServer nginx(served.path());
  // Computed in one go from the source bytes, independently of the request, so it can vouch for
  // the digest built up piece by piece.
  const std::string md5 = engine::Digest::Md5Hex({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
  struct Case {
    std::string url;
    bool hash;
    std::string expected;
  };
  // The third case leaves hashing off. The fourth asks for it but gets a 404, whose error body
  // must not be hashed in place of the file.
  for (const Case& c : {Case{nginx.url() + "/body.bin", true, md5}, Case{(served / "body.bin").string(), true, md5},
                        Case{nginx.url() + "/body.bin", false, ""}, Case{nginx.url() + "/missing.bin", true, ""}}) {
    for (bool intoFile : {false, true}) {
      auto request = WebRequest::Get(c.url);
      if (intoFile) request->SetReceiver(std::make_shared<FileReceiver>(out / "body.bin"));
      request->hashBody = c.hash;
      auto operation = request->Send();
      ASSERT_TRUE(WaitUntil([&] { return operation->isDone(); })) << c.url;
      EXPECT_EQ(request->bodyMD5(), c.expected) << c.url << " into a file: " << intoFile;
    }
  }
  // The missing-file case ran last against this same target, so this also shows that its failure
  // left the earlier download in place.
  EXPECT_TRUE(testing_support::ReadFile(out / "body.bin") == body);
}

// A folder is not a file, whether named by path or by address: the request fails and no file is
// made at the target.
TEST_F(WebRequestTest, AFolderIsNotAFile) {
  // The space and the # make the path differ from its address form, so each spelling below takes
  // its own route to the same folder.
  const fs::path folder = served / "a folder #1";
  fs::create_directories(folder);
  for (const std::string& url : {folder.string(), engine::net::PathToUrl(folder),
                                 "file://localhost" + engine::net::PercentEncodePath(folder.string()) + "/"}) {
    for (bool intoFile : {false, true}) {
      // The default-constructed path is empty, which Fetch takes as a request for memory.
      auto request = Fetch(url, intoFile ? out / "folder.bin" : fs::path());
      EXPECT_EQ(request->result(), WebRequestResult::ConnectionError) << url;
      // A test for the start of the text: the message names the decoded folder path whichever
      // spelling was used, and anything after it is left open.
      EXPECT_EQ(request->error().rfind("is a directory: " + folder.string(), 0), 0u) << request->error();
      EXPECT_TRUE(Names(out.path()).empty()) << url;
    }
  }
}

TEST_F(WebRequestTest, ErrorBodyIsKeptInMemory) {
  testing_support::FaultServer faults;
  auto request = Fetch(faults.url() + "/status/503");
  EXPECT_EQ(request->result(), WebRequestResult::ProtocolError);
  EXPECT_EQ(request->responseCode(), 503);
  EXPECT_EQ(request->error(), "HTTP error 503");
  // The server's explanation stays readable after a failure when the body is in memory. A file
  // target gets no such body, as the failure cases above check.
  EXPECT_EQ(request->receiver()->text(), "status 503");
}

TEST_F(WebRequestTest, AFileAlreadyAtTheTargetIsReplacedOnlyOnSuccess) {
  testing_support::FaultServer faults;
  auto target = out / "kept.bin";
  testing_support::WriteFile(target, "old content");
  // The broken transfer must leave the old file untouched, so the new body may take its place only
  // once complete.
  EXPECT_EQ(Fetch(faults.url() + "/truncate/5000", target)->result(), WebRequestResult::ConnectionError);
  EXPECT_EQ(testing_support::ReadFile(target), "old content");
  EXPECT_EQ(Fetch(faults.url() + "/bytes/5000", target)->result(), WebRequestResult::Success);
  EXPECT_EQ(testing_support::ReadFile(target), testing_support::FaultServer::Pattern(5000));
  EXPECT_EQ(Names(out.path()), std::vector<std::string>{"kept.bin"});
}

// A process killed mid-download left its temporary file; the next process's request for that
// target removes it, and leaves alone what belongs to other targets or to a running process.
TEST_F(WebRequestTest, TemporaryFilesOfEndedProcessesAreRemoved) {
  pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  // Reaping the child matters: until then it stays in the process table as a zombie, and its id
  // would still look like that of an existing process.
  waitpid(ended, nullptr, 0);
  // The parent of the test process serves as the live writer: it is running, and it is not the
  // process making the request.
  const std::string dead = std::to_string(ended), live = std::to_string(getppid());
  testing_support::WriteFile(served / "t.bin", "new");
  // Names have the form target.process-number.part. The ended process's files go for t.bin and for
  // other.bin alike. The one with the live id stays, and so does the one ending in -x, which has
  // no number there and so does not fit the pattern.
  for (const auto& name : {"t.bin." + dead + "-0.part", "t.bin." + live + "-3.part", "other.bin." + dead + "-0.part",
                           "t.bin." + dead + "-x.part"})
    testing_support::WriteFile(out / name, "left over");
  EXPECT_EQ(Fetch((served / "t.bin").string(), out / "t.bin")->result(), WebRequestResult::Success);
  // Any download's leftover in the folder goes, once its writer has ended; a live writer's stays.
  std::vector<std::string> expected{"t.bin", "t.bin." + dead + "-x.part", "t.bin." + live + "-3.part"};
  // Whether the dead or the live id sorts first depends on the process numbers, so the list is
  // sorted the same way Names sorts.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(out.path()), expected);
}

TEST_F(WebRequestTest, DisposeAbortsARunningRequestAtOnce) {
  testing_support::FaultServer faults;
  auto target = out / "stalled.bin";
  auto request = WebRequest::Get(faults.url() + "/stall/4096");
  request->SetReceiver(std::make_shared<FileReceiver>(target));
  auto operation = request->Send();
  // The server stops after a quarter of the body, so waiting for exactly 1024 of 4096 bytes
  // catches the request in mid-transfer, with progress 0.25.
  ASSERT_TRUE(WaitUntil([&] { return request->downloadedBytes() == 1024; }));
  EXPECT_FLOAT_EQ(operation->progress(), 0.25f);
  EXPECT_FALSE(operation->isDone());
  EXPECT_EQ(Names(out.path()).size(), 1u);  // the temporary file

  // Dispose has to finish the clean-up before it returns: the checks below do not poll. The second
  // call further down must have no effect.
  request->Dispose();
  EXPECT_TRUE(Names(out.path()).empty());
  EXPECT_TRUE(operation->isDone());
  EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
  request->Dispose();

  // Disposed right after sending, most likely before the I/O thread started it
  // (a stalling address, so it can never have finished first).
  auto early = WebRequest::Get(faults.url() + "/stall/4096");
  early->SetReceiver(std::make_shared<FileReceiver>(out / "early.bin"));
  early->Send();
  early->Dispose();
  EXPECT_TRUE(Names(out.path()).empty());
  // A disposed request cannot be sent again.
  EXPECT_THROW(early->Send(), std::logic_error);
}

TEST_F(WebRequestTest, RefusedAtOnceEndsFailedWithoutWaiting) {
  // A regular file, used below as if it were a folder, so the target's parent folder cannot be
  // created.
  testing_support::WriteFile(out / "plain-file", "x");
  struct Case {
    std::string url;
    fs::path target;
    WebRequestResult result;
  };
  // The explicit length of 21 carries the NUL into the address. Built from a plain C string it
  // would end after 20 characters and look like an ordinary address.
  for (const Case& c : {Case{"http://127.0.0.1:1/x", out / "plain-file/under-a-file.bin", WebRequestResult::DataProcessingError},
                        Case{std::string("http://127.0.0.1:1/a\0b", 21), {}, WebRequestResult::ConnectionError}}) {
    auto request = WebRequest::Get(c.url);
    if (!c.target.empty()) request->SetReceiver(std::make_shared<FileReceiver>(c.target));
    auto operation = request->Send();
    // Checked without polling: the request must already be over when Send returns.
    EXPECT_TRUE(operation->isDone());
    EXPECT_EQ(request->result(), c.result);
    EXPECT_FALSE(request->error().empty());
  }
  // One receiver serves one request.
  auto receiver = std::make_shared<FileReceiver>(out / "shared.bin");
  auto first = WebRequest::Get("http://127.0.0.1:1/x");
  first->SetReceiver(receiver);
  first->Send();
  auto second = WebRequest::Get("http://127.0.0.1:1/y");
  second->SetReceiver(receiver);
  // The receiver already belongs to the first request, so this Send fails on the spot, whatever
  // became of the first one.
  second->Send();
  EXPECT_TRUE(second->isDone());
  EXPECT_EQ(second->result(), WebRequestResult::DataProcessingError);
  // The receiver is fixed once a request has been sent.
  EXPECT_THROW(first->SetReceiver(nullptr), std::logic_error);
}

TEST_F(WebRequestTest, AWriteFailureMidBodyIsADataProcessingError) {
  testing_support::FaultServer faults;
  // The file size limit makes write() fail with EFBIG instead of killing the process.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Only the soft limit is lowered. The hard limit stays, so the old value can be restored without
  // privileges.
  small.rlim_cur = 64 * 1024;
  setrlimit(RLIMIT_FSIZE, &small);
  // The body is far larger than the 65536 bytes allowed, so the failure comes after part of it has
  // been written.
  auto request = Fetch(faults.url() + "/bytes/1000000", out / "too-big.bin");
  // The limit holds for the whole process, so it is lifted before anything else writes a file.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(request->result(), WebRequestResult::DataProcessingError);
  // The message has to name the file that could not be written.
  EXPECT_NE(request->error().find("too-big.bin"), std::string::npos) << request->error();
  EXPECT_TRUE(Names(out.path()).empty());
}

}  // namespace
