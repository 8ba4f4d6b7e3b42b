// The MOD reader: every image that is not an Extended Module.
#include "formats/xm_reader.h"
#include "song/module.h"

namespace nuvrel {

// Not read yet: no MOD image is accepted.
bool LoadMOD(Module& module, ModuleImage& image) {
  (void)image;
  module.Clear();
  return false;
}

}  // namespace nuvrel
