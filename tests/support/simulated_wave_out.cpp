/*
 * Device calls come in on their callers' threads while Play runs on a thread of the object's own,
 * and both work on one queue of headers under mutex_. Write appends a header, Play marks the front
 * one done and drops it, and Reset does the same for the whole queue at once. One condition
 * variable carries every kind of news (a recorded call, a release, a new play time, the stop), so
 * it is signalled with notify_all and each waiter tests its own condition again. The queue holds
 * pointers, so a header must stay alive while it is queued.
 */
#include "support/simulated_wave_out.h"

#include <algorithm>

namespace nuvrel {

using platform::WaveHeader;

SimulatedWaveOut::SimulatedWaveOut() {
  player_ = std::thread([this] { Play(); });
  platform::SetWaveOutDevice(this);
}

SimulatedWaveOut::~SimulatedWaveOut() {
  platform::SetWaveOutDevice(nullptr);
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  // Joined with the lock released: Play has to take mutex_ again to leave its wait and see stop_.
  player_.join();
}

void SimulatedWaveOut::SetFailOpen(bool fail) {
  std::lock_guard<std::mutex> hold(mutex_);
  failOpen_ = fail;
}

void SimulatedWaveOut::SetPlayTime(std::chrono::milliseconds perBuffer) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    playTime_ = perBuffer;
  }
  changed_.notify_all();
}

void SimulatedWaveOut::RefuseWrite(int n) {
  std::lock_guard<std::mutex> hold(mutex_);
  refuseCountdown_ = n;
}

void SimulatedWaveOut::SetStillPlayingUnprepares(int n) {
  std::lock_guard<std::mutex> hold(mutex_);
  stillPlaying_ = n;
}

void SimulatedWaveOut::Release(int count) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // Credits add up and are kept until used, so a release that comes before the write it is meant
    // for still counts.
    released_ += count;
  }
  changed_.notify_all();
}

std::vector<SimulatedWaveOut::Call> SimulatedWaveOut::Calls() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return calls_;
}

int SimulatedWaveOut::Count(Op op) const {
  std::lock_guard<std::mutex> hold(mutex_);
  return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [op](const Call& c) { return c.What == op; }));
}

bool SimulatedWaveOut::WaitForWrites(int n, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> hold(mutex_);
  // accepted_ never goes down, so n counts from construction, not from this call; refused writes
  // are not in it.
  return changed_.wait_for(hold, timeout, [&] { return accepted_ >= n; });
}

int SimulatedWaveOut::Queued() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return static_cast<int>(queue_.size());
}

void SimulatedWaveOut::Record(const Call& call) {
  calls_.push_back(call);
  changed_.notify_all();
}

void SimulatedWaveOut::Finish(WaveHeader* header) {
  // Prepared stays set, since only UnprepareHeader clears it.
  const uint32_t flags = platform::LoadWaveFlags(*header);
  platform::StoreWaveFlags(*header, (flags & ~kInQueue) | platform::kWhdrDone);
}

uint32_t SimulatedWaveOut::Open(platform::WaveOutHandle* handle, uint32_t device, const platform::WaveFormat* format) {
  std::lock_guard<std::mutex> hold(mutex_);
  Call call{Op::Open};
  call.Device = device;
  if (format != nullptr) call.Format = *format;
  // On failure *handle is left untouched; a requested failure takes precedence over the
  // already-open answer.
  if (failOpen_ || open_) {
    call.Result = failOpen_ ? platform::kMMSysErrNoDriver : 4;  // 4: already allocated
  } else {
    open_ = true;
    *handle = &handleCell_;
    call.Handle = *handle;
  }
  Record(call);
  return call.Result;
}

uint32_t SimulatedWaveOut::GetDevCaps(uint32_t device, uint32_t* support) {
  std::lock_guard<std::mutex> hold(mutex_);
  Call call{Op::GetDevCaps};
  call.Device = device;
  *support = support_;
  Record(call);
  return 0;
}

