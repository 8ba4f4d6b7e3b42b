/*
 * Walks a loaded module without changing it and returns text for the first fault met, or an empty
 * string. The helpers judge one envelope or sample and name only the reason; FindModuleFault adds
 * the instrument and sample numbers. Along the way it sums sample values and pattern cells, then
 * holds each total against the image size.
 */
#include "support/xm_checks.h"

#include "base/build_traits.h"
#include "formats/module_image.h"
#include "song/module.h"

namespace nuvrel {

namespace {

std::string EnvelopeFault(const Envelope& e) {
  // Must come first: the loop below trusts PointCount as its bound on Points.
  if (e.PointCount < 0 || e.PointCount > Envelope::kFilePoints) return "point count out of range";
  for (int32_t k = 1; k < e.PointCount; ++k) {
    // Equal ticks pass: 0, 10, 10 is accepted, 0, 10, 9 is not.
    if (e.Points[k].X < e.Points[k - 1].X) return "ticks go backwards";
  }
  if (e.Enabled != 0 && e.PointCount == 0) return "enabled without points";
  if (e.LoopEnabled != 0 && e.LoopStart >= e.LoopEnd) return "loop start not below loop end";
  if (e.SustainEnabled != 0 && e.SustainPoint > 12) return "sustain point above 12";
  return {};
}

std::string SampleFault(const Sample& s) {
  if (s.Channels != 1 && s.Channels != 2) return "channel count";
  if (s.Length < 0) return "negative length";
  // A sample without a block ends here, so its loop fields go unchecked.
  if (s.Data == nullptr) return s.Length == 0 ? std::string() : "length without data";
  // Widened because a stereo length of 2^30 would overflow 32 bits when doubled.
  if (int64_t{s.Length} * s.Channels > s.ValueCount()) return "length past the block";
  if (build::kAndroid && s.Length >= (int32_t{1} << 19)) return "length the Android build cannot play";
  // A loop that is off is off in every field, and no loop points, on or off,
  // reach outside the sample.
  if (s.LoopStart < 0 || s.LoopLength < 0) return "negative loop";
  // With 300 frames, start 100 and length 200 just fit; length 201 fails.
  if (int64_t{s.LoopStart} + s.LoopLength > s.Length) return "loop past the end";
  if (s.PingPong != 0 && s.Loop == 0) return "ping-pong without a loop";
  if (s.Loop != 0 && s.LoopLength == 0) return "a loop of no frames";
  return {};
}

}  // namespace

std::string FindModuleFault(const Module& module, uint32_t imageSize) {
  if (module.ChannelCount < 0 || module.ChannelCount > 255) return "channel count out of range";
  int64_t values = 0;
  // Slot 0 is not examined; empty slots are skipped.
  for (int32_t i = 1; i < kModuleInstrumentSlots; ++i) {
    const Instrument* inst = module.Instruments[i].get();
    if (inst == nullptr) continue;
    for (const Envelope* e : {&inst->VolumeEnvelope, &inst->PanningEnvelope}) {
      const std::string fault = EnvelopeFault(*e);
      if (!fault.empty()) return "instrument " + std::to_string(i) + " envelope: " + fault;
    }
    for (int32_t j = 0; j < kInstrumentSampleSlots; ++j) {
      const Sample* s = inst->Samples[j].get();
      if (s == nullptr) continue;
      const std::string fault = SampleFault(*s);
      if (!fault.empty()) return "instrument " + std::to_string(i) + " sample " + std::to_string(j) + ": " + fault;
      // Counts the whole block, not just the frames Length names, so oversized blocks show up in
      // the total.
      values += s->ValueCount();
    }
  }
  // At most two values per image byte (4-bit ADPCM): a sample keeps only the
  // frames the image holds.
  if (values > 2 * int64_t{imageSize}) {
    return "sample values out of proportion: " + std::to_string(values);
  }
  int64_t cells = 0;
  for (const auto& pattern : module.Patterns) {
    if (pattern->Notes.HeldCells() > pattern->Notes.size()) return "pattern holds more cells than its size";
    cells += pattern->Notes.HeldCells();
  }
  // The slack is granted once for the module, not per pattern.
  if (cells > int64_t{imageSize} + kCellBudgetSlack) return "pattern cells out of proportion: " + std::to_string(cells);
  return {};
}

}  // namespace nuvrel
