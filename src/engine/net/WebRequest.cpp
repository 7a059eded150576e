/*
 * The main thread's side of a request: it holds the settings until Send copies them into a
 * Transfer, which from then on answers the status calls. Before Send there is no transfer, and
 * those calls return neutral values such as InProgress, 0 or an empty string. Dispose, also run by
 * the destructor, aborts the transfer and takes it off the loop.
 */
#include "engine/net/WebRequest.h"

#include <stdexcept>

#include "engine/net/IoLoop.h"
#include "engine/net/MemoryReceiver.h"
#include "engine/net/Transfer.h"

namespace engine::net {

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) { return std::make_shared<WebRequest>(std::move(url)); }

WebRequest::WebRequest(std::string url) : url_(std::move(url)), receiver_(std::make_shared<MemoryReceiver>()) {}

WebRequest::~WebRequest() { Dispose(); }

void WebRequest::SetReceiver(std::shared_ptr<Receiver> receiver) {
  if (transfer_) throw std::logic_error("the receiver of a sent request can't be replaced");
  receiver_ = std::move(receiver);
}

std::shared_ptr<WebRequestOperation> WebRequest::Send() {
  if (transfer_ || disposed_) throw std::logic_error("a request is sent once, and not after it was disposed");
  // The operation shares ownership, so a request can't be destroyed while its operation is held.
  // The request must itself be owned by a shared_ptr, or shared_from_this throws.
  auto operation = std::make_shared<WebRequestOperation>(shared_from_this());
  transfer_ = std::make_shared<Transfer>(url_, receiver_, timeout > 0 ? timeout : 0, bodyLimit, hashBody);
  // A refused transfer has already ended and never reaches the loop; loop_ then stays null.
  if (transfer_->Prepare()) {
    loop_ = IoLoop::Shared();
    loop_->Add(transfer_);
  }
  return operation;
}

bool WebRequest::isDone() const { return transfer_ && transfer_->done(); }

WebRequest::Result WebRequest::result() const { return transfer_ ? transfer_->result() : Result::InProgress; }

std::string WebRequest::error() const { return transfer_ ? transfer_->error() : std::string(); }

long WebRequest::responseCode() const { return transfer_ ? transfer_->responseCode() : 0; }

std::uint64_t WebRequest::downloadedBytes() const { return transfer_ ? transfer_->received() : 0; }

std::string WebRequest::bodyMD5() const { return transfer_ ? transfer_->bodyMD5() : std::string(); }

float WebRequest::downloadProgress() const { return transfer_ ? transfer_->progress() : 0.0f; }

void WebRequest::Dispose() {
  if (disposed_) return;
  disposed_ = true;
  if (!transfer_) return;
  // One that has ended has already left the I/O thread.
  bool running = !transfer_->done();
  // Abort marks the transfer done, so running had to be read before it.
  transfer_->Abort();
  if (running && loop_) loop_->Remove(transfer_);
}

bool WebRequestOperation::isDone() const { return request_->isDone(); }

float WebRequestOperation::progress() const { return request_->downloadProgress(); }

}  // namespace engine::net
