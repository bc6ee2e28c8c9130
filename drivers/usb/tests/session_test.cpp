// The ZELKUSB_* lifetime: initialise and finalise, the executor's busy retry
// on a fake clock, the service thread and its fatal event error.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "sim_fixture.hpp"
#include "tg/usb/protocol.hpp"

namespace tg::usb::testing {
namespace {

// Injects an event error and waits, however long the service thread takes
// on a busy machine, until the thread has taken it and then either stopped
// (a fatal error) or pumped again (a tolerated one).
void InjectEventErrorAndWait(sim::SimUsbBackend& backend, int code) {
  backend.InjectEventError(code);
  // The loop ends once the service has failed, or once the error is no longer pending and the pump
  // count is at least two above the count read here. For example, with 10 pumps read here, it
  // waits for 12.
  const uint64_t pumps = backend.EventPumps();
  while (!Session_ServiceFailed() && (backend.EventErrorPending() || backend.EventPumps() <= pumps + 1))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Gives the lifetime tests their own suite name on the shared simulated session.
class Session : public SimSessionTest {};

// busyAnswers: busy replies before a normal one. attempts: commands the scanner receives. sleptMs:
// total fake-clock sleep for the row.
struct BusyCase {
  uint32_t busyAnswers;
  int status;
  size_t attempts;
  uint64_t sleptMs;
};

TEST_F(Session, BusyScannerIsRetriedWithGrowingSleepsUntilTheBudgetIsSpent) {
  // The n-th retry sleeps 20·n ms. With 2 busy answers the sleeps are 20+40=60; with 31 they are
  // 20·(1+…+31)=9920. With 32 or more the budget ends at 32 attempts, after a last sleep of 640
  // that gives 20·528=10560, and no 33rd command is sent.
  const BusyCase cases[] = {
      {0, ZELKUSB_OK, 1, 0},
      {1, ZELKUSB_OK, 2, 20},
      {2, ZELKUSB_OK, 3, 60},
      {31, ZELKUSB_OK, 32, 9920},
      {32, ZELKUSB_ERR_DEVICE_STATUS, 32, 10560},
      {1000, ZELKUSB_ERR_DEVICE_STATUS, 32, 10560},
  };
  // One link serves every row, so counts and sleeps are measured as differences from before each
  // row.
  UsbLink* link = Open();
  for (const auto& c : cases) {
    Scanner().AnswerBusy(c.busyAnswers);
    const size_t before = Scanner().CommandCount();
    const uint64_t sleptBefore = clock_.TotalSleptMs();
    // Starts at 99 so the test can tell that the driver also writes 0 on success.
    uint32_t deviceStatus = 99;
    EXPECT_EQ(ExecuteCommand(link, kEchoCommand, nullptr, 0, false, nullptr, 0, nullptr, &deviceStatus), c.status)
        << c.busyAnswers << " busy answers";
    EXPECT_EQ(deviceStatus, c.status == ZELKUSB_OK ? 0u : kDeviceStatusBusy);
    EXPECT_EQ(Scanner().CommandCount() - before, c.attempts) << c.busyAnswers << " busy answers";
    EXPECT_EQ(clock_.TotalSleptMs() - sleptBefore, c.sleptMs) << c.busyAnswers << " busy answers";
    // Clears busy answers the row left unused (the 1000 row leaves 968) so they cannot reach the
    // next row.
    Scanner().AnswerBusy(0);
  }
}

TEST_F(Session, OtherDeviceStatusesAreNotRetried) {
  UsbLink* link = Open();
  // Status 7 is neither retried nor slept on: one command, no call to the fake clock.
  Scanner().AnswerStatus(7, 5);
  uint32_t deviceStatus = 0;
  EXPECT_EQ(ExecuteCommand(link, kEchoCommand, nullptr, 0, false, nullptr, 0, nullptr, &deviceStatus),
            ZELKUSB_ERR_DEVICE_STATUS);
  EXPECT_EQ(deviceStatus, 7u);
  EXPECT_EQ(Scanner().CommandCount(), 1u);
  EXPECT_EQ(clock_.SleepCount(), 0u);
}

TEST_F(Session, CommandsOutsideTheLifetimeReturn12WithoutBlocking) {
  UsbLink* link = Open();
  ZELKUSB_Finalize();
  // After Finalize, a link that was valid before is refused as not ready, not as an unknown
  // handle.
  EXPECT_EQ(ExecuteCommand(link, kEchoCommand, nullptr, 0, false, nullptr, 0), ZELKUSB_ERR_NOT_READY);
  UsbLink* other = nullptr;
  EXPECT_EQ(ZELKUSB_OpenDevice(&other, nullptr), ZELKUSB_ERR_NOT_READY);
  EXPECT_EQ(ZELKUSB_CloseDevice(link), ZELKUSB_ERR_NOT_READY);
  EXPECT_EQ(Session_State(), kStateNotInitialised);
}

TEST_F(Session, NullOrUnknownLinkReturns5) {
  EXPECT_EQ(ExecuteCommand(nullptr, kEchoCommand, nullptr, 0, false, nullptr, 0), ZELKUSB_ERR_NULL_HANDLE);
  UsbLink stranger;
  // A link that OpenDevice never returned is refused like null, before any command reaches the
  // scanner.
  EXPECT_EQ(ExecuteCommand(&stranger, kEchoCommand, nullptr, 0, false, nullptr, 0), ZELKUSB_ERR_NULL_HANDLE);
  EXPECT_EQ(Scanner().CommandCount(), 0u);
}

TEST_F(Session, SecondInitializeChangesNothing) {
  // Created after SetUp's Initialize, so the BEGIN line checked here comes from the second call.
  LogCapture log;
  EXPECT_EQ(ZELKUSB_Initialize(), ZELKUSB_OK);
  EXPECT_EQ(backend_.LiveContexts(), 1);
  EXPECT_TRUE(log.Contains("WRN ZELKUSB_Initialize() already called"));
  EXPECT_TRUE(log.Contains("DBG ZELKUSB_Initialize -- BEGIN"));
}

TEST_F(Session, FailedUsbInitialisationFinalisesAndMapsTheError) {
  ZELKUSB_Finalize();
  // An access failure of the USB library maps to 203. The session finalises itself, leaving no
  // context behind.
  backend_.FailInit(kUsbErrorAccess);
  LogCapture log;
  EXPECT_EQ(ZELKUSB_Initialize(), 203);
  EXPECT_EQ(Session_State(), kStateNotInitialised);
  EXPECT_EQ(backend_.LiveContexts(), 0);
  EXPECT_TRUE(log.Contains("ERR Unable to initialize libusb"));
  EXPECT_TRUE(log.Contains("DBG ZELKUSB_Finalize -- END"));
  // Clears the injected failure and initialises again so TearDown has a session to finalise.
  backend_.FailInit(0);
  EXPECT_EQ(ZELKUSB_Initialize(), ZELKUSB_OK);
}

TEST_F(Session, FinalizeEndsTheContextAndClosesScannersLeftOpen) {
  UsbLink* link = Open();
  EXPECT_EQ(device_->OpenHandles(), 1);
  ZELKUSB_Finalize();
  EXPECT_EQ(backend_.LiveContexts(), 0);
  EXPECT_EQ(device_->OpenHandles(), 0);
  EXPECT_FALSE(device_->InterfaceClaimed(1));
  ASSERT_EQ(ZELKUSB_Initialize(), ZELKUSB_OK);
  // The handle from before Finalize stays refused in the new session.
  EXPECT_EQ(ZELKUSB_CloseDevice(link), ZELKUSB_ERR_NULL_HANDLE) << "a handle of an ended session is refused";
}

TEST_F(Session, UsbLogLevelIsAppliedClampedToFour) {
  // The second argument is the USB library level, clamped to 0..4 before it is applied.
  ZELKUSB_SetLogLevel(0, 9);
  EXPECT_EQ(backend_.LogLevel(), 4);
  ZELKUSB_SetLogLevel(0, -3);
  EXPECT_EQ(backend_.LogLevel(), 0);
  ZELKUSB_SetLogLevel(0, 3);
  ZELKUSB_Finalize();
  // With no context the level is only stored; Initialize applies it.
  ZELKUSB_SetLogLevel(0, 2);
  EXPECT_EQ(backend_.LogLevel(), 3) << "stored, not applied, while no context exists";
  ASSERT_EQ(ZELKUSB_Initialize(), ZELKUSB_OK);
  EXPECT_EQ(backend_.LogLevel(), 2) << "applied when the context is created";
  // Leaves the USB level at 0 for the rest of the fixture.
  ZELKUSB_SetLogLevel(0, 0);
}

TEST_F(Session, DisconnectedScannerFailsWithTheMappedUsbError) {
  UsbLink* link = Open();
  device_->Unplug();
  EXPECT_EQ(ExecuteCommand(link, kEchoCommand, nullptr, 0, false, nullptr, 0), 204);
  UsbLink* again = nullptr;
  EXPECT_EQ(ZELKUSB_OpenDevice(&again, nullptr), ZELKUSB_ERR_NOT_FOUND);
  // The close still releases the handle even though it returns the mapped error, as the handle
  // count shows.
  EXPECT_EQ(ZELKUSB_CloseDevice(link), 204) << "the release fails; the handle is closed all the same";
  EXPECT_EQ(device_->OpenHandles(), 0);
}

TEST_F(Session, FatalEventErrorGives13UntilAScannerIsOpenedAgain) {
  UsbLink* link = Open();
  // The threshold is the error level, so only error lines are captured.
  LogCapture log(ZELKUSB_LOG_ERROR);
  InjectEventErrorAndWait(backend_, kUsbErrorIo);
  ASSERT_TRUE(Session_ServiceFailed());
  EXPECT_TRUE(log.Contains("ERR handle_events() error, erro = -1"));
  const size_t sent = Scanner().CommandCount();
  EXPECT_EQ(ExecuteCommand(link, kEchoCommand, nullptr, 0, false, nullptr, 0), ZELKUSB_ERR_SERVICE_FAILED);
  // The service failure is checked before the handle, so even a null link gets
  // ZELKUSB_ERR_SERVICE_FAILED rather than ZELKUSB_ERR_NULL_HANDLE, and nothing is sent.
  EXPECT_EQ(ExecuteCommand(nullptr, kEchoCommand, nullptr, 0, false, nullptr, 0), ZELKUSB_ERR_SERVICE_FAILED);
  EXPECT_EQ(Scanner().CommandCount(), sent);

  // The failure survives a new session ...
  ZELKUSB_Finalize();
  ASSERT_EQ(ZELKUSB_Initialize(), ZELKUSB_OK);
  EXPECT_TRUE(Session_ServiceFailed());
  // ... and ends with the next successful open.
  UsbLink* reopened = Open();
  EXPECT_FALSE(Session_ServiceFailed());
  EXPECT_EQ(ExecuteCommand(reopened, kEchoCommand, nullptr, 0, false, nullptr, 0), ZELKUSB_OK);
}

TEST_F(Session, TransientEventErrorsKeepTheServiceRunning) {
  // The session must still be running after each of these four codes.
  for (int code : {kUsbErrorBusy, kUsbErrorTimeout, kUsbErrorOverflow, kUsbErrorInterrupted}) {
    InjectEventErrorAndWait(backend_, code);
    ASSERT_FALSE(Session_ServiceFailed()) << code;
  }
  // The no-device code does stop the service, yet a new Open still succeeds.
  InjectEventErrorAndWait(backend_, kUsbErrorNoDevice);
  EXPECT_TRUE(Session_ServiceFailed()) << "the thread was still pumping";
  UsbLink* link = Open();
  EXPECT_NE(link, nullptr);
}

}  // namespace
}  // namespace tg::usb::testing
