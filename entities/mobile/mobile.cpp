// Mobiles: the handler chain of a thing that carries things and stands in a
// location, and INVENTORY.
#include "entities/mobile/mobile.h"

#include <string>

namespace mobile {

bool Mobile::Process(command::Command& cmd) {
  bool handled = false;
  if (cmd.Verb == "INV" || cmd.Verb == "INVENTORY") handled = inv(cmd);
  // Somebody else's command is passed on to nothing.
  if (!IsAlso(cmd.Issuer)) return handled;
  if (!handled) handled = Inventory::Process(cmd);
  if (!handled && location_ != nullptr) {
    location_->Mu().AssertHeld();  // where the issuer stands: held
    handled = location_->Process(cmd);
  }
  return handled;
}

bool Mobile::inv(command::Command& cmd) {
  // INV followed by a word is not an inventory request.
  if (!cmd.Target.empty()) return false;
  const thing::List carried = List();
  if (carried.empty()) {
    cmd.Respond("You are not carrying anything.");
    return true;
  }
  std::string listing = "You are currently carrying:\n";
  for (const thing::Ptr& t : carried) {
    listing += '\t';
    listing += t->Name();
    listing += '\n';
  }
  cmd.Respond(listing);
  return true;
}

}  // namespace mobile
