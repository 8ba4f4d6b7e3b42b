// The mixing kernels against a slow model of one frame's arithmetic: the model
// decodes the switches from the table cell at run time, forms every product
// and sum in 64 bits and only then keeps the low 32 bits, and divides where
// the kernels shift. Every non-empty cell of both tables runs a table of
// positions, steps, counts, volumes, ramps and filter settings over full-scale
// sample data, with the weight table the mix driver hands that method; the
// mix buffer (with canaries on both sides), the cursor and the whole channel
// must come out bit for bit the same. Then every vectorised kernel of every
// variant the processor runs against its scalar twin, the same way, on
// random runs.
#include "mixer/mix_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "base/build_traits.h"
#include "base/utility.h"
#include "driver_table.h"
#include "mixer/cubic_spline.h"
#include "mixer/mix_dispatch.h"
#include "mixer/mix_driver.h"
#include "mixer/resampling_method.h"
#include "mixer/windowed_fir_kernels.h"
#include "song/channel.h"
#include "song/envelope_handler.h"
#include "song/pattern.h"
#include "song/sample.h"
#include "windows/windowed_fir.h"

namespace nuvrel {
namespace {

// ---------------------------------------------------------------------------
// The model.

int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Floor of v / 2^bits by division.
int32_t FloorShift(int32_t v, int bits) {
  const int64_t d = int64_t{1} << bits;
  // C++ division truncates towards zero, so a negative value with a remainder lands one above the
  // floor. For v = -3 and bits = 1, q starts as -1, the remainder is -1, and the decrement gives
  // -2, which is what an arithmetic right shift yields.
  int64_t q = static_cast<int64_t>(v) / d;
  if (static_cast<int64_t>(v) % d != 0 && v < 0) --q;
  return static_cast<int32_t>(q);
}

// One table cell, decoded. Method: 0 nearest, 1 linear, 2 cubic, 3 windowed FIR. Layout: 0 mono
// sample, 1 interleaved stereo sample. Ramp: 1 when volumes move each frame. Filter: 0 none, 1
// low-pass, 2 high-pass.
struct Switches {
  int Method;
  int Layout;
  int Ramp;
  int Filter;
  int Output;  // 0 mono, 1 stereo with one volume, 2 stereo with separate volumes
};

// Undoes the mixed-radix index method x 24 + layout x 12 + ramp x 6 + filter x 2 + spare. The
// spare digit is dropped, so two neighbouring cells decode alike. Cell 43 gives method 1, layout
// 1, ramp 1, filter 0, with spare 1 left over.
Switches MonoCellSwitches(std::size_t i) {
  return {static_cast<int>(i / 24), static_cast<int>(i / 12 % 2), static_cast<int>(i / 6 % 2),
          static_cast<int>(i / 2 % 3), 0};
}
// The stereo index has one more digit: method x 48 + layout x 24 + ramp x 12 + filter x 4 +
// separate volumes x 2 + spare. Cell 54 = 48 + 4 + 2 is linear, mono sample, no ramp, low-pass,
// separate volumes, so Output is 2.
Switches StereoCellSwitches(std::size_t i) {
  return {static_cast<int>(i / 48), static_cast<int>(i / 24 % 2), static_cast<int>(i / 12 % 2),
          static_cast<int>(i / 4 % 3), 1 + static_cast<int>(i / 2 % 2)};
}

// A position split into the frame it lies in and how far past that frame it is. The unit of
// Fraction depends on the build, so each user of it scales it first.
struct ModelFrame {
  int64_t Index;
  uint64_t Fraction;  // 12 or 32 bits
};

ModelFrame Split(uint64_t position) {
  if constexpr (build::kWindows) {
    // The upper half is read as a signed number, so a position just below zero (all bits set) is
    // frame -1 with the largest fraction, not a huge frame number.
    return {static_cast<int32_t>(static_cast<uint32_t>(position / 4294967296ull)), position % 4294967296ull};
  } else {
    // ModelRun carries the position in 64 bits, while this build's position has 32. The remainder
    // brings back the wrap at the top of the 20.12 range. Position 10241 is then frame 2, fraction
    // 2049.
    const uint64_t p = position % 4294967296ull;
    return {static_cast<int64_t>(p / 4096), p % 4096};
  }
}

// Reads one value of one side. Stereo data is interleaved, left first; for a mono sample `side`
// has no effect. The index isn't checked: interpolation may ask for frames just outside the
// sample, which must then be backed by guard values.
int32_t ModelValue(const Channel& c, int side, int64_t frame, int layout) {
  const int64_t at = layout == 1 ? frame * 2 + side : frame;
  return c.Sample->Data[at];
}

// table: the spline weights, or for method 3 the windowed-FIR weights.
int32_t ModelInterpolate(const Channel& c, const int32_t* spline, int method, int layout, int side, ModelFrame f) {
  const int32_t v0 = ModelValue(c, side, f.Index, layout);
  if (method == 0) return v0;
  if (method == 3) {
    const int64_t row = static_cast<int64_t>(f.Fraction / 1048576);  // the top 12 of 32 bits
    int64_t half[2] = {0, 0};
    for (int t = 0; t < 8; ++t) {
      const int64_t w = spline[row * 8 + t];
      half[t / 4] = Low32(half[t / 4] + Low32(w * ModelValue(c, side, f.Index - 3 + t, layout)));
    }
    const int64_t sum = static_cast<int64_t>(FloorShift(Low32(half[0]), 1)) + FloorShift(Low32(half[1]), 1);
    return FloorShift(Low32(sum), 14);
  }
  if (method == 1) {
    const int64_t f16 =
        build::kWindows ? static_cast<int64_t>(f.Fraction / 65536) : static_cast<int64_t>(f.Fraction * 16);
    const int32_t diff = Low32(static_cast<int64_t>(ModelValue(c, side, f.Index + 1, layout)) - v0);
    return Low32(v0 + static_cast<int64_t>(FloorShift(Low32(static_cast<int64_t>(diff) * f16), 16)));
  }
  if (method != 2) {
    ADD_FAILURE() << "the model has no interpolation for method " << method;
    return 0;
  }
  const int64_t row =
      build::kWindows ? static_cast<int64_t>(f.Fraction / 4194304 % 1024) : static_cast<int64_t>(f.Fraction / 4);
  int64_t sum = 0;
  for (int t = 0; t < 4; ++t) {
    const int64_t w = spline[row * 4 + t];
    sum = Low32(sum + Low32(w * ModelValue(c, side, f.Index - 1 + t, layout)));
  }
  return FloorShift(Low32(sum), 14);
}

// Two-pole recursive filter with coefficients in 1/4096. `history[0]` is the latest stored value
// and `history[1]` the one before. Both modes return y and differ only in what they store: with A
// = 2048, x = 100 and empty history, y is 50, and low-pass stores 50 while high-pass stores 50 -
// 100 = -50.
int32_t ModelFilter(const Channel& c, int mode, int32_t x, int32_t* history) {
  const int64_t sum = static_cast<int64_t>(Low32(static_cast<int64_t>(c.FilterA) * x)) +
                      Low32(static_cast<int64_t>(c.FilterB) * history[0]) +
                      Low32(static_cast<int64_t>(c.FilterC) * history[1]);
  const int32_t y = FloorShift(Low32(sum), 12);
  // The older slot has to take the previous value before the newer one is overwritten; the other
  // order would put the new value in both.
  history[1] = history[0];
  history[0] = mode == 1 ? y : Low32(static_cast<int64_t>(y) - x);
  return y;
}

// One run, frame by frame, on a copy of the channel fields.
void ModelRun(const Switches& s, Channel& c, int32_t* out, uint32_t count, const int32_t* spline) {
  uint64_t position = static_cast<uint64_t>(c.Position);
  const int64_t step = c.SignedStep;
  const int outputs = s.Output == 0 ? 1 : 2;
  for (uint32_t k = 0; k < count; ++k) {
    const ModelFrame f = Split(position);
    int32_t x[2] = {ModelInterpolate(c, spline, s.Method, s.Layout, 0, f), 0};
    x[1] = s.Layout == 1 ? ModelInterpolate(c, spline, s.Method, s.Layout, 1, f) : x[0];
    if (s.Layout == 1 && s.Output == 0) x[0] = FloorShift(Low32(static_cast<int64_t>(x[0]) + x[1]), 1);
    if (s.Filter != 0) {
      x[0] = ModelFilter(c, s.Filter, x[0], c.FilterHistoryLeft);
      if (s.Layout == 1 && s.Output != 0) {
        x[1] = ModelFilter(c, s.Filter, x[1], c.FilterHistoryRight);
      } else {
        x[1] = x[0];
      }
    }
    int32_t volume[2] = {c.VolumeLeft, s.Output == 2 ? c.VolumeRight : c.VolumeLeft};
    if (s.Ramp == 1) {
      c.RampVolumeLeft = Low32(static_cast<int64_t>(c.RampVolumeLeft) + c.RampDeltaLeft);
      volume[0] = FloorShift(c.RampVolumeLeft, 12);
      if (s.Output == 2) {
        c.RampVolumeRight = Low32(static_cast<int64_t>(c.RampVolumeRight) + c.RampDeltaRight);
        volume[1] = FloorShift(c.RampVolumeRight, 12);
      } else {
        volume[1] = volume[0];
        if (s.Output == 1) c.RampVolumeRight = c.RampVolumeLeft;
      }
    }
    for (int o = 0; o < outputs; ++o) {
      out[k * outputs + o] =
          Low32(out[k * outputs + o] + static_cast<int64_t>(Low32(static_cast<int64_t>(volume[o]) * x[o])));
    }
    position = static_cast<uint64_t>(position + static_cast<uint64_t>(step));
  }
  c.Position = static_cast<build::SamplePosition>(build::kWindows ? position : position % 4294967296ull);
}

// ---------------------------------------------------------------------------
// Channels and the driver's arguments.

template <class... Fields>
void ScrambleFields(std::mt19937& rng, Fields&... fields);

// A random value for a field, by its type: a bool 0 or 1, any other number
// any value, an array element by element, a cell and an envelope cursor
// field by field. Pointers (module, instrument, sample, envelope) and the
// name keep what they hold, so they stay null or valid.
template <class T>
void ScrambleField(T& field, std::mt19937& rng) {
  if constexpr (std::is_same_v<T, bool>) {
    field = (rng() & 1) != 0;
  } else if constexpr (std::is_integral_v<T>) {
    field = static_cast<T>(rng());
  } else if constexpr (std::is_floating_point_v<T>) {
    field = static_cast<T>(rng() % 1000) / 7;
  } else if constexpr (std::is_array_v<T>) {
    for (auto& element : field) ScrambleField(element, rng);
  } else if constexpr (std::is_pointer_v<T> || std::is_same_v<T, std::string>) {
    // kept
  } else if constexpr (std::is_same_v<T, PatternNote>) {
    auto& [f0, f1, f2, f3, f4] = field;
    ScrambleFields(rng, f0, f1, f2, f3, f4);
  } else if constexpr (std::is_same_v<T, EnvelopeHandler>) {
    auto& [f0, f1, f2, f3, f4, f5, f6] = field;
    ScrambleFields(rng, f0, f1, f2, f3, f4, f5, f6);
  } else {
    static_assert(sizeof(T) == 0, "a Channel field of a type Scramble has no rule for: add one");
  }
}

template <class... Fields>
void ScrambleFields(std::mt19937& rng, Fields&... fields) {
  (ScrambleField(fields, rng), ...);
}

// One name for each field of Channel: a structured binding takes exactly as
// many names as the type has fields, so a field added to Channel (or to the
// cell or the envelope cursor, above) stops this file from compiling, on
// every target, until a name is added; the new field then gets a random
// value by its type like every other.
// clang-format off
#define NUVREL_CHANNEL_FIELDS \
  f00, f01, f02, f03, f04, f05, f06, f07, f08, f09, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, \
  f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, \
  f42, f43, f44, f45, f46, f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61, f62, \
  f63, f64, f65, f66, f67, f68, f69, f70, f71, f72, f73, f74, f75, f76, f77, f78, f79, f80, f81, f82, f83, \
  f84, f85, f86, f87, f88, f89, f90, f91, f92
// clang-format on

// Gives every field of the channel but its pointers and name a random value,
// so a stray write shows in the whole-channel comparison (Channel's
// operator==).
void Scramble(Channel& c, std::mt19937& rng) {
  auto& [NUVREL_CHANNEL_FIELDS] = c;
  ScrambleFields(rng, NUVREL_CHANNEL_FIELDS);
  // The filter histories within 17 bits, nearer what a running filter leaves.
  for (auto& v : c.FilterHistoryLeft) v >>= 15;
  for (auto& v : c.FilterHistoryRight) v >>= 15;
}

#undef NUVREL_CHANNEL_FIELDS

// The weight table the mix driver hands the kernels of a method, asked of
// the driver itself (driver_table.h): none for nearest and linear.
const int32_t* DriverTable(int method, const int32_t* spline, const int32_t* fir) {
  const KernelChoice choice = bench::DriverKernelChoice(method, spline, fir);
  EXPECT_EQ(choice.Method, method);
  return choice.Table;
}

// ---------------------------------------------------------------------------
// The sweep.

constexpr int32_t kFrames = 400;

// Positions and steps in frames plus a fraction in 1/4096 (scaled up to the
// Windows build's 32-bit fraction with some low bits set, which its linear and
// spline lookups drop).
build::SamplePosition MakePosition(int32_t frame, int32_t fraction4096, uint32_t lowBits) {
  if constexpr (build::kWindows) {
    // Shifting by 20 turns twelfth-bit fractions into the top of a 32-bit fraction, and the low
    // bits fill the 20 places below. Frame 2, fraction 2048 is 2.5 x 2^32 plus the low bits.
    return (static_cast<int64_t>(frame) << 32) + (static_cast<int64_t>(fraction4096) << 20) + (lowBits & 0xFFFFF);
  } else {
    (void)lowBits;
    // The same frame 2, fraction 2048 is 2 x 4096 + 2048 = 10240 here.
    return static_cast<uint32_t>(frame) * 4096u + static_cast<uint32_t>(fraction4096);
  }
}
build::SignedSampleStep MakeStep(int32_t units4096, uint32_t lowBits) {
  if constexpr (build::kWindows) {
    // The low bits take the sign of the step, so they lengthen it in either direction. A step of
    // -4096 units with low bits 5 becomes -(2^32 + 5).
    return static_cast<int64_t>(units4096) * 1048576 +
           (units4096 < 0 ? -int64_t(lowBits & 0xFFFFF) : int64_t(lowBits & 0xFFFFF));
  } else {
    (void)lowBits;
    return units4096;
  }
}

// One row of run settings, applied to each cell. Ramp volumes, ramp deltas and filter coefficients
// are in 1/4096, and fields a cell doesn't use must come out unchanged. Frame, Step and Count
// together have to keep the run inside the 400 sample frames.
struct KernelCase {
  const char* Name;
  int32_t Frame;
  int32_t Fraction;
  int32_t Step;  // 1/4096 frames per output frame
  uint32_t Count;
  int32_t VolumeLeft, VolumeRight;
  int32_t RampLeft, RampRight, DeltaLeft, DeltaRight;
  int32_t A, B, C;
  bool FullScale;  // samples only at the 16-bit extremes
};

// The "wraps" row overflows on purpose: 70000 x -32768 = -2293760000 is below the 32-bit minimum,
// and the left ramp passes the maximum on its first step, 2147000000 + 5000000. "tiny step" moves
// so little that its 31 frames all read inside frame 250.
const KernelCase kKernelCases[] = {
    {"empty run", 200, 123, 4096, 0, 4096, 2048, 0, 0, 4096, 4096, 1500, 3000, -400, false},
    {"one frame", 200, 0, 4096, 1, 4096, 2048, 0, 0, 4096, 4096, 1500, 3000, -400, false},
    {"unit step, four frames", 200, 0, 4096, 4, 4096, 4096, 0, 0, 4096, 4096, 4096, 0, 0, false},
    {"slow forward, odd count", 150, 4095, 777, 37, 1016, 1024, 4161536, 4194304, -31000, 12000, 2500, 2800, -1200,
     false},
    {"fast forward", 40, 1, 14000, 23, 3000, -3000, 0, 16777216, 131072, -131072, 619, 5400, -2000, false},
    {"backward", 350, 17, -5000, 29, 2048, 100, 8388608, 8388608, 777, -777, 3477, 1200, -700, false},
    {"backward across frames", 300, 4095, -4096, 13, -4096, 4096, 1, -1, 1, -1, 4096, 0, 0, false},
    {"fraction half", 200, 2048, 2048, 9, 4096, 4096, 0, 0, 0, 0, 4096, 0, 0, false},
    {"full scale wraps", 180, 3001, 6001, 33, 70000, -70000, 2147000000, -2147000000, 5000000, -5000000, -30000, 20000,
     -9000, true},
    {"full scale big filter", 220, 999, 3333, 17, 4096, 4095, 16777216, 16777215, -4096, 4096, 32000, -31000, 30000,
     true},
    {"tiny step", 250, 7, 3, 31, 1, -1, -1, 0, -1, 1, 100, 3900, -50, false},
    {"five frames", 210, 2222, 4097, 5, 555, 4444, 123456, 654321, 4095, -4097, 1, 2, 3, true},
};

class KernelSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int layout = 0; layout < 2; ++layout) {
      for (int full = 0; full < 2; ++full) {
        // Indexed by layout, then by full-scale data, the same order RunCell uses to choose one.
        Sample& s = samples_[layout][full];
        s.Channels = layout + 1;
        s.Length = kFrames;
        ASSERT_TRUE(s.AllocateData(kFrames * s.Channels));
        // Each block has its own fixed seed, so the data is the same from run to run and a failure
        // can be repeated.
        std::mt19937 rng(1234u + static_cast<unsigned>(layout * 2 + full));
        // Data and guards alike: runs near the ends read the guards.
        for (int32_t i = -Sample::kGuardValues; i < kFrames * s.Channels + Sample::kGuardValues; ++i) {
          s.Data[i] = full != 0 ? ((rng() & 1) != 0 ? 32767 : -32768) : static_cast<int32_t>(rng() % 65536) - 32768;
        }
      }
    }
  }

  void RunCell(const Switches& s, MixKernel kernel, const KernelCase& kc, std::mt19937& rng) {
    Channel channel(nullptr, 3, 0, 0);
    Scramble(channel, rng);
    channel.Sample = &samples_[s.Layout][kc.FullScale ? 1 : 0];
    channel.Position = MakePosition(kc.Frame, kc.Fraction, rng());
    channel.SignedStep = MakeStep(kc.Step, rng());
    channel.VolumeLeft = kc.VolumeLeft;
    channel.VolumeRight = kc.VolumeRight;
    channel.RampVolumeLeft = kc.RampLeft;
    channel.RampVolumeRight = kc.RampRight;
    channel.RampDeltaLeft = kc.DeltaLeft;
    channel.RampDeltaRight = kc.DeltaRight;
    channel.FilterA = kc.A;
    channel.FilterB = kc.B;
    channel.FilterC = kc.C;
    Channel model = channel;

    const int outputs = s.Output == 0 ? 1 : 2;
    constexpr int kCanary = 16;
    std::vector<int32_t> buffer(kc.Count * outputs + 2 * kCanary);
    for (auto& v : buffer) v = static_cast<int32_t>(rng());
    std::vector<int32_t> expected = buffer;

    int32_t* cursor = buffer.data() + kCanary;
    const int32_t* table = DriverTable(s.Method, &spline_.Table[0][0], &fir_.Table[0][0]);
    kernel(cursor, kc.Count, channel, table);
    ModelRun(s, model, expected.data() + kCanary, kc.Count, table);

    EXPECT_EQ(cursor, buffer.data() + kCanary + kc.Count * outputs) << "cursor";
    EXPECT_EQ(buffer, expected) << "mix buffer";
    EXPECT_TRUE(channel == model) << "channel";
  }

  Sample samples_[2][2];
  CubicSplineTable spline_;
  WindowedFIR fir_;
};

