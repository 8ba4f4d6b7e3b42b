/*
 * Checks the pitch tables and the Module conversions between note, period and frequency against
 * values worked out separately. The linear frequency table is recomputed in 192-bit fixed point,
 * with Fixed supplying the arithmetic and OneStepDown the ratio between neighbouring entries, so
 * that floating-point rounding cannot decide a floor. The other tables are held to formulas, fixed
 * entries and relations between their entries. The conversion tests share a fixture whose single
 * Module is switched between linear and Amiga periods by Scale before its results are read.
 */
#include "song/periods.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

#include "song/module.h"

namespace nuvrel {
namespace {

// Unsigned fixed point with one 32-bit integer limb and five fraction limbs
// (160 fraction bits), little-endian: enough to tell the floor of
// 535232 * 2^(-i / 768) with a wide margin, on 32-bit targets too.
struct Fixed {
  static constexpr int kLimbs = 6;  // limbs 0..4 fraction, 5 integer
  std::array<uint32_t, kLimbs> limb = {};

  static Fixed Integer(uint32_t n) {
    Fixed f;
    f.limb[kLimbs - 1] = n;
    return f;
  }
  static Fixed PowerOfHalf(int k) {  // 2^-k, 1 <= k <= 160
    Fixed f;
    // Bit 0 of limb 0 weighs 2^-160, so 2^-k is bit 160 - k: k = 1 gives bit 159, the top bit of
    // limb 4.
    const int bit = 160 - k;
    f.limb[static_cast<std::size_t>(bit / 32)] = 1u << (bit % 32);
    return f;
  }
  Fixed operator+(const Fixed& o) const {
    Fixed r;
    uint64_t carry = 0;
    for (int i = 0; i < kLimbs; ++i) {
      // The 64-bit sum keeps the carry in its upper half; a carry out of the integer limb is
      // dropped.
      const uint64_t s = uint64_t{limb[i]} + o.limb[i] + carry;
      r.limb[i] = static_cast<uint32_t>(s);
      carry = s >> 32;
    }
    return r;
  }
  Fixed operator-(const Fixed& o) const {  // requires *this >= o
    Fixed r;
    int64_t borrow = 0;
    for (int i = 0; i < kLimbs; ++i) {
      int64_t d = int64_t{limb[i]} - o.limb[i] - borrow;
      borrow = d < 0 ? 1 : 0;
      // A negative difference borrows 2^32 from the next limb, which pays it back through borrow
      // in the following round.
      if (d < 0) d += int64_t{1} << 32;
      r.limb[i] = static_cast<uint32_t>(d);
    }
    return r;
  }
  Fixed operator*(const Fixed& o) const {  // truncated
    std::array<uint64_t, 2 * kLimbs + 1> wide = {};
    for (int i = 0; i < kLimbs; ++i) {
      uint64_t carry = 0;
      for (int j = 0; j < kLimbs; ++j) {
        // The sum cannot overflow: at most (2^32 - 1)^2 + 2 * (2^32 - 1) = 2^64 - 1.
        const uint64_t p = uint64_t{limb[i]} * o.limb[j] + (wide[i + j] & 0xFFFFFFFFu) + carry;
        wide[i + j] = p & 0xFFFFFFFFu;
        carry = p >> 32;
      }
      wide[i + kLimbs] += carry;
    }
    Fixed r;
    // The full product has ten fraction limbs. Starting at wide[5] drops the lowest five, which is
    // the truncation, and puts the integer limb wide[10] into limb 5.
    for (int i = 0; i < kLimbs; ++i) r.limb[i] = static_cast<uint32_t>(wide[i + kLimbs - 1]);
    return r;
  }
  Fixed operator/(uint32_t d) const {
    Fixed r;
    uint64_t rest = 0;
    // Long division from the top limb down. The remainder stays below d, so cur fits in 64 bits
    // and each quotient digit in 32; d must not be 0.
    for (int i = kLimbs - 1; i >= 0; --i) {
      const uint64_t cur = (rest << 32) | limb[i];
      r.limb[i] = static_cast<uint32_t>(cur / d);
      rest = cur % d;
    }
    return r;
  }
  bool IsZero() const {
    for (uint32_t l : limb)
      if (l != 0) return false;
    return true;
  }
};

// 2^(-1/768) = exp(-ln 2 / 768), both by their series.
Fixed OneStepDown() {
  Fixed ln2;  // sum of 1 / (k 2^k)
  // The terms left out after k = 155 add up to less than 2^-162, below the last fraction bit.
  for (int k = 1; k <= 155; ++k) ln2 = ln2 + Fixed::PowerOfHalf(k) / static_cast<uint32_t>(k);
  const Fixed y = ln2 / 768;
  Fixed sum = Fixed::Integer(1);
  Fixed term = Fixed::Integer(1);
  for (uint32_t k = 1; k <= 20; ++k) {
    // Each term is built from the one before: y^k / k! = y^(k-1) / (k-1)! * y / k. With y near
    // 0.0009, twenty terms go far beyond 160 bits.
    term = term * y / k;
    // Fixed has no sign, so term holds the magnitude and the alternating sign of exp(-y) becomes a
    // choice between subtracting and adding.
    sum = (k % 2 == 1) ? sum - term : sum + term;
  }
  return sum;
}

TEST(LinearFrequencyTable, EveryEntryIsTheExactFloor) {
  const Fixed step = OneStepDown();
  Fixed scale = Fixed::Integer(1);
  for (std::size_t i = 0; i < LinearFrequencyTable.size(); ++i) {
    const Fixed value = scale * Fixed::Integer(535232);
    // The integer limb alone is the floor, since the value is never negative.
    ASSERT_EQ(LinearFrequencyTable[i], value.limb[Fixed::kLimbs - 1]) << "entry " << i;
    // Entry 0 is exactly 535232 with a zero fraction, so the distance check below would reject it.
    if (i != 0) {
      // The computed value must lie clearly inside its integer interval, far
      // beyond the error of the computation.
      const uint32_t top = value.limb[Fixed::kLimbs - 2];
      ASSERT_TRUE(top != 0 && top != 0xFFFFFFFFu) << "entry " << i << " lies too close to an integer";
    }
    scale = scale * step;
  }
  // Literal values that do not depend on the Fixed arithmetic above.
  EXPECT_EQ(LinearFrequencyTable[0], 535232u);
  EXPECT_EQ(LinearFrequencyTable[1], 534749u);
  EXPECT_EQ(LinearFrequencyTable[767], 267857u);
}

TEST(PitchTables, WaveformsHaveTheirShapes) {
  constexpr double kPi = 3.14159265358979323846;
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(VibratoWaveforms[i], std::lround(127 * std::sin(2 * kPi * i / 64))) << i;
    // A falling ramp that wraps halfway: -124 at i = 31, then 127 at i = 32 and 3 at i = 63.
    EXPECT_EQ(VibratoWaveforms[64 + i], i < 32 ? -4 * i : 255 - 4 * i) << i;
    EXPECT_EQ(VibratoWaveforms[128 + i], i < 32 ? 127 : -127) << i;
  }
  EXPECT_EQ(VibratoWaveforms[192], 88);
  EXPECT_EQ(VibratoWaveforms[193], -127);
  EXPECT_EQ(VibratoWaveforms[255], -95);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(AutoVibratoSine[i], std::lround(-64 * std::sin(2 * kPi * i / 256))) << i;
  EXPECT_EQ(AutoVibratoSine[64], -64);
  EXPECT_EQ(AutoVibratoSine[192], 64);
}

TEST(PitchTables, AmigaAndModPeriods) {
  EXPECT_EQ(AmigaPeriodTable[0], 907);
  EXPECT_EQ(AmigaPeriodTable[8], 856);
  EXPECT_EQ(AmigaPeriodTable[103], 431);
  // Strictly falling, so a higher index is always a higher pitch.
  for (std::size_t i = 1; i < AmigaPeriodTable.size(); ++i) EXPECT_LT(AmigaPeriodTable[i], AmigaPeriodTable[i - 1]);
  EXPECT_EQ(ModPeriodTable[0], 1712);
  EXPECT_EQ(ModPeriodTable[59], 56);
  // The first octave is twice the second, the fifth the fourth halved.
  for (std::size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(ModPeriodTable[i], 2 * ModPeriodTable[i + 12]) << i;
    EXPECT_EQ(ModPeriodTable[i + 48], ModPeriodTable[i + 36] / 2) << i;
  }
}

class Periods : public testing::Test {
 protected:
  void SetUp() override { module = std::make_unique<Module>(nullptr); }
  // Changes the shared module and returns it, so the scale chosen by the latest call holds for
  // earlier references too.
  Module& Scale(bool linear) {
    module->LinearFrequencies = linear;
    return *module;
  }
  std::unique_ptr<Module> module;
};

// Period is the expected result here, while in FrequencyCase it is the input.
struct PeriodCase {
  bool Linear;
  int32_t Note, Finetune, Period;
};

// (p1 * (16 - w) + p2 * w) * 2 >> octave with p = AmigaPeriodTable entries.
constexpr int32_t Amiga(int32_t p1, int32_t p2, int32_t w, int32_t octave) {
  // Note 48 with finetune 0 has octave 4 and weight 0: 856 * 16 * 2 >> 4 = 1712.
  return ((p1 * (16 - w) + p2 * w) * 2) >> octave;
}

// The linear rows follow 7680 - 64 * note - finetune / 2, with the half rounded down: at note 48,
// finetune -1 gives 4609 but +1 gives 4608. Notes below 1 count as 1, and a result below 1 becomes
// 1, as for note 132.
constexpr PeriodCase kPeriodCases[] = {
    {true, 48, 0, 4608},
    {true, 0, 0, 7616},
    {true, 1, 0, 7616},
    {true, -50, 0, 7616},
    {true, 119, 0, 64},
    {true, 132, 0, 1},
    {true, 500, 0, 1},
    {true, 48, -1, 4609},
    {true, 48, 1, 4608},
    {true, 48, 127, 4545},
    {true, 48, -128, 4672},
    {false, 48, 0, 1712},
    {false, 1, 0, Amiga(808, 802, 0, 0)},
    {false, 0, 0, Amiga(808, 802, 0, 0)},
    {false, 60, 0, 856},
    // B (c = 88) with finetune 127: both entries are the last one.
    {false, 59, 127, Amiga(431, 431, 15, 4)},
    // C with finetune -128: entry 0 on its own.
    {false, 48, -128, Amiga(907, 900, 0, 4)},
    // Negative finetunes weigh the entry at or below against the next one up,
    // like positive ones: -16 is exactly entry c + 7, -1 lies just below C.
    {false, 48, -16, Amiga(862, 856, 0, 4)},
    {false, 48, -1, Amiga(862, 856, 15, 4)},
    {false, 48, -8, Amiga(862, 856, 8, 4)},
    {false, 48, -17, Amiga(868, 862, 15, 4)},
    {false, 48, 1, Amiga(856, 850, 1, 4)},
    {false, 48, 16, Amiga(850, 844, 0, 4)},
    {false, 132, 0, Amiga(856, 850, 0, 11)},
};

TEST_F(Periods, GetPeriodInBothScales) {
  for (const PeriodCase& c : kPeriodCases) {
    EXPECT_EQ(Scale(c.Linear).GetPeriod(c.Note, c.Finetune), c.Period)
        << (c.Linear ? "linear" : "amiga") << " note " << c.Note << " finetune " << c.Finetune;
  }
}

TEST_F(Periods, AmigaPitchRisesStepByStepWithFinetune) {
  Module& amiga = Scale(false);
  for (int32_t note : {12, 48, 59, 100}) {
    for (int32_t finetune = -128; finetune < 127; ++finetune) {
      // Equal neighbours are allowed, because the final shift can round two finetunes to the same
      // period.
      ASSERT_GE(amiga.GetPeriod(note, finetune), amiga.GetPeriod(note, finetune + 1))
          << "note " << note << " finetune " << finetune;
    }
  }
  // Finetune -128 is one semitone down, within an octave.
  EXPECT_EQ(amiga.GetPeriod(49, -128), amiga.GetPeriod(48, 0));
}

TEST_F(Periods, PeriodToNoteFindsTheFirstNoteAtOrBelow) {
  for (bool linear : {true, false}) {
    Module& m = Scale(linear);
    for (int32_t finetune : {0, -77, 100}) {
      // Periods fall as notes rise, and answers stay within 1 to 120. In the linear scale with
      // finetune 0, note 48 is 4608 and note 47 is 4672, so 4609 still finds 48, while 4607 needs
      // note 49 at 4544.
      EXPECT_EQ(m.PeriodToNote(m.GetPeriod(1, finetune), finetune), 1);
      EXPECT_EQ(m.PeriodToNote(m.GetPeriod(1, finetune) + 1000, finetune), 1);
      EXPECT_EQ(m.PeriodToNote(m.GetPeriod(119, finetune) - 1, finetune), 120);
      EXPECT_EQ(m.PeriodToNote(0, finetune), 120);
      EXPECT_EQ(m.PeriodToNote(m.GetPeriod(48, finetune), finetune), 48);
      EXPECT_EQ(m.PeriodToNote(m.GetPeriod(48, finetune) + 1, finetune), 48);
      EXPECT_EQ(m.PeriodToNote(m.GetPeriod(48, finetune) - 1, finetune), 49);
    }
  }
}

struct FrequencyCase {
  bool Linear;
  int32_t Period, Frequency;
};

// Linear rows take entry period % 768 shifted right by period / 768: 4608 is 6 * 768, so 535232 >>
// 6 = 8363. Period 24576 would need a shift by 32, undefined for a 32-bit value, and must give 0.
// Amiga rows divide 14317456 by the period, with 1 expected for periods of 0 or less.
constexpr FrequencyCase kFrequencyCases[] = {
    {true, 4608, 8363},
    {true, 0, 535232},
    {true, 767, 267857},
    {true, 768, 535232 >> 1},
    {true, 24575, 0},
    {true, 24576, 0},
    {true, 54784, 0},
    {true, 0x7FFFFFFF, 0},
    {true, -5, 535232},
    {true, 9 * 768, 535232 >> 9},
    {false, 1712, 8363},
    {false, 856, 14317456 / 856},
    {false, 0, 1},
    {false, 1, 14317456},
    {false, 27, 14317456 / 27},
    {false, -3, 1},
    {false, 0x7FFFFFFF, 0},
};

TEST_F(Periods, GetFrequencyInBothScales) {
  for (const FrequencyCase& c : kFrequencyCases) {
    EXPECT_EQ(Scale(c.Linear).GetFrequency(c.Period), c.Frequency)
        << (c.Linear ? "linear" : "amiga") << " period " << c.Period;
  }
}

}  // namespace
}  // namespace nuvrel
