// The extension chunks that may follow an Extended Module's data.
#include "formats/xm_reader.h"

namespace nuvrel {

// Not read yet: the module keeps no chunk content.
bool ReadExtensionChunks(Module& module, ModuleImage& image) {
  (void)module;
  (void)image;
  return true;
}

}  // namespace nuvrel