TEST_F(KernelSweep, EveryCellMatchesTheModel) {
  std::mt19937 rng(99);
  for (const KernelCase& kc : kKernelCases) {
    for (std::size_t i = 0; i < kMonoMixCells; ++i) {
      // An empty cell is skipped before it draws from the generator. Method 3 is empty outside the
      // Windows build.
      if (MonoMixKernels[i] == nullptr) continue;
      SCOPED_TRACE(::testing::Message() << kc.Name << ", mono cell " << i);
      RunCell(MonoCellSwitches(i), MonoMixKernels[i], kc, rng);
    }
    for (std::size_t i = 0; i < kStereoMixCells; ++i) {
      if (StereoMixKernels[i] == nullptr) continue;
      SCOPED_TRACE(::testing::Message() << kc.Name << ", stereo cell " << i);
      RunCell(StereoCellSwitches(i), StereoMixKernels[i], kc, rng);
    }
    // Checked once per settings row, so a failing row still reports each cell that disagrees and
    // the later rows are left out.
    if (HasFailure()) return;
  }
}

// ---------------------------------------------------------------------------
// The tables.

TEST(MixKernelTables, CellsHoldTheirRowsRoutine) {
  // Both spare cells alike; method 3 has kernels only in the Windows build.
  for (std::size_t i = 0; i < kMonoMixCells; i += 2) EXPECT_EQ(MonoMixKernels[i], MonoMixKernels[i + 1]) << i;
  for (std::size_t i = 0; i < kStereoMixCells; i += 2) EXPECT_EQ(StereoMixKernels[i], StereoMixKernels[i + 1]) << i;
  if constexpr (!build::kWindows) {
    // Method 3 starts at 3 x 24 = 72 in the mono table and at 3 x 48 = 144 in the stereo one.
    for (std::size_t i = 72; i < kMonoMixCells; ++i) EXPECT_EQ(MonoMixKernels[i], nullptr) << i;
    for (std::size_t i = 144; i < kStereoMixCells; ++i) EXPECT_EQ(StereoMixKernels[i], nullptr) << i;
  }

  // 108 distinct routines in the cells of methods 0..2, 144 with method 3.
  const std::size_t monoCells = build::kWindows ? kMonoMixCells : 72;
  const std::size_t stereoCells = build::kWindows ? kStereoMixCells : 144;
  std::vector<MixKernel> seen;
  for (std::size_t i = 0; i < monoCells; i += 2) seen.push_back(MonoMixKernels[i]);
  for (std::size_t i = 0; i < stereoCells; i += 2) seen.push_back(StereoMixKernels[i]);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_NE(seen[i], nullptr) << i;
    for (std::size_t j = i + 1; j < seen.size(); ++j) EXPECT_NE(seen[i], seen[j]) << i << " " << j;
  }

  // Spot checks by name tie the index functions to the decoding used by the model. Arguments run
  // method, layout, ramp, filter, then separate volumes for stereo, with an optional last one for
  // the spare cell.
  EXPECT_EQ(MonoMixKernels[MonoKernelIndex(0, 0, 0, 0)], MixMonoFromMonoNearest);
  EXPECT_EQ(MonoMixKernels[MonoKernelIndex(2, 1, 1, 2)], MixMonoFromStereoCubicRampedHighPass);
  EXPECT_EQ(StereoMixKernels[StereoKernelIndex(1, 0, 0, 1, 1)], MixStereoFromMonoLinearLowPass);
  EXPECT_EQ(StereoMixKernels[StereoKernelIndex(2, 1, 1, 0, 0)], MixStereoEqualFromStereoCubicRamped);
  EXPECT_EQ(StereoMixKernels[StereoKernelIndex(0, 1, 0, 2, 0, 1)], MixStereoEqualFromStereoNearestHighPass);
  if constexpr (build::kWindows) {
    EXPECT_EQ(MonoMixKernels[MonoKernelIndex(3, 0, 0, 0)], MixMonoFromMonoWindowedFIR);
    EXPECT_EQ(MonoMixKernels[MonoKernelIndex(3, 1, 1, 2, 1)], MixMonoFromStereoWindowedFIRRampedHighPass);
    EXPECT_EQ(StereoMixKernels[StereoKernelIndex(3, 0, 0, 1, 1)], MixStereoFromMonoWindowedFIRLowPass);
    EXPECT_EQ(StereoMixKernels[StereoKernelIndex(3, 1, 1, 2, 0)], MixStereoEqualFromStereoWindowedFIRRampedHighPass);
  }
}

