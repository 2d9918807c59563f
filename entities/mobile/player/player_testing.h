// Test support for the player package: one connection with its recorded
// output (sender_testing.h's Recorder), and one small world shared by every
// test of a test binary.
//
// The world: the start location "Town Square" (East to the inn), "The Inn"
// (West to the square, North to the loft) and "The Loft" (South to the inn).
// It is the only start location of the binary, so every new player arrives
// in the square. Tests take their players out of the world again before they
// end, and put back or take away any item they placed.
#ifndef TAVROSK_ENTITIES_MOBILE_PLAYER_PLAYER_TESTING_H_
#define TAVROSK_ENTITIES_MOBILE_PLAYER_PLAYER_TESTING_H_

#include <cstdint>
#include <memory>
#include <string>

#include "entities/location/location.h"
#include "entities/mobile/mobile_testing.h"
#include "entities/mobile/player/player.h"
#include "entities/thing/item/item.h"
#include "utils/recordjar/recordjar.h"
#include "utils/sender/sender_testing.h"
#include "utils/text/text.h"

namespace player::testing {

// One connection: its recorded output and its player, which leaves the
// world when the session ends unless the test made it leave already.
struct Session {
  Session() : p(New(out)) {}
  ~Session() { Leave(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  // Takes the player out of the world, once, as a session's end does.
  void Leave() {
    if (p != nullptr && !left) p->Destroy();
    left = true;
  }
  // The player's name.
  std::string name() const { return p->Name(); }

  sender::testing::Recorder out;
  std::shared_ptr<Player> p;
  bool left = false;
};

// Forgets what the sessions have been sent so far.
template <class... Sessions>
void Clear(Sessions&... sessions) {
  (sessions.out.Clear(), ...);
}

// A broadcast as a location or the list of players hands it over.
inline std::string Heard(const std::string& line) {
  return text::Colorize("\n" + line);
}

// The three locations of the shared world.
struct World {
  std::shared_ptr<location::Start> square;
  std::shared_ptr<location::Basic> inn;
  std::shared_ptr<location::Basic> loft;
};

// The shared world, built on first use and never destroyed.
inline const World& TheWorld() {
  static const auto* world = new World([] {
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
  }());
  return *world;
}

// A new item of a pound that lies nowhere yet.
inline std::shared_ptr<item::Item> MakeItem(const std::string& name,
                                            const std::string& aliases,
                                            const std::string& description) {
  return mobile::testing::NewItem(name, aliases, 16, description);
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
