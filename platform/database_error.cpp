/*
 * Puts the component's name before the message and throws the result; a null or unnamed component
 * leaves the message as it is.
 */
#include "platform/database_error.h"

#include "platform/component.h"

namespace vl {

std::string DatabaseErrorText(std::string_view message, const TComponent* component) {
  std::string text;
  if (component != nullptr && !component->Name().empty()) {
    text = component->Name();
    text += ": ";
  }
  text += message;
  return text;
}

void DatabaseError(std::string_view message, const TComponent* component) {
  throw EDatabaseError(DatabaseErrorText(message, component));
}

}  // namespace vl