// ---------------------------------------------------------------------------
// Hand-worked frames, which also hold the model to the same numbers.

struct WorkedFrames {
  // Two eight-frame samples. AllocateData counts values, not frames, hence 16 for the stereo one.
  // The test writes the values it is going to read.
  Sample mono;
  Sample stereo;
  WorkedFrames() {
    mono.Channels = 1;
    mono.Length = 8;
    mono.AllocateData(8);
    stereo.Channels = 2;
    stereo.Length = 8;
    stereo.AllocateData(16);
  }
};

TEST(MixKernelFrames, WorkedValues) {
  WorkedFrames w;
  // One channel serves all the blocks below, and each sets only what changes. The zero step and
  // the volume of 1 from the first block still hold in the second, and the cubic block relies on
  // the volume set for the filters, so moving a block changes its inputs.
  Channel c(nullptr, 0, 0, 0);
  int32_t out[8] = {};
  int32_t* cursor = out;

  // Linear at half a frame: (3 x 32768) >> 16 = 1, (-3 x 32768) >> 16 = -2.
  c.Sample = &w.mono;
  w.mono.Data[2] = 0;
  w.mono.Data[3] = 3;
  c.Position = MakePosition(2, 2048, 0);
  // With a zero step the position stays put, so the second call reads the same half-way point
  // again.
  c.SignedStep = 0;
  c.VolumeLeft = 1;
  MixMonoFromMonoLinear(cursor, 1, c, nullptr);
  EXPECT_EQ(out[0], 1);
  w.mono.Data[3] = -3;
  cursor = out + 1;
  MixMonoFromMonoLinear(cursor, 1, c, nullptr);
  EXPECT_EQ(out[1], -2);

  // Stereo sample to mono output: (1 + 0) >> 1 = 0, (-1 + 0) >> 1 = -1.
  c.Sample = &w.stereo;
  w.stereo.Data[4] = 1;
  w.stereo.Data[5] = 0;
  // Frame 2 of the stereo sample is values 4 and 5. A zero fraction is enough, since nearest
  // ignores it.
  c.Position = MakePosition(2, 0, 0);
  cursor = out + 2;
  MixMonoFromStereoNearest(cursor, 1, c, nullptr);
  EXPECT_EQ(out[2], 0);
  w.stereo.Data[4] = -1;
  cursor = out + 3;
  MixMonoFromStereoNearest(cursor, 1, c, nullptr);
  EXPECT_EQ(out[3], -1);

  // A ramp from 0 by 4096 a frame over four frames of 100.
  c.Sample = &w.mono;
  for (int i = 0; i < 8; ++i) w.mono.Data[i] = 100;
  c.Position = MakePosition(0, 0, 0);
  c.SignedStep = MakeStep(4096, 0);
  c.RampVolumeLeft = 0;
  // The volumes after the shift are 1, 2, 3 and 4, as the delta goes in before each frame, and
  // four deltas of 4096 leave 16384 in the accumulator.
  c.RampDeltaLeft = 4096;
  int32_t ramp[4] = {};
  cursor = ramp;
  MixMonoFromMonoNearestRamped(cursor, 4, c, nullptr);
  EXPECT_EQ(ramp[0], 100);
  EXPECT_EQ(ramp[1], 200);
  EXPECT_EQ(ramp[2], 300);
  EXPECT_EQ(ramp[3], 400);
  EXPECT_EQ(c.RampVolumeLeft, 16384);

  // A one-volume ramp stores its accumulator into both sides.
  c.RampVolumeLeft = 0;
  // 999 differs from any value the ramp reaches, so finding 16384 there proves the right side was
  // stored.
  c.RampVolumeRight = 999;
  // The previous run moved the position on by four frames, so it is set back.
  c.Position = MakePosition(0, 0, 0);
  int32_t stereoOut[8] = {};
  cursor = stereoOut;
  MixStereoEqualFromMonoNearestRamped(cursor, 4, c, nullptr);
  EXPECT_EQ(c.RampVolumeRight, 16384);
  EXPECT_EQ(c.RampVolumeLeft, 16384);

  // Unity low-pass passes the signal and keeps it as history; unity high-pass
  // passes it and keeps 0.
  c.FilterA = 4096;
  c.FilterB = 0;
  c.FilterC = 0;
  c.FilterHistoryLeft[0] = c.FilterHistoryLeft[1] = 0;
  c.VolumeLeft = 1;
  c.Position = MakePosition(1, 0, 0);
  int32_t filtered[2] = {};
  cursor = filtered;
  MixMonoFromMonoNearestLowPass(cursor, 1, c, nullptr);
  EXPECT_EQ(filtered[0], 100);
  EXPECT_EQ(c.FilterHistoryLeft[0], 100);
  c.Position = MakePosition(1, 0, 0);
  // The cursor is still one past the first result, so this one lands in `filtered[1]`. History
  // enters as 100, 0; the 100 moves to the older slot and the newer one gets y - x = 100 - 100 =
  // 0. B and C are 0, so the old history doesn't affect the output.
  MixMonoFromMonoNearestHighPass(cursor, 1, c, nullptr);
  EXPECT_EQ(filtered[1], 100);
  EXPECT_EQ(c.FilterHistoryLeft[0], 0);
  EXPECT_EQ(c.FilterHistoryLeft[1], 100);

  // Backward: frame 1 fraction 4095 steps by one frame to frame 0 fraction 4095.
  c.Position = MakePosition(1, 4095, 0);
  c.SignedStep = MakeStep(-4096, 0);
  // The output goes to a scratch slot; only the position matters in this block.
  cursor = filtered;
  MixMonoFromMonoNearest(cursor, 1, c, nullptr);
  EXPECT_EQ(c.Position, MakePosition(0, 4095, 0));

  // Cubic row 0 gives the frame's value exactly.
  CubicSplineTable spline;
  // The neighbouring frames still hold 100. With a weight of 16384 on the frame itself and 0 on
  // the others, -12345 x 16384 >> 14 is -12345 again.
  w.mono.Data[3] = -12345;
  c.Position = MakePosition(3, 0, 0);
  c.SignedStep = 0;
  int32_t cubic[1] = {};
  cursor = cubic;
  MixMonoFromMonoCubic(cursor, 1, c, &spline.Table[0][0]);
  EXPECT_EQ(cubic[0], -12345);
}

