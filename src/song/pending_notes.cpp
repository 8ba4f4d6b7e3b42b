// TEMPORARY stand-ins until the notes branch is merged.
#include "song/channel.h"
#include "song/module.h"

namespace nuvrel {

namespace {
constexpr uint16_t kAmiga[104] = {
    907, 900, 894, 887, 881, 875, 868, 862, 856, 850, 844, 838, 832, 826, 820, 814, 808, 802, 796, 791, 785,
    779, 774, 768, 762, 757, 752, 746, 741, 736, 730, 725, 720, 715, 709, 704, 699, 694, 689, 684, 678, 675,
    670, 665, 660, 655, 651, 646, 640, 636, 632, 628, 623, 619, 614, 610, 604, 601, 597, 592, 588, 584, 580,
    575, 570, 567, 563, 559, 555, 551, 547, 543, 538, 535, 532, 528, 524, 520, 516, 513, 508, 505, 502, 498,
    494, 491, 487, 484, 480, 477, 474, 470, 467, 463, 460, 457, 453, 450, 447, 443, 440, 437, 434, 431};
// The highest index can run one past the table: note 11 with finetune 112 gives 88 + 7 + 1 + 8 =
// 104, held to 103.
int32_t Lim(int32_t i) { return i < 0 ? 0 : i > 103 ? 103 : i; }
}  // namespace

int32_t Module::GetPeriod(int32_t note, int32_t finetune) const {
  // Relative notes and arpeggio offsets can leave the scale; a note of -12 or lower would make the
  // shift by octave negative.
  if (note < 1) note = 1;
  if (note > 132) note = 132;
  if (LinearFrequencies != 0) {
    int32_t p = 7680 - 64 * note - (finetune >> 1);
    // Note 48 at finetune 0 gives 4608; from note 120 on the formula reaches 0 or less, so 1 is
    // the floor.
    return p < 1 ? 1 : p;
  }
  const int32_t c = (note % 12) * 8, octave = note / 12, f = finetune >> 4;
  const int32_t p1 = kAmiga[Lim(c + f + 8)];
  int32_t i2, w;
  if (finetune < 0) {
    i2 = c + (f - 1) + 8;
    w = (-finetune) & 15;
  } else {
    i2 = c + (f + 1) + 8;
    w = finetune & 15;
  }
  const int32_t p2 = kAmiga[Lim(i2)];
  // The weights add up to 16. Note 48 with finetune 24 takes 850 and 844 at 8 each: 27104 >> 4 =
  // 1694.
  return ((p1 * (16 - w) + p2 * w) * 2) >> octave;
}

int32_t Module::PeriodToNote(int32_t period, int32_t finetune) const {
  for (int32_t i = 1; i <= 119; ++i) {
    const int32_t p = GetPeriod(i, finetune);
    // Periods fall as notes rise, so one between two notes gives the higher: linear 4600 at
    // finetune 0 passes 48 (4608) and returns 49 (4544).
    if (p > 0 && p <= period) return i;
  }
  return 120;
}

void Channel::TriggerNote(const PatternNote&) {}
void Channel::UpdateFilter(bool) { FilterActive = 1; }
void Channel::Update() {}

}  // namespace nuvrel
