// A session's life, in its order: spawn (options, greeting, the player),
// the read loop, each line, the output path, and the end.
#include "client/client.h"

#include <algorithm>
#include <utility>

#include "client/telnet_filter.h"
#include "entities/mobile/player/player.h"
#include "platform/log.h"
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
// Room for the telnet refusals of one read: three bytes for each of the
// requests it can complete, the first begun in the read before.
constexpr size_t kRefusalRoom = kInputBufferSize + 2;
// The CRs a message's text is built with room for, so that a short message
// takes its line ends without growing.
constexpr size_t kLineEndRoom = 8;

// Every LF becomes CR LF, in place from the back. A short message is built
// with room for a few CRs; a text with more is first moved into one of its
// new size.
void toNetworkLineEnds(std::string& text) {
  const auto lfs =
      static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  if (lfs == 0) return;
  size_t from = text.size();
  const size_t size = from + lfs;
  if (size > text.capacity()) {
    // Grown to the size exactly, which the string's own growth is not.
    std::string grown;
    grown.reserve(size);
    grown.append(text);
    text.swap(grown);
  }
  text.resize(size);
  char* bytes = text.data();
  for (size_t to = size; from > 0;) {
    const char c = bytes[--from];
    bytes[--to] = c;
    if (c == '\n') bytes[--to] = '\r';
  }
}

}  // namespace

Clock::duration WriteBudget::Left(platform::net::TimePoint now) {
  // One tick of the clock back for every 60 that passed; the ticks short of
  // the next 60 stay to be counted next time, so that frequent calls lose
  // nothing. What would pass the full budget is not kept.
  constexpr auto kClockPerBudget =
      std::chrono::minutes(1) / std::chrono::seconds(1);
  const Clock::duration back = (now - counted_) / kClockPerBudget;
  counted_ += back * kClockPerBudget;
  left_ = std::min<Clock::duration>(left_ + back, kWriteBudget);
  return left_;
}

void WriteBudget::Spend(Clock::duration waited) {
  left_ -= std::min(waited, left_);
}

void Spawn(std::unique_ptr<platform::net::Conn> conn) {
  Client session(std::move(conn));
  session.run();
}

Client::Client(std::unique_ptr<platform::net::Conn> conn, NowFunc now)
    : conn_(std::move(conn)), now_(std::move(now)), write_budget_(now_()) {}

void Client::run() {
  if (!start()) return;
  receiver();
  end();
}

bool Client::start() {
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
    if (platform::Error err = closeConnection()) {
      LOGF("Error closing socket for %s, %s", conn_->RemoteAddr(), err);
    }
    return false;
  }
  parser_ = player;
  name_ = parser_->Name();
  LOGF("Client created: %s", name_);
  return true;
}

void Client::receiver() {
  LineBuffer input;
  TelnetFilter telnet;
  std::string refusals;
  refusals.reserve(kRefusalRoom);
  const LineBuffer::LineFunc run = [this](std::string_view line) {
    runLine(line);
  };
  while (true) {
    if (isBailing() || parser_->IsQuitting()) break;
    conn_->SetReadDeadline(now_() + kIdleTimeout);
    auto [n, err] = conn_->Read(input.Space(), input.Room());
    if (n > 0) {
      // Telnet commands go before the buffer takes the bytes, and what the
      // peer asked for is refused before the read's lines run.
      n = telnet.Filter(input.Space(), n, refusals);
      if (!refusals.empty()) {
        write(refusals);
        refusals.clear();
      }
      // A read that fills the buffer loses what is pending and its error.
      if (!input.Received(n, run)) continue;
    }
    if (!err) continue;
    if (err.IsTimeout()) break;
    bailing(std::move(err));
    break;
  }
  if (!isBailing() && !parser_->IsQuitting()) idleFarewell();
  LOGF("receiver ending for %s", name_);
}

void Client::idleFarewell() {
  Prompt("\n");
  Send(" ");
  parser_->Parse("QUIT");
  Send(kIdleText);
  LOGF("Closing idle connection for: %s", name_);
}

// One typed line, without its LF and trailing white space: an empty one
// only shows the prompt again.
void Client::runLine(std::string_view line) {
  if (line.empty()) {
    Send("");
  } else {
    parser_->Parse(line);
  }
}

std::string Client::Prompt(std::string newPrompt) {
  platform::MutexLock guard(prompt_mu_);
  std::swap(prompt_, newPrompt);
  return newPrompt;
}

void Client::Send(std::string_view format, const platform::fmt::Args& any) {
  if (isBailing()) return;
  std::string data;
  {
    platform::MutexLock guard(prompt_mu_);
    data.reserve(kWhite.size() + format.size() + prompt_.size() + kLineEndRoom);
    data.append(kWhite).append(format).append(prompt_);
  }
  if (!any.empty()) data = platform::fmt::Sprintf(data, any);
  // In place: a broadcast arrives colorized and most messages are short,
  // so most messages are neither copied nor changed here.
  text::ColorizeInPlace(data);
  text::FoldInPlace(data, kWrapWidth);
  toNetworkLineEnds(data);
  write(data);
}

void Client::write(std::string_view bytes) {
  platform::MutexLock writing(write_mu_);
  // The message written before this one may have failed meanwhile.
  if (isBailing()) return;
  const platform::net::TimePoint now = now_();
  platform::net::WriteResult sent =
      conn_->Write(bytes, now + write_budget_.Left(now));
  write_budget_.Spend(sent.waited);
  if (sent.err) bailing(std::move(sent.err));
}

bool Client::isBailing() {
  platform::MutexLock guard(bail_mu_);
  return static_cast<bool>(bail_);
}

void Client::bailing(platform::Error err) {
  platform::MutexLock guard(bail_mu_);
  if (!bail_) bail_ = std::move(err);
}

platform::Error Client::bailed() {
  platform::MutexLock guard(bail_mu_);
  return bail_;
}

void Client::end() {
  parser_->Destroy();
  parser_.reset();
  if (platform::Error err = bailed()) {
    LOGF("Comms error for: %s, %s", name_, err);
  }
  if (platform::Error err = closeConnection()) {
    LOGF("Error closing socket for %s, %s", name_, err);
  }
  LOGF("Spawn ending for %s", name_);
}

platform::Error Client::closeConnection() {
  platform::MutexLock writing(write_mu_);
  return conn_->Close();
}

}  // namespace client