// ---------------------------------------------------------------------------
// The vectorised kernels against their scalar twins.

struct Twin {
  KernelVariant Variant;
  std::size_t Cell;  // in the stereo table
  MixKernel Kernel;
};

// Every cell that a variant the processor runs fills with its own kernel.
std::vector<Twin> Twins() {
  std::vector<Twin> twins;
  for (KernelVariant variant : kKernelVariants) {
    const MixKernelCells* cells = KernelCellsFor(variant);
    // A null entry means the variant can't be run here. Scalar is left out because it would be
    // compared with itself.
    if (cells == nullptr || variant == KernelVariant::Scalar) continue;
    for (std::size_t i = 0; i < kStereoMixCells; ++i) {
      // A cell that still holds the scalar routine has nothing to compare. Both spare cells of a
      // pair are listed, so each vector kernel is tested twice with different random runs.
      if (cells->Stereo[i] != StereoMixKernels[i]) twins.push_back({variant, i, cells->Stereo[i]});
    }
  }
  return twins;
}

TEST(VectorKernelCells, EveryVariantFillsTheUnfilteredStereoCells) {
  for (KernelVariant variant : kKernelVariants) {
    const MixKernelCells* cells = KernelCellsFor(variant);
    if (cells == nullptr) continue;
    SCOPED_TRACE(KernelVariantName(variant));
    // Vector variants share the scalar mono table itself, not a copy with equal contents.
    EXPECT_EQ(cells->Mono, MonoMixKernels);
    for (std::size_t i = 0; i < kStereoMixCells; ++i) {
      const Switches s = StereoCellSwitches(i);
      // Three methods, two layouts, ramp on or off and two output kinds make 24 vector kernels, or
      // 48 cells with the spare ones. The comparison works both ways: a filtered or windowed-FIR
      // cell must still hold the scalar routine.
      const bool vectorised = variant != KernelVariant::Scalar && s.Method <= 2 && s.Filter == 0;
      EXPECT_EQ(cells->Stereo[i] != StereoMixKernels[i], vectorised) << "cell " << i;
      if (i % 2 == 0) {
        EXPECT_EQ(cells->Stereo[i], cells->Stereo[i + 1]) << "cell " << i;
      }
    }
  }
}

