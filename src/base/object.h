// The root of every class of the player: a virtual destructor and nothing else.
#pragma once

namespace nuvrel {

class Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;
};

}  // namespace nuvrel
