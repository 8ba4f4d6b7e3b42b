// Loading a module file into the song model.
#include "song/module.h"

namespace nuvrel {

bool TNuvrelModule::LoadFromFile(std::string_view path) {
  (void)path;
  return false;
}

bool TNuvrelModule::LoadFromStream(TNuvrelStream& stream) {
  (void)stream;
  return false;
}

bool TNuvrelModule::LoadFromMemory(const uint8_t* data, int32_t size) {
  (void)data;
  (void)size;
  Clear();
  return false;
}

}  // namespace nuvrel
