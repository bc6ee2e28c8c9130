#include "tg/enrollment/dialog/enrollment_dialog.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "tg/enrollment/positions.hpp"
#include "tg/enrollment/ui_texts.hpp"

namespace tg::enrollment::dialog {
namespace {

constexpr int kTextStop = 1, kTextAcquire = 2, kTextStart = 3, kTextNext = 4, kTextSequence = 5, kTextContrast = 6,
              kTextNormal = 7, kTextAutomatic = 8, kTextMaximum = 9, kTextClose = 10, kTextCancel = 11,
              kTextSelected = 12, kTextDelete = 14, kTextSelectFinger = 16, kTextNoImage = 17, kTextOneImage = 18,
              kTextDeleteCaption = 30, kTextDeleteQuestion = 31, kTextEnrolment = 32, kTextPreview = 33,
              kTextNoScanner = 41, kTextIndex = 42, kTextMiddle = 43, kTextRing = 44, kTextLittle = 45, kTextThumb = 46,
              kTextRight = 47, kTextLeft = 48, kTextBadFinger = 56;

// The scores below this are poor on the 0-100 scale of the NFIQ tool.
constexpr int kPoorScore = 20;
constexpr int kGoodQuality = 30;

const char* Text(int id) { return GetUIString(id); }

// The fingers of a slap in its feedback columns (-1 no finger).
std::array<int, 4> SlapColumns(int position) {
  switch (position) {
    case kBothThumbs:
      return {-1, kLeftThumb, kRightThumb, -1};
    case kLeftFour:
      return {kLeftLittle, kLeftRing, kLeftMiddle, kLeftIndex};
    case kRightFour:
      return {kRightIndex, kRightMiddle, kRightRing, kRightLittle};
    default:
      return {-1, -1, -1, -1};
  }
}

// The plain fingers whose slots a deletion of position also empties.
std::vector<int> FingersOf(int position) {
  if (position >= 0 && position < kFingerCount) return {position};
  if (position == kLeftFour) return {0, 1, 2, 3};
  if (position == kRightFour) return {6, 7, 8, 9};
  if (position == kBothThumbs) return {4, 5};
  return {};
}

}  // namespace

CaptureSequence BuildSequence(int flags) {
  CaptureSequence s;
  s.next.fill(-1);
  const auto ring = [&](std::initializer_list<int> order) {
    const std::vector<int> v(order);
    s.first = v.front();
    for (size_t i = 0; i < v.size(); ++i) s.next[size_t(v[i])] = v[(i + 1) % v.size()];
  };
  if ((flags & (kFlagSlaps | kFlagRolled)) == kFlagSlaps) {
    ring({14, 13, 12});
  } else if (flags & kFlagSlaps) {
    ring({5, 6, 7, 8, 9, 4, 3, 2, 1, 0, 14, 13, 12, 11, 10});
  } else {
    ring({5, 6, 7, 8, 9, 4, 3, 2, 1, 0});
  }
  return s;
}

bool IsPositionEnabled(int flags, int position) {
  if (position >= 0 && position < kFingerCount) return (flags >> position) & 1;
  if (position == kLeftPalm || position == kRightPalm) return flags & kFlagPalms;
  if (position >= kBothThumbs && position <= kRightFour) return flags & kFlagSlaps;
  return false;
}

bool IsSingleFingerMode(int flags) {
  for (int k = 0; k < kFingerCount; ++k) {
    if (flags == 1 << k) return true;
  }
  return false;
}

void DownscaleForDisplay(const uint8_t* pixels, int w, int h, uint8_t* out, int tw, int* th) {
  const float ratio = std::max(float(w) / float(tw), float(h) / float(*th));
  const int rows = int(float(h) / ratio), columns = std::min(int(float(w) / ratio), tw);
  if (rows < *th) *th = rows;
  for (int i = 0; i < *th; ++i) {
    // The 2 x 2 block stays inside the image on its last row and column.
    const int r0 = std::min(int(float(i) * ratio), h - 1), r1 = std::min(r0 + 1, h - 1);
    uint8_t* row = out + size_t(i) * size_t(tw);
    for (int j = 0; j < columns; ++j) {
      const int c0 = std::min(int(float(j) * ratio), w - 1), c1 = std::min(c0 + 1, w - 1);
      const int sum = pixels[size_t(r0) * size_t(w) + size_t(c0)] + pixels[size_t(r0) * size_t(w) + size_t(c1)] +
                      pixels[size_t(r1) * size_t(w) + size_t(c0)] + pixels[size_t(r1) * size_t(w) + size_t(c1)];
      row[j] = uint8_t(sum >> 2);
    }
    std::fill(row + columns, row + tw, uint8_t(255));
  }
}

DlgARQ::DlgARQ(ScannerSelector selector, platform::Clock& clock, const HandMapPictures& pictures)
    : selector_(std::move(selector)),
      clock_(clock),
      handMap_(pictures),
      bars_{ui::GradientBar(120, 16), ui::GradientBar(120, 16), ui::GradientBar(120, 16), ui::GradientBar(120, 16)} {
  sequence_ = BuildSequence(flags_);
  panel_.SetRepaintRequest([this] { Repaint(); });
}

DlgARQ::~DlgARQ() {
  // The scanner object outlives the dialog: it keeps neither the panel nor
  // a way back to the dialog.
  if (device_) {
    if (running_) device_->AbortCapture();
    if (panelAttached_) device_->SetPreviewPanel(nullptr);
    device_->SetDeviceButtonSink({});
  }
  panel_.SetRepaintRequest({});
}

void DlgARQ::SetupDialog(int deviceType, int editFlag, int flags, AfisImageStore* store) {
  deviceType_ = deviceType;
  editFlag_ = editFlag;
  flags_ = flags;
  store_ = store;
  device_ = nullptr;
  result_ = 0;
  handMap_.ShowSlapsOnly(flags == kFlagSlaps);
  sequence_ = BuildSequence(flags);
}

void DlgARQ::SetPlacement(void* parent, int x, int y) {
  parent_ = parent;
  x_ = x;
  y_ = y;
}

ControlState& DlgARQ::MutableControl(int id) { return controls_[id]; }

const ControlState& DlgARQ::Control(int id) const {
  const auto it = controls_.find(id);
  return it == controls_.end() ? noControl_ : it->second;
}

void DlgARQ::SetText(int id, int textId) { MutableControl(id).text = Text(textId); }
void DlgARQ::Enable(int id, bool on) { MutableControl(id).enabled = on; }
void DlgARQ::Show(int id, bool on) { MutableControl(id).visible = on; }

void DlgARQ::Repaint() {
  if (host_) host_->Repaint();
}

int DlgARQ::SlotInfo(int position, int* state, int* quality, int* nfiq) const {
  *state = *quality = *nfiq = 0;
  if (!store_) return -1;
  return UsesOtherHalf(position) ? store_->StoreInfoOther(position, state, quality, nfiq)
                                 : store_->StoreInfoPlain(position, state, quality, nfiq);
}

void DlgARQ::OnInitDialog(EnrollmentDialogHost& host) {
  host_ = &host;
  MutableControl(kIdStatusLine).text = Text(kTextSelectFinger);
  MutableControl(kIdEmptyLine).text.clear();
  for (ui::GradientBar& b : bars_) {
    b.SetBarColours({0xFF, 0x40, 0x00}, {0x00, 0xFF, 0x00});
    b.SetTextColour({0x00, 0x00, 0x80});
    b.SetRestColours({0xE1, 0xDC, 0xD2}, {0xE1, 0xDC, 0xD2});
    b.SetPaintRest(true);
    b.SetShowText(true);
    b.SetRange(0, 100);
  }
  SetText(kIdAcquire, kTextAcquire);
  SetText(kIdStop, kTextStop);
  SetText(kIdDelete, kTextDelete);
  SetText(kIdStart, kTextStart);
  SetText(kIdNext, kTextNext);
  SetText(kIdClose, kTextClose);
  SetText(kIdCancel, kTextCancel);
  SetText(kIdContrastNormal, kTextNormal);
  SetText(kIdContrastAutomatic, kTextAutomatic);
  SetText(kIdContrastMaximum, kTextMaximum);
  SetText(kIdSequenceGroup, kTextSequence);
  SetText(kIdContrastGroup, kTextContrast);
  SetText(kIdSelectedGroup, kTextSelected);
  for (int c = 0; c < 4; ++c) {
    MutableControl(kIdScores[size_t(c)]).text = "-";
    MutableControl(kIdNfiqLabels[size_t(c)]).text = "NFIQ:";
  }

  const DeviceButtonSink buttons = [this](int code) { QueueDeviceAction(code); };
  device_ = selector_ ? selector_(deviceType_, flags_, store_, buttons, &rollFlag_) : nullptr;
  if (!device_) {
    host.Warn(Text(kTextEnrolment), Text(kTextNoScanner));
    device_ = selector_ ? selector_(kDeviceNone, flags_, store_, buttons, &rollFlag_) : nullptr;
    deviceType_ = kDeviceNone;
  }
  if (!device_) rollFlag_ = 0;
  RefreshDoneFlags();
  caption_ = Text(deviceType_ != kDeviceNone ? kTextEnrolment : kTextPreview);
  RefreshButtons(true);
  ShowFingerLabels(-1);
  still_ = ui::Canvas();
  stillShown_ = true;
  ShowStatusText(current_ >= 0 && done_[size_t(current_.load())]);
  if (current_ < 0) MutableControl(kIdStatusLine).text = Text(kTextSelectFinger);
}

int DlgARQ::NextPending() const {
  const int current = current_;
  const int start = current < 0 || sequence_.next[size_t(current)] < 0 ? sequence_.first : current;
  if (start < 0) return -1;
  const auto pending = [&](int p) { return !done_[size_t(p)] && Enabled(p); };
  for (int p = sequence_.next[size_t(start)]; p >= 0 && p != start; p = sequence_.next[size_t(p)]) {
    if (pending(p)) return p;
  }
  return pending(start) ? start : -1;
}

int DlgARQ::AdvanceToPending() {
  int current = current_;
  if (current < 0 || sequence_.next[size_t(current)] < 0) current_ = current = sequence_.first;
  if (current < 0) return -1;
  if (done_[size_t(current)] || !Enabled(current)) {
    current = NextPending();
    if (current < 0) return -1;
  }
  SelectPosition(current);
  return 0;
}

void DlgARQ::GoToPrevious() {
  const int current = current_;
  if (current < 0 || sequence_.next[size_t(current)] < 0) return;
  if (running_) EndCapture();
  for (int p = 0; p < kPlatenIndexCount; ++p) {
    if (sequence_.next[size_t(p)] != current) continue;
    SelectPosition(p);
    BeginCapture();
    return;
  }
}

void DlgARQ::ShowDeviceError(int status) {
  MutableControl(kIdStatusLine).text = DeviceErrorText(status);
  Repaint();
}

void DlgARQ::AttachPanel(bool on) {
  if (!device_ || panelAttached_ == on) return;
  device_->SetPreviewPanel(on ? &panel_ : nullptr);
  panelAttached_ = on;
}

void DlgARQ::BeginCapture() {
  for (int id : kIdScores) MutableControl(id).text = "-";
  if (!device_) return;
  device_->SetContrastMode(contrastChoice_);
  panel_.ResetPanel();
  AttachPanel(true);
  stillShown_ = false;
  forced_ = 0;
  running_ = 1;
  const int status = device_->StartCapture(current_, 0);
  result_ = status;
  if (status != 0) {
    running_ = 0;
    // Nothing feeds the panel now.
    AttachPanel(false);
    stillShown_ = true;
    ShowDeviceError(status);
    return;
  }
  host_->SetTimer(kCaptureTimerMs);
  for (int id : {kIdDelete, kIdStart, kIdNext}) Enable(id, false);
  for (int id : {kIdAcquire, kIdStop}) Enable(id, true);
  for (int id : {kIdContrastNormal, kIdContrastAutomatic, kIdContrastMaximum}) Enable(id, false);
  Repaint();
}

void DlgARQ::FinishCapture() {
  host_->KillTimer();
  AttachPanel(false);
  stillShown_ = true;
  int finished = 0;
  const int status = device_->PollCapture(&finished);
  result_ = status;
  running_ = 0;
  forced_ = 0;
  if (status != 0) {
    ShowDeviceError(status);
    RefreshButtons(false);
    return;
  }
  RefreshDoneFlags();
  SelectPosition(current_);
}

int DlgARQ::EndCapture() {
  RefreshButtons(false);
  if (!running_) return 0;
  running_ = 0;
  forced_ = 0;
  host_->KillTimer();
  const int status = device_ ? device_->AbortCapture() : 0;
  AttachPanel(false);
  stillShown_ = true;
  RefreshDoneFlags();
  Repaint();
  return status;
}

void DlgARQ::OnStart() {
  if (current_ < 0) {
    current_ = sequence_.first;
    if (AdvanceToPending() < 0) return;
  }
  if (current_ < 0) return;
  SelectPosition(current_);
  BeginCapture();
}

void DlgARQ::OnAcquire() {
  host_->SetWaitCursor(true);
  if (running_ && device_) {
    const bool force = current_ > 9 || !forced_;
    if (force) {
      if (current_ <= 9) forced_ = 1;
      const int status = device_->ForceCapture();
      result_ = status;
      if (status != 0) ShowDeviceError(status);
    }
  }
  host_->SetWaitCursor(false);
}

void DlgARQ::OnStop() {
  EndCapture();
  if (current_ >= 0) SelectPosition(current_);
}

void DlgARQ::OnNext() {
  if (current_ < 0) return;
  if (running_) EndCapture();
  current_ = sequence_.next[size_t(current_.load())];
  if (AdvanceToPending() < 0) {
    Enable(kIdNext, false);
    Repaint();
    return;
  }
  SelectPosition(current_);
  BeginCapture();
}

void DlgARQ::OnDelete() {
  const int p = current_;
  if (p < 0 || !store_) return;
  if (!host_->AskYesNo(Text(kTextDeleteCaption), Text(kTextDeleteQuestion))) return;
  if (UsesOtherHalf(p)) {
    store_->StoreClearOther(p);
    // A palm has no plain finger to go with it.
    if (flags_ & kFlagSlaps) {
      for (int f : FingersOf(p)) store_->StoreClearPlain(f);
    }
  } else {
    store_->StoreClearPlain(p);
  }
  RefreshDoneFlags();
  SelectPosition(p);
}

void DlgARQ::OnClose() {
  EndCapture();
  host_->EndDialog(result_);
}

void DlgARQ::OnCancel() {
  EndCapture();
  result_ = kDialogCancelled;
  if (store_) store_->StoreReset();
  host_->EndDialog(result_);
}

void DlgARQ::SetContrastChoice(int choice) { contrastChoice_ = std::clamp(choice, 0, 2); }

void DlgARQ::OnTimer() {
  if (running_ && device_) {
    int finished = 0;
    device_->PollCapture(&finished);
    if (finished) FinishCapture();
  }
  switch (pendingAction_.exchange(kActionNone)) {
    case kActionStartOrAcquire:
      running_ ? OnAcquire() : OnStart();
      break;
    case kActionNext:
      OnNext();
      break;
    case kActionPrevious:
      GoToPrevious();
      break;
    case kActionStop:
      OnStop();
      break;
    default:
      break;
  }
}

void DlgARQ::QueueDeviceAction(int code) {
  std::lock_guard<std::mutex> lock(actionMutex_);
  if (pendingAction_ != kActionNone) return;
  std::printf("ActionCode %d, (prev: %d)\n", code, 0);
  std::fflush(stdout);
  const uint64_t now = clock_.NowMs();
  const std::optional<uint64_t> previous = previousActionMs_;
  previousActionMs_ = now;
  if (previous && now - *previous < 1000) return;
  const int current = current_;
  if (code == kActionStartOrAcquire && running_ && current >= 0 && current <= 9 && forced_) return;
  pendingAction_ = code;
  if (!running_ && host_) host_->SetTimerFromAnyThread(kCaptureTimerMs);
}

void DlgARQ::SelectPosition(int position) {
  if (position < 0 || position >= kPlatenIndexCount) return;
  int state = 0, quality = 0, nfiq = 0;
  SlotInfo(position, &state, &quality, &nfiq);
  if (state == kSlotEmpty) {
    done_[size_t(position)] = 0;
    displayQuality_ = {};
    displayScore_ = {-1, -1, -1, -1};
    still_ = ui::Canvas();
  } else {
    done_[size_t(position)] = 1;
    displayQuality_[0] = quality;
    displayScore_[0] = nfiq;
    int w = 0, h = 0;
    const uint8_t* pixels =
        UsesOtherHalf(position) ? store_->StoreGetOther(position, &w, &h) : store_->StoreGetPlain(position, &w, &h);
    std::vector<uint8_t> grey(size_t(kStillSize) * kStillSize, kStillBackground);
    int scaledWidth = w;
    if (w > kStillSize || h > kStillSize) {
      int th = kStillSize;
      std::vector<uint8_t> scaled(size_t(kStillSize) * kStillSize, 255);
      DownscaleForDisplay(pixels, w, h, scaled.data(), kStillSize, &th);
      scaledWidth = w > h ? kStillSize : int(int64_t(w) * kStillSize / h);
      // The scaled image only: the rows below it and the padding of each
      // row keep the panel's background.
      for (int y = 0; y < th; ++y)
        std::copy_n(scaled.begin() + ptrdiff_t(y) * kStillSize, std::min(scaledWidth, kStillSize),
                    grey.begin() + ptrdiff_t(y) * kStillSize);
    } else {
      const int x0 = (kStillSize - w) / 2, y0 = (kStillSize - h) / 2;
      for (int y = 0; y < h; ++y)
        std::copy(pixels + size_t(y) * size_t(w), pixels + size_t(y + 1) * size_t(w),
                  grey.begin() + (y0 + y) * kStillSize + x0);
    }
    still_ = ui::Canvas(kStillSize, kStillSize);
    for (int y = 0; y < kStillSize; ++y) {
      for (int x = 0; x < kStillSize; ++x) {
        const uint8_t g = grey[size_t(y) * kStillSize + size_t(x)];
        still_.Set(x, y, {g, g, g});
      }
    }
    if (position >= kBothThumbs) DrawSlapCuts(position, w > 0 ? double(scaledWidth) / double(w) : 1.0);
  }
  current_ = position;
  ShowFingerLabels(position);
  ShowStatusText(done_[size_t(position)] != 0);
  RefreshButtons(false);
  Repaint();
}

void DlgARQ::DrawSlapCuts(int position, double scale) {
  displayQuality_ = {};
  displayScore_ = {-1, -1, -1, -1};
  int severity = 0;
  std::string text;
  const std::array<int, 4> columns = SlapColumns(position);
  for (int c = 0; c < 4; ++c) {
    const int f = columns[size_t(c)];
    if (f < 0) continue;
    int state = 0, quality = 0, nfiq = 0;
    store_->StoreInfoPlain(f, &state, &quality, &nfiq);
    if (state == kSlotEmpty) continue;
    displayQuality_[size_t(c)] = quality;
    displayScore_[size_t(c)] = nfiq;
    SegmentCorners corners;
    float angle = 0.0f;
    if (store_->StoreGetSegment(f, &corners, &angle) != 0) continue;
    Argb colour = quality >= kGoodQuality ? 0xFF00FF00u : 0xFFFFE480u;
    if (nfiq < kPoorScore) {
      colour = 0xFFFF0000u;
      severity = 2;
      text = Text(kTextBadFinger);
    }
    std::vector<int> xy;
    for (int k = 0; k <= 4; ++k) {
      xy.push_back(int(corners.x[size_t(k % 4)] * scale));
      xy.push_back(int(corners.y[size_t(k % 4)] * scale));
    }
    DrawPolyline(still_, xy, colour, 1);
  }
  panel_.SetMessageNow(severity, text);
}

void DlgARQ::ShowStatusText(bool hasImage) {
  MutableControl(kIdStatusLine).text = Text(hasImage ? kTextOneImage : kTextNoImage);
  // The score of the image shown, or none: never one left from another.
  for (int c = 0; c < 4; ++c) {
    bars_[size_t(c)].SetPosition(displayQuality_[size_t(c)]);
    const int score = displayScore_[size_t(c)];
    MutableControl(kIdScores[size_t(c)]).text = score >= 0 ? std::to_string(score) : "-";
  }
  Repaint();
}

void DlgARQ::ShowFingerLabels(int position) {
  std::array<int, 4> labels{};  // text ids; 0 hides the column
  switch (position) {
    case 0:
    case 9:
      labels = {kTextLittle, 0, 0, 0};
      break;
    case 1:
    case 8:
      labels = {kTextRing, 0, 0, 0};
      break;
    case 2:
    case 7:
      labels = {kTextMiddle, 0, 0, 0};
      break;
    case 3:
    case 6:
      labels = {kTextIndex, 0, 0, 0};
      break;
    case 4:
    case 5:
      labels = {kTextThumb, 0, 0, 0};
      break;
    case kLeftPalm:
      labels = {kTextLeft, 0, 0, 0};
      break;
    case kRightPalm:
      labels = {kTextRight, 0, 0, 0};
      break;
    case kBothThumbs:
      labels = {0, kTextLeft, kTextRight, 0};
      break;
    case kLeftFour:
      labels = {kTextLittle, kTextRing, kTextMiddle, kTextIndex};
      break;
    case kRightFour:
      labels = {kTextIndex, kTextMiddle, kTextRing, kTextLittle};
      break;
    default:
      break;
  }
  for (int c = 0; c < 4; ++c) {
    const bool on = labels[size_t(c)] != 0;
    MutableControl(kIdFingerNames[size_t(c)]).text = on ? Text(labels[size_t(c)]) : "";
    for (int id : {kIdFingerNames[size_t(c)], kIdBars[size_t(c)], kIdScores[size_t(c)], kIdNfiqLabels[size_t(c)]}) {
      Show(id, on);
    }
  }
}

void DlgARQ::RefreshDoneFlags() {
  if (!store_) return;
  const StoreCounts n = store_->StoreCount();
  if (n.plain + n.rolled + n.palms + n.fourFingers + n.thumbs == 0) return;
  for (int p = 0; p < kPlatenIndexCount; ++p) {
    int state = 0, quality = 0, nfiq = 0;
    SlotInfo(p, &state, &quality, &nfiq);
    done_[size_t(p)] = state != kSlotEmpty;
  }
}

void DlgARQ::RefreshButtons(bool startMode) {
  bool del = false, start = false, next = false, acquire = false;
  const bool scanner = deviceType_ != kDeviceNone;
  if (startMode) {
    SetText(kIdAcquire, kTextAcquire);
    SetText(kIdStop, kTextStop);
    if (IsSingleFingerMode(flags_)) {
      current_ = sequence_.first;
      AdvanceToPending();
      start = true;
    } else {
      start = scanner;
    }
  } else {
    const int current = current_;
    if (scanner) {
      next = current >= 0 && NextPending() != current;
      if (current >= 0 && editFlag_) {
        start = Enabled(current);
        del = done_[size_t(current)] != 0;
      } else if (current >= 0 && Enabled(current)) {
        int state = 0, quality = 0, nfiq = 0;
        SlotInfo(current, &state, &quality, &nfiq);
        start = del = state != kSlotSet;
      }
    } else if (editFlag_ && current >= 0) {
      del = done_[size_t(current)] != 0;
    }
  }
  Enable(kIdDelete, del);
  Enable(kIdStart, start);
  Enable(kIdNext, next);
  Enable(kIdAcquire, acquire);
  Enable(kIdStop, acquire);
  for (int id : {kIdContrastNormal, kIdContrastAutomatic, kIdContrastMaximum}) Enable(id, start && !acquire);
}

void DlgARQ::OnActivate(bool minimised) {
  if (minimised) return;
  if (current_ >= 0) {
    ShowStatusText(done_[size_t(current_.load())] != 0);
  } else {
    MutableControl(kIdStatusLine).text = Text(kTextSelectFinger);
  }
}

ui::GradientBar DlgARQ::ShownBar(int column) const {
  ui::GradientBar b = bars_[size_t(column)];
  if (panel_.Active()) b.SetPosition(panel_.Values()[size_t(column)]);
  return b;
}

HandMapState DlgARQ::MapState() const {
  HandMapState s;
  s.enabled = [this](int p) { return Enabled(p); };
  s.hasImage = [this](int p) { return p >= 0 && p < kPlatenIndexCount && done_[size_t(p)] != 0; };
  s.hovered = hovered_;
  s.current = current_;
  return s;
}

void DlgARQ::OnMouseMove(int x, int y) {
  if (running_) return;
  int hit = -1;
  if (handMap_.Inside(x, y)) {
    hit = handMap_.HitTest(x, y);
    if (hit >= 0 && !Enabled(hit) && !done_[size_t(hit)]) hit = -1;
  }
  if (hit != hovered_) {
    hovered_ = hit;
    Repaint();
  }
}

void DlgARQ::OnLButtonDown(int x, int y) {
  if (running_ || !handMap_.Inside(x, y)) return;
  if (hovered_ >= 0) SelectPosition(hovered_);
}

}  // namespace tg::enrollment::dialog
