// Capture, presence, standby and the two image transfers.
#include <algorithm>

#include "link/session_state.hpp"
#include "tg/usb/acquisition_control.hpp"
#include "tg/usb/command_ids.hpp"

namespace tg::usb {
namespace {

int CaptureImage(UsbLink* link) {
  // The current format is reset even when the capture then fails. The next TransferStream then
  // compares kNoImageFormat with the remembered stream format, so it asks for a fresh announcement
  // unless that memo also holds kNoImageFormat.
  Caches().SetCurrentImageFormat(kNoImageFormat);
  AcquisitionReply reply;
  return AcquisitionControl(link, kAcqFlagCapture, nullptr, reply);
}

int GetPresence(UsbLink* link, uint8_t* presence) {
  AcquisitionReply reply;
  const int r = AcquisitionControl(link, kAcqFlagPresence, nullptr, reply);
  // *presence is written only on success, with a non-null pointer, and when the reply flags mark
  // presence as valid; otherwise it keeps the caller's value.
  if (r == ZELKUSB_OK && presence && (reply.flags & kAcqReplyPresence)) *presence = reply.presence;
  return r;
}

int TransferSingle(UsbLink* link, const uint8_t* challenge, uint32_t capacity, uint8_t* buffer, uint32_t* size) {
  if (!size) return ZELKUSB_ERR_ARGUMENT;
  Challenge given{};
  // A null challenge sends the request without one; otherwise the caller must supply given.size()
  // bytes, all of which are copied.
  if (challenge) std::copy_n(challenge, given.size(), given.begin());
  AcquisitionReply reply;
  const int r = AcquisitionControl(link, kAcqFlagSingleTransfer, challenge ? &given : nullptr, reply);
  if (r != ZELKUSB_OK) return r;
  *size = reply.image.size;
  // *size already holds the announced size when the data read starts, so it stays set even if
  // ReadImageData fails.
  return ReadImageData(link, *size, buffer, capacity);
}

// The scanner announces a stream frame once per image format: while the
// format last set is the announced one, frames are read without asking again.
int TransferStream(UsbLink* link, uint32_t capacity, uint8_t* format, uint32_t* width, uint32_t* height, uint32_t* size,
                   uint8_t* buffer) {
  // All four outputs are required. They are zeroed before any exchange, so every later failure
  // returns with them at zero.
  if (!format || !width || !height || !size) return ZELKUSB_ERR_ARGUMENT;
  *format = 0;
  *width = *height = *size = 0;
  StreamParams stream = Caches().Stream();
  // A fresh announcement is requested only when the current format differs from the memo. The memo
  // then takes the reply's parameters, so further calls in that same format skip the request.
  if (Caches().CurrentImageFormat() != stream.format) {
    AcquisitionReply reply;
    if (const int r = AcquisitionControl(link, kAcqFlagStreamTransfer, nullptr, reply); r != ZELKUSB_OK) return r;
    stream = reply.image;
    Caches().SetStream(stream);
  }
  // A remembered announcement is read with its stored size. The outputs are filled only after the
  // read succeeds.
  if (const int r = ReadImageData(link, stream.size, buffer, capacity); r != ZELKUSB_OK) return r;
  *format = stream.format;
  *width = stream.width;
  *height = stream.height;
  *size = stream.size;
  return ZELKUSB_OK;
}

}  // namespace
}  // namespace tg::usb

using tg::usb::Boundary_Run;

// Each exported entry point forwards its arguments unchanged to the function of the same purpose,
// run through Boundary_Run.
extern "C" ZELKUSB_API int ZELKUSB_CaptureImage(UsbLink* link) {
  return Boundary_Run([&] { return tg::usb::CaptureImage(link); });
}

extern "C" ZELKUSB_API int ZELKUSB_GetPresence(UsbLink* link, uint8_t* presence) {
  return Boundary_Run([&] { return tg::usb::GetPresence(link, presence); });
}

// Standby has no local wrapper: it goes straight to Acquisition_Standby.
extern "C" ZELKUSB_API int ZELKUSB_SetStandby(UsbLink* link) {
  return Boundary_Run([&] { return tg::usb::Acquisition_Standby(link); });
}

extern "C" ZELKUSB_API int ZELKUSB_TransferImageSingle(UsbLink* link, const uint8_t* challenge, uint32_t capacity,
                                                       uint8_t* buffer, uint32_t* size) {
  return Boundary_Run([&] { return tg::usb::TransferSingle(link, challenge, capacity, buffer, size); });
}

extern "C" ZELKUSB_API int ZELKUSB_TransferImageStream(UsbLink* link, uint32_t capacity, uint8_t* format,
                                                       uint32_t* width, uint32_t* height, uint32_t* size,
                                                       uint8_t* buffer) {
  return Boundary_Run([&] { return tg::usb::TransferStream(link, capacity, format, width, height, size, buffer); });
}
