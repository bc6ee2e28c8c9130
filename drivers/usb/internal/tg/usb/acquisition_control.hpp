// The acquisition-control command (captures, presence, standby and image
// announcements) and the image read that follows an announcement.
#pragma once

#include <cstdint>

#include "tg/usb/command_caches.hpp"
#include "tg/usb/usb_link.hpp"

namespace tg::usb {

struct AcquisitionReply {
  uint32_t flags = 0;  // which fields the scanner reported (kAcqReply*)
  uint8_t presence = 0;
  StreamParams image{0, 0, 0, 0};  // the announced format, width, height and size
};

// One acquisition-control exchange with the request flags (kAcqFlag*).
// A stream request that follows a successful stream request is answered from
// the memo without an exchange. With a challenge the request carries the
// host's proof, and the answer must carry the scanner's proof of it. An
// announcement (single or stream) must report a size no larger than one
// exchange can carry, and a stream announcement its format and dimensions.
// Returns 0; ZELKUSB_ERR_NOT_READY for a challenge without a proof mask;
// ZELKUSB_ERR_LAYER2 for a wrong answer; or the exchange's status. A failure changes no cache.
int AcquisitionControl(UsbLink* link, uint32_t flags, const Challenge* challenge, AcquisitionReply& out);

// Reads size bytes of announced image. With a null buffer, or a capacity
// below size, the image goes through a temporary buffer and its first
// capacity bytes are delivered. Returns 0; ZELKUSB_ERR_LAYER2 for a size
// above one exchange or a shorter answer; ZELKUSB_ERR_NO_MEMORY; or the
// exchange's status.
int ReadImageData(UsbLink* link, uint32_t size, uint8_t* buffer, uint32_t capacity);

// Forgets the current image format and puts the scanner in standby.
int Acquisition_Standby(UsbLink* link);

}  // namespace tg::usb
