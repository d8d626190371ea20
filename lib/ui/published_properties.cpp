/*
 * Looks up properties by name in an object's meta-object, where inherited ones count but dynamic
 * properties set at run time do not.
 */
#include "lib/ui/published_properties.h"

#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QVariant>

namespace vl {
namespace {

int PropertyIndex(const QObject* object, std::string_view name) {
  if (object == nullptr) return -1;
  // The meta-object needs a zero-terminated name, which a string_view does not guarantee.
  const std::string zero_ended(name);
  return object->metaObject()->indexOfProperty(zero_ended.c_str());
}

}  // namespace

bool HasPublishedProperty(std::string_view name, const QObject* object) {
  return PropertyIndex(object, name) >= 0;
}

std::string PublishedString(const QObject* object, std::string_view name) {
  const int index = PropertyIndex(object, name);
  if (index < 0) return {};
  // A value that QVariant cannot convert to a string also comes back empty.
  return object->metaObject()->property(index).read(object).toString().toStdString();
}

}  // namespace vl