uint32_t SimulatedWaveOut::PrepareHeader(platform::WaveOutHandle handle, WaveHeader* header, uint32_t size) {
  std::lock_guard<std::mutex> hold(mutex_);
  Call call{Op::Prepare, handle, header, size};
  platform::StoreWaveFlags(*header, platform::LoadWaveFlags(*header) | kPrepared);
  Record(call);
  return 0;
}

uint32_t SimulatedWaveOut::Write(platform::WaveOutHandle handle, WaveHeader* header, uint32_t size) {
  std::lock_guard<std::mutex> hold(mutex_);
  Call call{Op::Write, handle, header, size};
  // With RefuseWrite(2) the first write brings the count to 1 and passes, the second brings it to
  // 0 and is refused; at 0 the test is off again.
  if (refuseCountdown_ > 0 && --refuseCountdown_ == 0) {
    call.Result = 11;  // an invalid parameter: nothing is queued
  } else {
    // A reused header still carries done from its last round; left set, it would look finished
    // while queued.
    platform::StoreWaveFlags(*header, (platform::LoadWaveFlags(*header) & ~platform::kWhdrDone) | kInQueue);
    queue_.push_back(header);
    ++accepted_;
  }
  Record(call);
  return call.Result;
}

uint32_t SimulatedWaveOut::UnprepareHeader(platform::WaveOutHandle handle, WaveHeader* header, uint32_t size) {
  std::lock_guard<std::mutex> hold(mutex_);
  Call call{Op::Unprepare, handle, header, size};
  const uint32_t flags = platform::LoadWaveFlags(*header);
  // The forced answers come first and are used up even by a header that has already left the
  // queue.
  if (stillPlaying_ > 0) {
    --stillPlaying_;
    call.Result = platform::kWaveErrStillPlaying;
  } else if ((flags & kInQueue) != 0) {
    call.Result = platform::kWaveErrStillPlaying;
  } else {
    platform::StoreWaveFlags(*header, flags & ~kPrepared);
  }
  Record(call);
  return call.Result;
}

uint32_t SimulatedWaveOut::Reset(platform::WaveOutHandle handle) {
  std::lock_guard<std::mutex> hold(mutex_);
  for (WaveHeader* header : queue_) Finish(header);
  queue_.clear();
  Record(Call{Op::Reset, handle});
  return 0;
}

uint32_t SimulatedWaveOut::Close(platform::WaveOutHandle handle) {
  std::lock_guard<std::mutex> hold(mutex_);
  Call call{Op::Close, handle};
  // A refused close leaves open_ set, so a later Open fails until the queue is empty and Close is
  // called again.
  if (!queue_.empty()) {
    call.Result = platform::kWaveErrStillPlaying;
  } else {
    open_ = false;
  }
  Record(call);
  return call.Result;
}

void SimulatedWaveOut::Play() {
  std::unique_lock<std::mutex> hold(mutex_);
  while (!stop_) {
    if (queue_.empty() || (playTime_.count() < 0 && released_ == 0)) {
      changed_.wait(hold);
      continue;
    }
    if (playTime_.count() > 0) {
      // The front buffer plays for its time unless a reset takes it first.
      WaveHeader* front = queue_.front();
      const auto end = std::chrono::steady_clock::now() + playTime_;
      changed_.wait_until(hold, end, [&] { return stop_ || queue_.empty() || queue_.front() != front; });
      // The wait gave up the mutex, so a reset may have taken the front buffer; then nothing is
      // finished here and the loop starts over.
      if (stop_ || queue_.empty() || queue_.front() != front) continue;
    }
    // The play time may have turned negative during the timed wait; the buffer is then held like
    // the others.
    if (playTime_.count() < 0 && released_ == 0) continue;
    // One credit for each buffer: Release(2) with three held lets two finish.
    if (playTime_.count() < 0) --released_;
    Finish(queue_.front());
    queue_.pop_front();
    changed_.notify_all();
  }
}

}  // namespace nuvrel