class TwinSweep : public ::testing::Test {
 protected:
  // A mono and a stereo sample over the whole 20.12 index range (random
  // values) and two short ones of full-scale values only.
  static constexpr int32_t kLongFrames = 1 << 20;
  static constexpr int32_t kShortFrames = 4096;
  static constexpr int kCanary = 16;

  // Built once for the suite, as the long stereo sample alone holds over two million values.
  // Order: long mono, long stereo, full-scale mono, full-scale stereo, which is what the test's
  // index (full ? 2 : 0) + layout expects.
  static void SetUpTestSuite() {
    samples_ = new Sample[4];
    std::mt19937 rng(4242);
    for (int i = 0; i < 4; ++i) {
      Sample& s = samples_[i];
      const bool full = i >= 2;
      s.Channels = i % 2 + 1;
      s.Length = full ? kShortFrames : kLongFrames;
      ASSERT_TRUE(s.AllocateData(s.Length * s.Channels));
      for (int32_t v = -Sample::kGuardValues; v < s.Length * s.Channels + Sample::kGuardValues; ++v) {
        s.Data[v] = full ? ((rng() & 1) != 0 ? 32767 : -32768) : static_cast<int32_t>(rng() % 65536) - 32768;
      }
    }
  }
  static void TearDownTestSuite() {
    delete[] samples_;
    samples_ = nullptr;
  }

