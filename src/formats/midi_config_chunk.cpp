// The "MIDI" extension chunk: the module's MIDI macro configuration. Only the
// builds with MIDI macros read it (build::kMidiConfigChunk); until the
// configuration exists in the module, the body is skipped.
#include "formats/xm_reader.h"

namespace nuvrel {

bool ReadMIDIConfigChunk(Module& module, ModuleImage& image, uint32_t length) {
  (void)module;
  (void)image;
  (void)length;
  return true;
}

}  // namespace nuvrel
