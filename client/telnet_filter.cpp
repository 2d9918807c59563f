// Telnet commands out of a session's input, one byte at a time from the
// first IAC on.
#include "client/telnet_filter.h"

#include <cstring>

namespace client {

namespace {

constexpr unsigned char kIac = 0xFF;
constexpr unsigned char kDont = 0xFE;
constexpr unsigned char kDo = 0xFD;
constexpr unsigned char kWont = 0xFC;
constexpr unsigned char kWill = 0xFB;
constexpr unsigned char kSb = 0xFA;
constexpr unsigned char kSe = 0xF0;  // the lowest command byte

void refuse(unsigned char verb, unsigned char option, std::string& refusals) {
  refusals.push_back(static_cast<char>(kIac));
  refusals.push_back(static_cast<char>(verb));
  refusals.push_back(static_cast<char>(option));
}

}  // namespace

size_t TelnetFilter::Filter(char* bytes, size_t size, std::string& refusals) {
  size_t read = 0;
  if (state_ == State::kData) {
    const void* iac = std::memchr(bytes, kIac, size);
    if (iac == nullptr) return size;
    read = static_cast<size_t>(static_cast<const char*>(iac) - bytes);
  }
  // From the first byte that needs a look on, kept bytes move to the front.
  size_t kept = read;
  for (; read < size; ++read) {
    if (take(static_cast<unsigned char>(bytes[read]), refusals)) {
      bytes[kept++] = bytes[read];
    }
  }
  return kept;
}

bool TelnetFilter::take(unsigned char c, std::string& refusals) {
  switch (state_) {
    case State::kData:
      if (c != kIac) return true;
      state_ = State::kCommand;
      return false;
    case State::kCommand:
      return command(c);
    case State::kOption:
      if (verb_ == kDo) refuse(kWont, c, refusals);
      if (verb_ == kWill) refuse(kDont, c, refusals);
      state_ = State::kData;
      return false;
    case State::kSub:
    case State::kSubIac:
      subnegotiation(c);
      return false;
  }
  return false;
}

// The byte after an IAC outside a subnegotiation.
bool TelnetFilter::command(unsigned char c) {
  state_ = State::kData;
  if (c < kSe) return true;  // no command: the IAC alone goes
  if (c == kSb) {
    state_ = State::kSub;
    sub_bytes_ = 0;
  } else if (c >= kWill && c <= kDont) {
    state_ = State::kOption;
    verb_ = c;
  }
  return false;
}

void TelnetFilter::subnegotiation(unsigned char c) {
  if (state_ == State::kSubIac && c == kSe) {
    state_ = State::kData;
    return;
  }
  state_ = state_ == State::kSub && c == kIac ? State::kSubIac : State::kSub;
  if (++sub_bytes_ < kMaxSubnegotiation) return;
  // Open too long: what follows is outside, an IAC just read included.
  state_ = state_ == State::kSubIac ? State::kCommand : State::kData;
}

}  // namespace client