  struct Run {
    int64_t Position;  // in the build's units (1/4096 or 2^-32 frames)
    int64_t Step;
    uint32_t Count;
  };

  // A random run whose every frame lies inside a sample of `frames` frames:
  // anywhere, ending at the sample's last (or, backward, first) frame, or in
  // the Android build across the top of the 20.12 range.
  static Run RandomRun(std::mt19937& rng, int64_t frames) {
    // Everything below works on positive distances in position units. The direction decides only
    // where the run starts, and the step gets its sign at the very end.
    const int64_t one = static_cast<int64_t>(build::kStepOne);
    const auto pick = [&rng](int64_t low, int64_t high) {
      return std::uniform_int_distribution<int64_t>(low, high)(rng);
    };
    static constexpr uint32_t kCounts[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 63, 64, 65, 257, 1000, 2047};
    Run run{};
    run.Count = kCounts[rng() % std::size(kCounts)];
    switch (rng() % 4) {
      case 0:
        run.Step = pick(1, 64);  // tiny
        break;
      case 1:
        run.Step = one;
        break;
      case 2:
        run.Step = pick(one / 8, 3 * one);
        break;
      default:
        run.Step = pick(16 * one, 300 * one);  // huge
        break;
    }
    const bool backward = (rng() & 1) != 0;
    const int64_t end = frames * one;  // first position past the sample
    // Shortens a run that wouldn't fit. In a 4096-frame sample with a step of 300 frames, a count
    // of 1000 becomes 14: the fourteenth frame is at 3900, while a fifteenth would be at 4200.
    if (run.Count > 1 && run.Step * (run.Count - 1) >= end) {
      run.Count = static_cast<uint32_t>((end - 1) / run.Step + 1);
    }
    // The count is unsigned, so a count of 0 has to be caught before subtracting 1.
    const int64_t span = run.Count > 0 ? run.Step * (run.Count - 1) : 0;
    // Not negative, because the count was cut so that the span stays below `end`; the ranges
    // passed to `pick` rely on that.
    const int64_t room = end - 1 - span;  // how far the run can be moved
    // Wrapping is usable only when the sample fills the whole 32-bit position range, 2^20 frames
    // of 4096, so that a wrapped position is still a frame of the sample. Otherwise anchor 2 falls
    // through to the "anywhere" case.
    const bool wholeRange = build::kAndroid && end == (int64_t{1} << 32);
    const unsigned anchor = rng() % 3;
    if (anchor == 2 && wholeRange) {
      // Across the wrap of the 20.12 position.
      run.Position = backward ? pick(0, span) : end - 1 - pick(0, span);
    } else if (anchor == 1) {
      // Less than one frame of slack, so the run's last output reads the sample's last frame, or
      // frame 0 when going backward.
      const int64_t slack = pick(0, std::min(one - 1, room));
      run.Position = backward ? span + slack : room - slack;
    } else {
      run.Position = backward ? span + pick(0, room) : pick(0, room);
    }
    if (backward) run.Step = -run.Step;
    return run;
  }

