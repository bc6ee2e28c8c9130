// An in-process USB bus for the driver: a UsbBackend whose devices are
// simulated. A device has an identity (ids, strings, interfaces) and, when it
// is a current-protocol scanner, a SimUsbScanner behind its bulk endpoints.
// Other devices (other ids, broken identities) only show their descriptors.
//
// Thread-safe. The event pump waits for real (up to its time-out) so that the
// driver's service thread does not spin. When memory runs out inside it, a
// call answers kUsbErrorNoMem and changes nothing, as libusb does.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "tg/sim/sim_usb_identity.hpp"
#include "tg/sim/sim_usb_scanner.hpp"
#include "tg/usb/usb_backend.hpp"

namespace tg::sim {

class SimUsbBackend;

class SimUsbDevice {
 public:
  SimUsbDevice(SimUsbIdentity identity, std::shared_ptr<SimUsbScanner> scanner);

  const SimUsbIdentity& Identity() const { return identity_; }
  // The protocol side; null for a device that is not a scanner.
  SimUsbScanner* Scanner() const { return scanner_.get(); }

  // ---- faults: a USB library error code, 0 for none ----
  void FailOpen(int code);
  void FailConfigDescriptor(int code);
  void FailString(uint8_t index, int code);
  void FailClaim(int code);
  void FailRelease(int code);
  // Unplugged: gone from the device list, and open handles answer NO_DEVICE.
  // Either tells the bus's watcher.
  void Unplug();
  void Plug();

  // ---- observation ----
  int OpenHandles() const;
  bool InterfaceClaimed(int number) const;
  bool Plugged() const;

 private:
  friend class SimUsbBackend;
  void SetPlugged(bool plugged);

  SimUsbBackend* bus_ = nullptr;  // set when the bus adds the device
  mutable std::mutex mutex_;
  SimUsbIdentity identity_;
  std::shared_ptr<SimUsbScanner> scanner_;
  int openFault_ = 0, configFault_ = 0, claimFault_ = 0, releaseFault_ = 0;
  std::vector<std::pair<uint8_t, int>> stringFaults_;
  bool plugged_ = true;
  int openHandles_ = 0;
  std::multiset<int> claimed_;
};

class SimUsbBackend final : public usb::UsbBackend {
 public:
  SimUsbBackend() = default;
  ~SimUsbBackend() override;

  // Devices appear in the device list in the order they were added.
  SimUsbDevice& AddDevice(SimUsbIdentity identity, std::shared_ptr<SimUsbScanner> scanner = nullptr);
  // A current-protocol scanner with a fresh SimUsbScanner.
  SimUsbDevice& AddScanner();

  // Sees every device of the bus, in the order added, after a device was
  // added, plugged or pulled; calls never overlap, and a watcher is called
  // at once when it is set. An empty watcher ends the watching: once
  // watch() returns, the one before is no longer called.
  using Watcher = std::function<void(const std::vector<const SimUsbDevice*>& devices)>;
  void Watch(Watcher watcher);

  // ---- faults ----
  void FailInit(int code);
  void FailDeviceList(int code);
  // The next event pump returns this code (wakes a waiting pump at once).
  void InjectEventError(int code);

  // ---- observation ----
  int LiveContexts() const;
  uint64_t EventPumps() const;
  bool EventErrorPending() const;
  int LogLevel() const;

  // ---- UsbBackend ----
  int Init(usb::UsbContext** ctx) override;
  void Exit(usb::UsbContext* ctx) override;
  int SetLogLevel(usb::UsbContext* ctx, int level) override;
  bool LogLevelFixedByEnvironment() override { return false; }
  int GetDeviceList(usb::UsbContext* ctx, std::vector<usb::UsbDevice*>& out) override;
  void FreeDeviceList(std::vector<usb::UsbDevice*>& list) override;
  int GetDeviceDescriptor(usb::UsbDevice* device, usb::UsbDeviceDescriptor& out) override;
  int GetConfigDescriptor(usb::UsbDevice* device, uint8_t index, usb::UsbConfigDescriptor& out) override;
  int Open(usb::UsbDevice* device, usb::UsbDeviceHandle** handle) override;
  void Close(usb::UsbDeviceHandle* handle) override;
  int GetStringDescriptorAscii(usb::UsbDeviceHandle* handle, uint8_t index, uint8_t* data, int length) override;
  int ClaimInterface(usb::UsbDeviceHandle* handle, int number) override;
  int ReleaseInterface(usb::UsbDeviceHandle* handle, int number) override;
  int BulkTransfer(usb::UsbDeviceHandle* handle, uint8_t endpoint, uint8_t* data, int length, int* transferred,
                   unsigned timeoutMs) override;
  int HandleEventsTimeoutCompleted(usb::UsbContext* ctx, long timeoutUs, int* completed) override;

 private:
  friend class SimUsbDevice;
  struct Handle;
  Handle* HandleOf(usb::UsbDeviceHandle* h);
  int Transfer(usb::UsbDeviceHandle* handle, uint8_t endpoint, uint8_t* data, int length, int* transferred);
  // Shows the bus to the watcher; call without holding mutex_.
  void Changed();

  mutable std::mutex mutex_;
  std::condition_variable eventWake_;
  std::vector<std::unique_ptr<SimUsbDevice>> devices_;
  std::set<Handle*> handles_;
  int initFault_ = 0, listFault_ = 0, eventError_ = 0;
  int contexts_ = 0;
  int logLevel_ = 0;
  uint64_t eventPumps_ = 0;
  std::mutex watcherMutex_;  // held while the watcher runs
  Watcher watcher_;
};

}  // namespace tg::sim
