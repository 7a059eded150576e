/*
 * Carries one request from its address to a final result, feeding the body to a receiver. Prepare
 * claims and opens the receiver and sets up the curl handle; then curl calls OnWrite for each
 * chunk on the I/O thread, and Complete turns the final code into a result. Abort may cut in from
 * the main thread. Write, Complete and Abort take the same mutex, so whichever of Complete and
 * Abort gets it first decides the outcome and the other returns without effect.
 */
#include "engine/net/Transfer.h"

#include <algorithm>
#include <curl/curl.h>
#include <sys/stat.h>

#include "engine/net/Url.h"

namespace engine::net {

namespace {

// Bigger reads than libcurl's 16 KiB default mean fewer writes for large bodies.
constexpr long kBufferSize = 256 * 1024;

// A plain absolute path reads a local file: make it a file:// address.
std::string ToAddress(const std::string& url) {
  if (url.empty() || url[0] != '/') return url;
  return PathToUrl(url);
}

}  // namespace

Transfer::Transfer(std::string url, std::shared_ptr<Receiver> receiver, long timeoutSeconds, std::uint64_t bodyLimit,
                   bool hashBody)
    : url_(std::move(url)),
      receiver_(std::move(receiver)),
      timeout_(timeoutSeconds),
      limit_(bodyLimit),
      md5_(hashBody ? std::make_unique<Digest::Md5Stream>() : nullptr) {}

Transfer::~Transfer() {
  if (easy_) curl_easy_cleanup(easy_);
}

bool Transfer::Prepare() {
  static_assert(sizeof(curlError_) >= CURL_ERROR_SIZE);
  std::lock_guard lock(mutex_);
  // curl takes the address as a C string and would stop at the NUL, fetching a shorter address
  // than the one given.
  if (url_.find('\0') != std::string::npos) {
    End(WebRequestResult::ConnectionError, "malformed URL: it contains a NUL byte");
    return false;
  }
  if (!receiver_) {
    End(WebRequestResult::DataProcessingError, "the request has no receiver");
    return false;
  }
  // The exchange lets just one transfer win the receiver, and the claim is never given back. The
  // loser ends without calling Finish, which would disturb the request that owns the receiver.
  if (receiver_->claimed_.exchange(true)) {
    End(WebRequestResult::DataProcessingError, "the receiver already serves another request");
    return false;
  }
  const std::string address = ToAddress(url_);
  // libcurl reads a folder as an empty body and calls that a success.
  if (const auto local = LocalPathOf(address); local && !local->empty()) {
    struct stat st {};
    if (::stat(local->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      End(WebRequestResult::ConnectionError, "is a directory: " + *local);
      return false;
    }
  }
  std::string openError = receiver_->Open();
  if (!openError.empty()) {
    End(WebRequestResult::DataProcessingError, std::move(openError));
    return false;
  }
  CURL* easy = curl_easy_init();
  if (!easy) {
    // Open has already succeeded, so the receiver must be told to drop what it prepared.
    receiver_->Finish(false);
    End(WebRequestResult::ConnectionError, "cannot create a transfer");
    return false;
  }
  easy_ = easy;
  // curl copies the string, so the local address may go out of scope.
  curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnWrite);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, curlError_);
  // Keeps curl from using signals for time-outs, which does not work well in a program with
  // several threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 32L);
  // A redirect never leads to a local file or another scheme.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kBufferSize);
  if (timeout_ > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT, timeout_);
  // libcurl refuses a declared size over the limit before any body arrives; Write counts the rest.
  if (limit_ > 0) curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit_));
  return true;
}

std::size_t Transfer::OnWrite(char* bytes, std::size_t size, std::size_t count, void* self) {
  return static_cast<Transfer*>(self)->Write(bytes, size * count);
}