  // Mixes the common edges (silence, 4096 and its negative) with values between them and with full
  // 32-bit values, whose products overflow and so test that both kernels wrap alike.
  static int32_t RandomVolume(std::mt19937& rng) {
    switch (rng() % 5) {
      case 0:
        return 0;
      case 1:
        return 4096;
      case 2:
        return -4096;
      case 3:
        return static_cast<int32_t>(rng() % 8193) - 4096;
      default:
        return static_cast<int32_t>(rng());
    }
  }

  // Runs the kernel and its scalar twin from the same channel and buffer.
  static void Compare(const Twin& twin, Sample& sample, const Run& run, std::mt19937& rng, const int32_t* table) {
    Channel channel(nullptr, 3, 0, 0);
    Scramble(channel, rng);
    channel.Sample = &sample;
    channel.Position = static_cast<build::SamplePosition>(run.Position);
    channel.SignedStep = static_cast<build::SignedSampleStep>(run.Step);
    channel.VolumeLeft = RandomVolume(rng);
    channel.VolumeRight = (rng() % 4 == 0) ? -channel.VolumeLeft : RandomVolume(rng);
    channel.RampVolumeLeft = (rng() & 1) != 0 ? WrapMul(RandomVolume(rng), 4096) : static_cast<int32_t>(rng());
    channel.RampVolumeRight = (rng() & 1) != 0 ? WrapMul(RandomVolume(rng), 4096) : static_cast<int32_t>(rng());
    channel.RampDeltaLeft =
        (rng() & 1) != 0 ? static_cast<int32_t>(rng() % 131073) - 65536 : static_cast<int32_t>(rng());
    channel.RampDeltaRight =
        (rng() & 1) != 0 ? static_cast<int32_t>(rng() % 131073) - 65536 : static_cast<int32_t>(rng());
    Channel scalar = channel;

    std::vector<int32_t> buffer(run.Count * 2 + 2 * kCanary);
    for (auto& v : buffer) v = static_cast<int32_t>(rng());
    std::vector<int32_t> expected = buffer;
    int32_t* cursor = buffer.data() + kCanary;
    int32_t* expectedCursor = expected.data() + kCanary;
    twin.Kernel(cursor, run.Count, channel, table);
    StereoMixKernels[twin.Cell](expectedCursor, run.Count, scalar, table);

    EXPECT_EQ(cursor - buffer.data(), expectedCursor - expected.data()) << "cursor";
    EXPECT_EQ(buffer, expected) << "mix buffer";
    EXPECT_TRUE(channel == scalar) << "channel";
  }

