// Writes the project's own demo song (an Extended Module) to a path.
//
// Usage: make_demo_song <out.xm>
#include <cstdio>

#include "demo_song.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <out.xm>\n", argv[0]);
    return 2;
  }
  if (!xmbuild::WriteFile(argv[1], xmbuild::Build(demo::DemoSong()))) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
