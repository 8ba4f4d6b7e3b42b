// The root of every class of the player: a virtual destructor and nothing else.
#pragma once

namespace nuvrel {

class TNuvrelObject {
 public:
  TNuvrelObject() = default;
  TNuvrelObject(const TNuvrelObject&) = delete;
  TNuvrelObject& operator=(const TNuvrelObject&) = delete;
  virtual ~TNuvrelObject() = default;
};

}  // namespace nuvrel
