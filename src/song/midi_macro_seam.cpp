// MIDI macro effects. Nothing here interprets them: the Android build never
// calls this, and the Windows build's interpreter takes this file's place.
#include "song/channel.h"

namespace nuvrel {

void Channel::ProcessMIDIMacro(int32_t, int32_t) {}

}  // namespace nuvrel
