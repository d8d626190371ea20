// Published properties: the properties an object's class declares to Qt's
// meta-object system (Q_PROPERTY), which stand for the properties a class
// publishes by name.
//
// Thread use: as the object.
#pragma once

#include <string>
#include <string_view>

class QObject;

namespace vl {

// The class of object (null: none) declares a property named name.
bool HasPublishedProperty(std::string_view name, const QObject* object);

// The value of object's string property name as UTF-8; empty when the class
// does not declare it or object is null.
std::string PublishedString(const QObject* object, std::string_view name);

}  // namespace vl
