#include "client/client.h"

#include <cstring>
#include <utility>

#include "entities/mobile/player/player.h"
#include "platform/log.h"
#include "platform/unicode.h"
#include "utils/text/text.h"

namespace client {

namespace {

using platform::net::Clock;

constexpr std::string_view kWhite = "\x1b[37m";
constexpr std::string_view kNormalPrompt = "\x1b[35m\n>";
constexpr std::string_view kBanner = "\n\n[GREEN]Tavrosk[WHITE]\n\n";
constexpr std::string_view kIdleText =
    "[RED]Idle connection terminated by server.[WHITE]\n";
constexpr std::string_view kNoStartText =
    "[RED]This world has no place to put you yet. Goodbye.[WHITE]\n";
constexpr int kWrapWidth = 80;

// White space that ends a typed line and is cut off it.
bool IsTrailingSpace(char32_t c) {
  switch (c) {
    case 0x09: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x180E:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// `line` without trailing white space. A byte that is not part of a valid
// UTF-8 sequence is not white space and stops the trimming.
std::string_view TrimTrailingSpace(std::string_view line) {
  while (!line.empty()) {
    const platform::unicode::Decoded last =
        platform::unicode::DecodeLastRune(line);
    if (last.size == 1 && last.rune == platform::unicode::kReplacementChar) {
      break;
    }
    if (!IsTrailingSpace(last.rune)) break;
    line.remove_suffix(last.size);
  }
  return line;
}

// Every LF becomes CR LF.
std::string ToNetworkLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 8);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

Client::Client(std::unique_ptr<platform::net::Conn> conn)
    : conn_(std::move(conn)) {}

std::string Client::Prompt(std::string newPrompt) {
  std::lock_guard<std::mutex> guard(prompt_mu_);
  std::swap(prompt_, newPrompt);
  return newPrompt;
}

void Client::Send(std::string_view format, const platform::fmt::Args& any) {
  if (isBailing()) return;
  std::string data;
  {
    std::lock_guard<std::mutex> guard(prompt_mu_);
    data.reserve(kWhite.size() + format.size() + prompt_.size());
    data.append(kWhite).append(format).append(prompt_);
  }
  if (!any.empty()) data = platform::fmt::Sprintf(data, any);
  data = ToNetworkLineEnds(text::Fold(text::Colorize(data), kWrapWidth));
  conn_->SetWriteDeadline(Clock::now() + kWriteTimeout);
  auto [written, err] = conn_->Write(data);
  if (err) bailing(std::move(err));
}

bool Client::isBailing() {
  std::lock_guard<std::mutex> guard(bail_mu_);
  return static_cast<bool>(bail_);
}

void Client::bailing(platform::Error err) {
  std::lock_guard<std::mutex> guard(bail_mu_);
  if (!bail_) bail_ = std::move(err);
}

platform::Error Client::bailed() {
  std::lock_guard<std::mutex> guard(bail_mu_);
  return bail_;
}

void Spawn(std::unique_ptr<platform::net::Conn> conn) {
  Client session(std::move(conn));
  session.run();
}

void Client::run() {
  conn_->SetKeepAlive(true);
  conn_->SetLinger(0);
  conn_->SetNoDelay(false);

  Prompt("\n");
  Send(kBanner);
  Prompt(std::string(kNormalPrompt));

  std::shared_ptr<player::Player> player = player::New(*this);
  if (player == nullptr) {
    // Nobody can be placed in a world without a start location. Let the
    // farewell reach the peer before the connection goes.
    LOGF("Refusing connection from %s: the world has no start location",
         conn_->RemoteAddr());
    Prompt("");
    Send(kNoStartText);
    conn_->SetLinger(-1);
    if (platform::Error err = conn_->Close()) {
      LOGF("Error closing socket for %s, %s", conn_->RemoteAddr(), err);
    }
    return;
  }
  parser_ = player;
  name_ = parser_->Name();
  LOGF("Client created: %s", name_);

  receiver();

  parser_->Destroy();
  parser_.reset();
  if (platform::Error err = bailed()) {
    LOGF("Comms error for: %s, %s", name_, err);
  }
  if (platform::Error err = conn_->Close()) {
    LOGF("Error closing socket for %s, %s", name_, err);
  }
  LOGF("Spawn ending for %s", name_);
}

void Client::receiver() {
  char buffer[kInputBufferSize];
  size_t cursor = 0;  // pending bytes at the front of buffer; none is an LF
  while (true) {
    if (isBailing() || parser_->IsQuitting()) break;
    conn_->SetReadDeadline(Clock::now() + kIdleTimeout);
    auto [n, err] = conn_->Read(buffer + cursor, kInputBufferSize - cursor);
    if (n > 0) {
      if (cursor + n >= kInputBufferSize) {
        cursor = 0;  // the buffer is full: everything pending is thrown away
        continue;
      }
      cursor += n;
      runLines(buffer, cursor);
    }
    if (!err) continue;
    if (err.IsTimeout()) break;
    bailing(std::move(err));
    break;
  }
  if (!isBailing() && !parser_->IsQuitting()) idleFarewell();
  LOGF("receiver ending for %s", name_);
}

// Runs every complete line among the pending bytes, in order, and moves what
// follows the last LF to the front of the buffer.
void Client::runLines(char* buffer, size_t& cursor) {
  while (true) {
    void* found = std::memchr(buffer, '\n', cursor);
    if (found == nullptr) return;
    const auto length = static_cast<size_t>(static_cast<char*>(found) - buffer);
    const std::string_view line =
        TrimTrailingSpace(std::string_view(buffer, length));
    if (line.empty()) {
      Send("");
    } else {
      parser_->Parse(line);
    }
    cursor -= length + 1;
    std::memmove(buffer, buffer + length + 1, cursor);
  }
}

void Client::idleFarewell() {
  Prompt("\n");
  Send(" ");
  parser_->Parse("QUIT");
  Send(kIdleText);
  LOGF("Closing idle connection for: %s", name_);
}

}  // namespace client