  static Sample* samples_;
  CubicSplineTable spline_;
};

Sample* TwinSweep::samples_ = nullptr;

TEST_F(TwinSweep, EveryVectorKernelMatchesItsScalarTwin) {
  const std::vector<Twin> twins = Twins();
  std::mt19937 rng(7);
  for (const Twin& twin : twins) {
    const Switches s = StereoCellSwitches(twin.Cell);
    const int32_t* table = DriverTable(s.Method, &spline_.Table[0][0], nullptr);
    for (int round = 0; round < 96; ++round) {
      const bool full = round % 4 == 3;
      Sample& sample = samples_[(full ? 2 : 0) + s.Layout];
      const Run run = RandomRun(rng, sample.Length);
      SCOPED_TRACE(::testing::Message() << KernelVariantName(twin.Variant) << ", stereo cell " << twin.Cell
                                        << ", position " << run.Position << ", step " << run.Step << ", count "
                                        << run.Count << (full ? ", full scale" : ""));
      Compare(twin, sample, run, rng, table);
      if (HasFailure()) return;
    }
  }
}

// A block holding just the values the scalar kernel reads for a run that
// starts (or, backward, ends) at its first frame and ends (starts) at its
// last: the sanitizer build reports any read outside it.
TEST_F(TwinSweep, ReadNothingTheScalarKernelDoesNotRead) {
  const int64_t one = static_cast<int64_t>(build::kStepOne);
  std::mt19937 rng(11);
  for (const Twin& twin : Twins()) {
    const Switches s = StereoCellSwitches(twin.Cell);
    const int32_t* table = DriverTable(s.Method, &spline_.Table[0][0], nullptr);
    const int32_t before = s.Method == 2 ? 1 : 0;
    const int32_t after = s.Method == 2 ? 2 : s.Method;
    constexpr int32_t kPlayed = 64;
    const int stride = s.Layout + 1;
    for (const uint32_t count : {37u, 8u, 3u}) {
      std::vector<int32_t> values(static_cast<std::size_t>((before + kPlayed + after) * stride));
      for (auto& v : values) v = static_cast<int32_t>(rng() % 65536) - 32768;
      Sample tight;
      tight.Channels = stride;
      tight.Length = kPlayed;
      tight.Data = values.data() + before * stride;
      // From frame 0 to the last fraction of frame kPlayed - 1, either way.
      const int64_t last = kPlayed * one - 1;
      const int64_t step = last / (count - 1);
      for (const bool backward : {false, true}) {
        SCOPED_TRACE(::testing::Message() << KernelVariantName(twin.Variant) << ", stereo cell " << twin.Cell
                                          << ", count " << count << (backward ? ", backward" : ""));
        const Run run{backward ? step * (count - 1) : last - step * (count - 1), backward ? -step : step, count};
        Compare(twin, tight, run, rng, table);
      }
      tight.Data = nullptr;
    }
  }
}

}  // namespace
}  // namespace nuvrel
