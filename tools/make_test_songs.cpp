// Writes the small songs the Java tests load into a directory:
//   one-pattern.xm          title "Caf\xE9 \xFF\x80x" (8-bit text), two channels, one
//                           order of a 64-row pattern whose only cell is F06
//                           (speed 6) on row 0 of channel 0
//   one-pattern-break15.xm  the same with D00 on row 15 of channel 1
//   no-engine.xm            the first one titled "No engine"
//   three-patterns.xm       three orders of three 64-row patterns, F06 on row 0
//                           of each
//   orders-past-patterns.xm one 16-row pattern (F06 on row 0) in an order list
//                           that also names patterns 1 and 2, which the file
//                           does not hold
//   tone.xm                 one order of a 64-row pattern whose row 0 starts a
//                           note of a looped tone that sounds to the end
//   jump-back.xm            three orders of three 16-row patterns (F06 on row 0
//                           of each); row 8 of the last one jumps back to
//                           order 1 (B01 on channel 1)
//
// Usage: make_test_songs <directory>
#include <cstdio>
#include <string>

#include "xm_builder.h"

namespace {

xmbuild::Module OnePattern(const std::string& title, int breakRow) {
  constexpr int kChannels = 2;
  xmbuild::Module song;
  song.Title = title;
  song.Tracker = "NuvrelTests";
  song.Channels = kChannels;
  song.Speed = 6;
  song.Tempo = 125;
  song.Orders = {0};
  xmbuild::Pattern pattern(64);
  pattern.Set(0, 0, kChannels, xmbuild::Cell{0, 0, 0, 0x0F, 6});
  if (breakRow >= 0) pattern.Set(breakRow, 1, kChannels, xmbuild::Cell{0, 0, 0, 0x0D, 0});
  song.Patterns = {pattern};
  return song;
}

// Orders 0 .. orders - 1 over the first `patterns` patterns of `rows` rows.
xmbuild::Module Patterns(int patterns, int rows, int orders) {
  constexpr int kChannels = 2;
  xmbuild::Module song;
  song.Title = "patterns";
  song.Tracker = "NuvrelTests";
  song.Channels = kChannels;
  for (int i = 0; i < orders; ++i) song.Orders.push_back(static_cast<uint8_t>(i));
  for (int p = 0; p < patterns; ++p) {
    xmbuild::Pattern pattern(static_cast<uint16_t>(rows));
    pattern.Set(0, 0, kChannels, xmbuild::Cell{0, 0, 0, 0x0F, 6});
    song.Patterns.push_back(pattern);
  }
  return song;
}

// A looped tone started on row 0: every buffer of the pattern sounds.
xmbuild::Module Tone() {
  xmbuild::Module song = Patterns(1, 64, 1);
  song.Title = "tone";
  song.Patterns[0].Set(0, 1, song.Channels, xmbuild::Cell{49, 1, 0, 0, 0});
  xmbuild::Sample sample;
  for (int i = 0; i < 64; ++i) sample.Values.push_back(i < 32 ? 60 : -60);
  sample.LoopKind = xmbuild::Loop::Forward;
  sample.LoopLength = 64;
  xmbuild::Instrument instrument;
  instrument.Samples.push_back(sample);
  song.Instruments.push_back(instrument);
  return song;
}

// Patterns(3, 16, 3) whose last pattern jumps back to order 1 on row 8.
xmbuild::Module JumpBack() {
  xmbuild::Module song = Patterns(3, 16, 3);
  song.Patterns[2].Set(8, 1, 2, xmbuild::Cell{0, 0, 0, 0x0B, 1});
  return song;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_test_songs <directory>\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::string cafe = "Caf\xE9 \xFF\x80x";
  const bool written = xmbuild::WriteFile(dir + "/one-pattern.xm", xmbuild::Build(OnePattern(cafe, -1))) &&
                       xmbuild::WriteFile(dir + "/one-pattern-break15.xm", xmbuild::Build(OnePattern(cafe, 15))) &&
                       xmbuild::WriteFile(dir + "/no-engine.xm", xmbuild::Build(OnePattern("No engine", -1))) &&
                       xmbuild::WriteFile(dir + "/three-patterns.xm", xmbuild::Build(Patterns(3, 64, 3))) &&
                       xmbuild::WriteFile(dir + "/orders-past-patterns.xm", xmbuild::Build(Patterns(1, 16, 3))) &&
                       xmbuild::WriteFile(dir + "/tone.xm", xmbuild::Build(Tone())) &&
                       xmbuild::WriteFile(dir + "/jump-back.xm", xmbuild::Build(JumpBack()));
  if (!written) {
    std::fprintf(stderr, "make_test_songs: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
