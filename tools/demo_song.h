// The project's own demo song (see demo_song.cpp), for the demo tool and the
// tests that play it.
#pragma once

#include "xm_builder.h"

namespace demo {

xmbuild::Module DemoSong();

}  // namespace demo
