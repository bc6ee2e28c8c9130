// The boundary of the driver's exported calls: nothing thrown inside one
// reaches its caller. Memory that cannot be had, the only thing the driver's
// code throws, is a failure of the driver's own means: the call answers
// kStatusLowLevel (-1), as a request the request thread could not take does.
// A call on the process's driver is one DriverCall: its waits on a scanner
// that does not answer are bounded, and memory that ran out in a step it
// went on after (on the request thread, in a device operation of the image
// steps, which then leave the scanner as they found it) makes it answer -1
// too, whatever it made of that step.
#pragma once

#include "exports/deliverable.hpp"
#include "tg/common/export_boundary.hpp"

namespace tg::legacy {

// body(): an export that needs nothing of the process's driver.
template <typename Body>
int Export_Guard(Body&& body) noexcept {
  return tg::Boundary_Guard([] { return kStatusLowLevel; }, body);
}

// body(the process's deliverable), made by the first call.
template <typename Body>
int Export_Call(Body&& body) noexcept {
  return Export_Guard([&] {
    LegacyDeliverable& d = Driver();
    const DriverCall call(*d.session);
    const int status = body(d);
    return call.MetNoMemory() ? kStatusLowLevel : status;
  });
}

// body(the session, selection and channel calls).
template <typename Body>
int Export_Driver(Body&& body) noexcept {
  return Export_Call([&](LegacyDeliverable& d) { return body(*d.driver); });
}

// body(the capture, transfer and image-setting calls).
template <typename Body>
int Export_Imaging(Body&& body) noexcept {
  return Export_Call([&](LegacyDeliverable& d) { return body(*d.imaging); });
}

}  // namespace tg::legacy
