// parser: the session's only view of its player.
#ifndef TAVROSK_UTILS_PARSER_PARSER_H_
#define TAVROSK_UTILS_PARSER_PARSER_H_

#include <string>
#include <string_view>

namespace parser {

// The player as the session that drives it sees it. The session thread
// alone calls these, one after another.
class Interface {
 public:
  virtual ~Interface() = default;
  // Takes the player out of the world; called once, when the session ends.
  virtual void Destroy() = 0;
  // True once the player has given QUIT.
  virtual bool IsQuitting() const = 0;
  // The player's name ("Player 1"), fixed for its life.
  virtual const std::string& Name() const = 0;
  // Runs one typed line as a command, to the end, on the calling thread.
  virtual void Parse(std::string_view input) = 0;
};

}  // namespace parser

#endif  // TAVROSK_UTILS_PARSER_PARSER_H_
