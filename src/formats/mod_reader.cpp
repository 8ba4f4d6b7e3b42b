// The MOD reader: every image that is not an Extended Module.
#include "formats/xm_reader.h"

namespace nuvrel {

// Not read yet: no MOD image is accepted.
bool LoadMOD(Module& module, ModuleImage& image) {
  (void)module;
  (void)image;
  return false;
}

}  // namespace nuvrel
