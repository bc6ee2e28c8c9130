/*
 * Fakes an FTDI-style USB library for the host driver, backed by simulated LegacyScanner devices.
 * Each call goes through Enter, which records the call's name in calls_ and consumes a scripted
 * failure from failures_ if one is pending. For calls that take a handle, Enter also checks that
 * the device is open and its scanner still connected. Handles are the device index plus one, so 0
 * is never valid. Queue-status polls advance the fake clock and, in trickle mode, earn a byte
 * budget that limits both what the queue reports and what reads hand out; writes are recorded and
 * passed to the scanner.
 */
#include "tg/sim/legacy/fake_ftdi.hpp"

#include <algorithm>

namespace tg::sim::legacy {

// The returned index is what Description, SerialNumber and Open take; nothing here removes a
// device, so indexes stay valid.
int FakeFtdi::AddDevice(LegacyScanner* scanner, std::string serial, std::string description) {
  devices_.push_back({scanner, std::move(serial), std::move(description)});
  return static_cast<int>(devices_.size()) - 1;
}

// While failures_ holds a positive count for this role, each call spends one and returns kIoError
// before any handle check. The call is recorded even then.
int FakeFtdi::Enter(const char* role, Handle handle, bool needsHandle) {
  calls_.emplace_back(role);
  auto it = failures_.find(role);
  if (it != failures_.end() && it->second > 0) {
    --it->second;
    return kIoError;
  }
  if (!needsHandle) return 0;
  Device* d = Find(handle);
  if (!d || !d->open) return kDeviceNotFound;
  if (d->scanner && d->scanner->Disconnected()) return kDeviceNotFound;
  return 0;
}

FakeFtdi::Device* FakeFtdi::Find(Handle handle) {
  // Valid handles run from 1 to the device count; 0 or anything larger gives null.
  if (handle == 0 || handle > devices_.size()) return nullptr;
  return &devices_[handle - 1];
}

int FakeFtdi::DeviceCount(int* count) {
  if (int r = Enter("deviceCount")) return r;
  *count = static_cast<int>(devices_.size());
  return 0;
}

int FakeFtdi::Description(int index, std::string* text) {
  if (int r = Enter("description")) return r;
  if (index < 0 || index >= static_cast<int>(devices_.size())) return kDeviceNotFound;
  *text = devices_[index].description;
  return 0;
}

int FakeFtdi::SerialNumber(int index, std::string* text) {
  if (int r = Enter("serialNumber")) return r;
  if (index < 0 || index >= static_cast<int>(devices_.size())) return kDeviceNotFound;
  *text = devices_[index].serial;
  return 0;
}

int FakeFtdi::Open(int index, Handle* handle) {
  if (int r = Enter("open")) return r;
  // A device that is already open cannot be opened a second time; that attempt reports
  // kDeviceNotFound.
  if (index < 0 || index >= static_cast<int>(devices_.size()) || devices_[index].open) return kDeviceNotFound;
  devices_[index].open = true;
  ++openHandles_;
  *handle = static_cast<Handle>(index + 1);
  return 0;
}

int FakeFtdi::Close(Handle handle) {
  if (int r = Enter("close")) return r;
  Device* d = Find(handle);
  if (!d || !d->open) return kDeviceNotFound;
  d->open = false;
  --openHandles_;
  return 0;
}

int FakeFtdi::QueueStatus(Handle handle, uint32_t* queued) {
  if (int r = Enter("queueStatus", handle, true)) return r;
  // Each poll costs pollCostMs_ of fake time and earns trickle_ bytes of budget per millisecond: a
  // trickle of 4 and a cost of 10 add 40 bytes.
  clock_.Advance(pollCostMs_);
  budget_ += uint64_t{trickle_} * pollCostMs_;
  // Enter has already checked the handle, so d is not null here.
  Device* d = Find(handle);
  // A request that failed inside the scanner fails the read of its reply.
  if (d->scanner && d->scanner->TakeFailedTransfer()) return kIoError;
  // With trickle on, the queue reports at most the budget, so the host sees bytes arrive slowly;
  // with trickle 0 it reports everything pending.
  size_t pending = d->scanner ? d->scanner->Pending() : 0;
  *queued = static_cast<uint32_t>(trickle_ ? std::min<uint64_t>(pending, budget_) : pending);
  return 0;
}

int FakeFtdi::Read(Handle handle, uint8_t* buffer, uint32_t n, uint32_t* got) {
  if (int r = Enter("read", handle, true)) return r;
  Device* d = Find(handle);
  if (d->scanner && d->scanner->TakeFailedTransfer()) return kIoError;
  // Reads are capped by the same budget and spend only what the scanner actually hands over; they
  // do not advance the clock.
  uint32_t allowed = trickle_ ? static_cast<uint32_t>(std::min<uint64_t>(n, budget_)) : n;
  *got = d->scanner ? static_cast<uint32_t>(d->scanner->Take(buffer, allowed)) : 0;
  if (trickle_) budget_ -= *got;
  return 0;
}

int FakeFtdi::Write(Handle handle, const uint8_t* data, uint32_t n, uint32_t* written) {
  if (int r = Enter("write", handle, true)) return r;
  Device* d = Find(handle);
  // Every write is kept whole in writes_, even when no scanner is attached.
  writes_.emplace_back(data, data + n);
  if (d->scanner) d->scanner->Receive(data, n);
  *written = n;
  return 0;
}

int FakeFtdi::Purge(Handle handle, uint32_t) {
  if (int r = Enter("purge", handle, true)) return r;
  Device* d = Find(handle);
  // Drains the scanner's pending output in 4096-byte chunks until nothing is left, then clears any
  // trickle budget earned so far.
  uint8_t sink[4096];
  if (d->scanner)
    while (d->scanner->Take(sink, sizeof sink) > 0) {
    }
  budget_ = 0;
  return 0;
}

int FakeFtdi::SetTimeouts(Handle handle, uint32_t readMs, uint32_t) {
  if (int r = Enter("setTimeouts", handle, true)) return r;
  // Only the read timeout is kept; the write timeout is ignored.
  readTimeoutMs_ = readMs;
  return 0;
}

int FakeFtdi::SetUsbParameters(Handle handle, uint32_t inSize, uint32_t) {
  if (int r = Enter("setUsbParameters", handle, true)) return r;
  inTransferSize_ = inSize;
  return 0;
}

// These calls change nothing: they only record the call and go through Enter's failure and handle
// checks.
int FakeFtdi::ResetDevice(Handle handle) { return Enter("resetDevice", handle, true); }
int FakeFtdi::SetLatencyTimer(Handle handle, uint8_t) { return Enter("setLatencyTimer", handle, true); }
// LatencyTimer, Query and the two version calls fill their output before Enter, so callers see the
// fixed value even when the call reports failure.
int FakeFtdi::LatencyTimer(Handle handle, uint8_t* ms) {
  *ms = 16;
  return Enter("latencyTimer", handle, true);
}
int FakeFtdi::Query(Handle handle, uint32_t* value) {
  *value = 0;
  return Enter("query", handle, true);
}
int FakeFtdi::StopInTask(Handle handle) { return Enter("stopInTask", handle, true); }
int FakeFtdi::RestartInTask(Handle handle) { return Enter("restartInTask", handle, true); }
int FakeFtdi::SetResetPipeRetryCount(Handle handle, uint32_t) { return Enter("setResetPipeRetryCount", handle, true); }
int FakeFtdi::ResetPort(Handle handle) { return Enter("resetPort", handle, true); }
int FakeFtdi::CyclePort(Handle handle) { return Enter("cyclePort", handle, true); }
int FakeFtdi::DriverVersion(Handle handle, uint32_t* version) {
  *version = 0x00020812;
  return Enter("driverVersion", handle, true);
}
int FakeFtdi::LibraryVersion(uint32_t* version) {
  *version = 0x00030216;
  return Enter("libraryVersion");
}

}  // namespace tg::sim::legacy
