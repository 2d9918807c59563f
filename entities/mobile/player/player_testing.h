// Test support for the player package: a sender that records what it is
// sent, and one small world shared by every test of a test binary.
//
// The world: the start location "Town Square" (East to the inn), "The Inn"
// (West to the square, North to the loft) and "The Loft" (South to the inn).
// It is the only start location of the binary, so every new player arrives
// in the square. Tests take their players out of the world again before they
// end, and put back or take away any item they placed.
#ifndef TAVROSK_ENTITIES_MOBILE_PLAYER_PLAYER_TESTING_H_
#define TAVROSK_ENTITIES_MOBILE_PLAYER_PLAYER_TESTING_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "entities/location/location.h"
#include "entities/mobile/mobile_testing.h"
#include "entities/mobile/player/player.h"
#include "entities/thing/item/item.h"
#include "platform/fmt.h"
#include "utils/recordjar/recordjar.h"
#include "utils/sender/sender.h"
#include "utils/text/text.h"

namespace player::testing {

// One Send as it arrived.
struct Message {
  std::string format;
  platform::fmt::Args any;
  // What the session would format: the format with its arguments, or the
  // format alone when there are none (no colours, no wrapping).
  std::string text;
  uint64_t sequence;  // the order of arrival across every Recorder
};

// Records every Send with its format and arguments, and the prompt. Safe
// from any thread, as a session is.
class Recorder : public sender::Interface {
 public:
  std::string Prompt(std::string newPrompt) override {
    std::lock_guard<std::mutex> guard(mu_);
    std::swap(prompt_, newPrompt);
    return newPrompt;
  }

  void Send(std::string_view format,
            const platform::fmt::Args& any = {}) override {
    Message m{
        std::string(format), any,
        any.empty() ? std::string(format) : platform::fmt::Sprintf(format, any),
        sequence().fetch_add(1)};
    std::lock_guard<std::mutex> guard(mu_);
    messages_.push_back(std::move(m));
  }

  std::vector<Message> Messages() const {
    std::lock_guard<std::mutex> guard(mu_);
    return messages_;
  }
  // The texts of the messages, in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const Message& m : Messages()) out.push_back(m.text);
    return out;
  }
  std::string CurrentPrompt() const {
    std::lock_guard<std::mutex> guard(mu_);
    return prompt_;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(mu_);
    messages_.clear();
  }

 private:
  static std::atomic<uint64_t>& sequence() {
    static std::atomic<uint64_t> next{0};
    return next;
  }

  mutable std::mutex mu_;
  std::vector<Message> messages_;  // guarded by mu_
  std::string prompt_ = ">";       // guarded by mu_
};

// One connection: its recorded output and its player, which leaves the
// world when the session ends unless the test made it leave already.
struct Session {
  Session() : p(New(out)) {}
  ~Session() { Leave(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  void Leave() {
    if (p != nullptr && !left) p->Destroy();
    left = true;
  }
  std::string name() const { return p->Name(); }

  Recorder out;
  std::shared_ptr<Player> p;
  bool left = false;
};

// A broadcast as a location or the list of players hands it over.
inline std::string Heard(const std::string& line) {
  return text::Colorize("\n" + line);
}

struct World {
  std::shared_ptr<location::Start> square;
  std::shared_ptr<location::Basic> inn;
  std::shared_ptr<location::Basic> loft;
};

// The shared world, built on first use.
inline const World& TheWorld() {
  static const World world = [] {
    const recordjar::Record squareRecord{{"ref", "SQUARE"},
                                         {"name", "Town Square"},
                                         {"aliases", "SQUARE"},
                                         {":data:", "A small square."},
                                         {"exits", "E:INN"}};
    const recordjar::Record innRecord{{"ref", "INN"},
                                      {"name", "The Inn"},
                                      {"aliases", "INN"},
                                      {":data:", "A warm, smoky room."},
                                      {"exits", "W:SQUARE N:LOFT"}};
    const recordjar::Record loftRecord{{"ref", "LOFT"},
                                       {"name", "The Loft"},
                                       {"aliases", "LOFT"},
                                       {":data:", "Dusty beams."},
                                       {"exits", "S:INN"}};
    World w{std::make_shared<location::Start>(),
            std::make_shared<location::Basic>(),
            std::make_shared<location::Basic>()};
    w.square->Unmarshal(squareRecord);
    w.inn->Unmarshal(innRecord);
    w.loft->Unmarshal(loftRecord);
    const thing::Refs refs{
        {"SQUARE", w.square}, {"INN", w.inn}, {"LOFT", w.loft}};
    w.square->Init(squareRecord, refs);
    w.inn->Init(innRecord, refs);
    w.loft->Init(loftRecord, refs);
    return w;
  }();
  return world;
}

// A new item that lies nowhere yet.
inline std::shared_ptr<item::Item> MakeItem(const std::string& name,
                                            const std::string& aliases,
                                            const std::string& description) {
  auto i = std::make_shared<item::Item>();
  i->Unmarshal(recordjar::Record{{"name", name},
                                 {"aliases", aliases},
                                 {":data:", description},
                                 {"weight", "16"}});
  return i;
}

// Puts `t` into `l` or takes it out, under the location's lock.
using mobile::testing::Place;
using mobile::testing::Unplace;

// The number in a player's name "Player N".
inline int64_t Number(const Player& p) {
  return std::stoll(p.Name().substr(std::string("Player ").size()));
}

}  // namespace player::testing

#endif  // TAVROSK_ENTITIES_MOBILE_PLAYER_PLAYER_TESTING_H_