// Takes one chunk and returns its size; the error value makes curl end the transfer. The order is
// limit, receiver, hash, count, so received_ covers only bytes that were both stored and hashed.
// The reason for a refusal is left in writeError_ for Complete.
std::size_t Transfer::Write(const char* bytes, std::size_t size) {
  std::lock_guard lock(mutex_);
  if (aborted()) return CURL_WRITEFUNC_ERROR;
  // Done on the first chunk only, when the response headers have been read and the length, if
  // declared, is known.
  if (!sized_) {
    sized_ = true;
    curl_off_t length = -1;
    if (curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0) {
      if (limit_ > 0 && static_cast<std::uint64_t>(length) > limit_) {
        writeError_ = OverLimit();
        return CURL_WRITEFUNC_ERROR;
      }
      expected_.store(length, std::memory_order_relaxed);
      receiver_->Expect(static_cast<std::uint64_t>(length));
    }
  }
  // A server may send more than it declared, or declare nothing: the count decides.
  if (limit_ > 0 && size > limit_ - received()) {
    // With a limit of 100 and 90 received, a chunk of 10 fits and one of 11 ends here. The
    // subtraction can't wrap, because every counted chunk has passed this test.
    writeError_ = OverLimit();
    return CURL_WRITEFUNC_ERROR;
  }
  if (!receiver_->Write(bytes, size, writeError_)) return CURL_WRITEFUNC_ERROR;
  if (md5_) {
    try {
      md5_->Update({reinterpret_cast<const std::uint8_t*>(bytes), size});
    } catch (const std::exception& e) {
      writeError_ = e.what();
      return CURL_WRITEFUNC_ERROR;
    }
  }
  received_.fetch_add(size, std::memory_order_relaxed);
  return size;
}

void Transfer::Complete(int code) {
  std::lock_guard lock(mutex_);
  if (aborted() || done()) return;
  long status = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  responseCode_ = status;
  WebRequestResult result = WebRequestResult::Success;
  std::string error;
  if (code == CURLE_OK) {
    if (status >= 400) {
      result = WebRequestResult::ProtocolError;
      error = "HTTP error " + std::to_string(status);
    }
  } else if (!writeError_.empty()) {
    // Checked before curl's own code, which for a refused chunk says only that writing failed.
    result = WebRequestResult::DataProcessingError;
    error = writeError_;
  } else if (code == CURLE_FILESIZE_EXCEEDED) {
    result = WebRequestResult::DataProcessingError;
    error = OverLimit();
  } else {
    // Refused, timed out, cut short (Content-Length not reached), unreadable file, ...
    result = WebRequestResult::ConnectionError;
    error = curlError_[0] ? curlError_ : curl_easy_strerror(static_cast<CURLcode>(code));
  }
  if (result == WebRequestResult::Success && md5_) {
    try {
      bodyMD5_ = Digest::ToHex(md5_->Finish());
    } catch (const std::exception& e) {
      result = WebRequestResult::DataProcessingError;
      error = e.what();
    }
  }
  // The receiver is finished before End publishes done_, so whoever sees the request done finds
  // the body already final.
  std::string finishError = receiver_->Finish(result == WebRequestResult::Success);
  if (!finishError.empty()) {
    result = WebRequestResult::DataProcessingError;
    error = std::move(finishError);
    // The hash was stored before the receiver failed, and a failed request must not show one.
    bodyMD5_.clear();
  }
  End(result, std::move(error));
}

// Waits for a chunk being written, then finishes the receiver under the same lock. Later chunks
// are refused by the aborted() test in Write, and a late Complete changes nothing.
void Transfer::Abort() {
  std::lock_guard lock(mutex_);
  if (done() || aborted()) return;
  aborted_.store(true, std::memory_order_release);
  if (receiver_) receiver_->Finish(false);
  End(WebRequestResult::ConnectionError, "Request aborted");
}

std::string Transfer::OverLimit() const {
  return "body exceeds limit of " + std::to_string(limit_) + " bytes: " + url_;
}

void Transfer::End(WebRequestResult result, std::string error) {
  result_ = result;
  error_ = std::move(error);
  // Stored last, so done() never reads true before the result and error are in place.
  done_.store(true, std::memory_order_release);
}

WebRequestResult Transfer::result() const {
  std::lock_guard lock(mutex_);
  return result_;
}

std::string Transfer::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

std::string Transfer::bodyMD5() const {
  std::lock_guard lock(mutex_);
  return bodyMD5_;
}

long Transfer::responseCode() const {
  std::lock_guard lock(mutex_);
  return responseCode_;
}

// Reads only atomics, so polling it doesn't wait for a chunk being written. With 50 of 200 bytes
// received it gives 0.25; expected_ stays -1 until a length is known, which gives 0.
float Transfer::progress() const {
  if (done()) return 1.0f;
  std::int64_t expected = expected_.load(std::memory_order_relaxed);
  if (expected <= 0) return 0.0f;
  return std::min(1.0f, static_cast<float>(static_cast<double>(received()) / static_cast<double>(expected)));
}

}  // namespace engine::net
