// The slap guidance rules on hand-placed boxes in a 1600 x 1500 frame, and
// the composed texts in English and Italian.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tg/enrollment/slap_feedback.hpp"

namespace tg::enrollment {
namespace {

constexpr int W = 1600, H = 1500;

// The guidance rows of the enrolment text table: English, Italian.
const std::map<int, std::pair<std::string, std::string>> kTexts = {
    {42, {"Index", "Indice"}},
    {43, {"Medium", "Medio"}},
    {44, {"Ring", "Anulare"}},
    {45, {"Little", "Mignolo"}},
    {49, {"the left thumb", "il pollice sinistro"}},
    {50, {"the right thumb", "il pollice destro"}},
    {51, {"the Left hand", "la mano sinistra"}},
    {52, {"the Right hand", "la mano destra"}},
    {53, {"the 2 thumbs", "i 2 pollici"}},
    {54,
     {"Low contrast fingerprints:\nplease apply a greater pressure or use a moisturizer",
      "Impronte poco contrastate:\naumentare leggermente la pressione o usare una salvietta umettante sulle dita"}},
    {55,
     {"Too dark fingerprints:\nplease apply a lesser pressure or dry up fingerprints",
      "Impronte troppo scure:\nridurre la pressione esercitata o asciugare i polpastrelli"}},
    {56,
     {"Low quality fingerprints:\nplease try using a moisturizer",
      "Qualità intrinseca bassa:\nprovare a migliorare la qualità passando una salvietta umettante sulle dita"}},
    {62, {"Excessive rotation", "Rotazione eccessiva della mano:\nappoggiare la mano dritta"}},
    {63, {"Wrong hand:\ncurrent acquisition is for ", "Mano sbagliata:\nL'acquisizione corrente è per "}},
    {64, {"Only ", "Solo "}},
    {65,
     {" is visible: acquire only if the user has one thumb.\nPlease place the thumb on the correct half prism",
      " è visibile: acquisire solo se all'individuo manca un pollice.\nPosizionare il pollice esistente sulla metà "
      "giusta del prisma"}},
    {66, {"Finger ", "Dito "}},
    {67,
     {" not found. Acquire only if the user doesn't have the finger ",
      " non rilevato: acquisire solo se all'individuo manca il dito "}},
    {68,
     {"Place the existent fingerprints on the corresponding led",
      "Posizionare quelli esistenti in corrispondenza dei rispettivi led"}},
    {69,
     {"Some fingerprints are absent.\nAcquire only if the subject doesn't have the fingers ",
      "Alcune dita non sono state rilevate:\nacquisire solo se all'individuo mancano le dita "}},
    {70, {" and ", " e "}},
    {71,
     {"Place the existent fingerprints on the corresponding led",
      "Posizionare le dita esistenti in corrispondenza dei rispettivi led"}},
};

UiText Language(bool italian) {
  return [italian](int id) {
    const auto it = kTexts.find(id);
    if (it == kTexts.end()) return "<text " + std::to_string(id) + ">";
    return italian ? it->second.second : it->second.first;
  };
}

FingerBox Box(int x, int y, int w, int h, float angle = 1.57f, int grey = 150) {
  return {.x = x, .y = y, .width = w, .height = h, .angle = angle, .meanGrey = grey};
}

TEST(SlapGuidance, FingerBoxRules) {
  const struct {
    const char* name;
    FingerBox box;
    int quality;
    FingerAdvice advice;
  } cases[] = {
      {"centred and good", Box(800, 750, 300, 600), 50, {0, 0}},
      {"near column 0", Box(100, 750, 200, 400), 50, {2, 60}},
      {"near the last column", Box(1500, 750, 200, 400), 50, {2, 61}},
      {"near row 0", Box(800, 100, 1599, 200), 50, {2, 59}},
      {"near the last row", Box(800, 1300, 200, 400), 50, {2, 58}},
      {"as wide as the frame: no margin test", Box(800, 100, W, 200), 50, {0, 0}},
      {"as high as the frame: no margin test", Box(100, 750, 200, H), 50, {0, 0}},
      {"quality 30, mid grey: acceptable turns good, advice stays", Box(800, 750, 300, 600), 30, {0, 56}},
      {"quality 30, dark", Box(800, 750, 300, 600, 1.57f, 90), 30, {0, 55}},
      {"quality 30, light", Box(800, 750, 300, 600, 1.57f, 210), 30, {0, 54}},
      {"quality 19 is bad whatever the angle", Box(800, 750, 300, 600, 0.2f), 19, {2, 56}},
      {"quality 20 is only acceptable", Box(800, 750, 300, 600, 1.0f), 20, {1, 62}},
      {"turned 0.57: acceptable", Box(800, 750, 300, 600, 1.0f), 50, {1, 62}},
      {"turned 0.87: bad", Box(800, 750, 300, 600, 0.7f), 50, {2, 62}},
      {"upright the other way", Box(800, 750, 300, 600, -1.57f), 50, {0, 0}},
  };
  for (const auto& c : cases) {
    const FingerAdvice a = Feedback_EvaluateFingerBox(W, H, c.box, c.quality);
    EXPECT_EQ(a.verdict, c.advice.verdict) << c.name;
    EXPECT_EQ(a.message, c.advice.message) << c.name;
  }
}

TEST(SlapGuidance, RotationSeverityOfTheHand) {
  const struct {
    std::vector<float> angles;
    int severity;
  } cases[] = {{{}, 0}, {{1.57f, 1.57f}, 0}, {{1.0f, 1.0f}, 1}, {{0.5f, 0.6f}, 2}, {{-1.57f, 2.0f}, 0}};
  for (const auto& c : cases) {
    std::vector<FingerBox> boxes;
    for (float a : c.angles) boxes.push_back(Box(800, 750, 300, 600, a));
    EXPECT_EQ(Feedback_RotationSeverity(boxes), c.severity) << c.angles.size() << " boxes";
  }
}

TEST(SlapGuidance, WarningCodesSelectTheirTexts) {
  const std::pair<int, int> cases[] = {{0, 0},  {1, 69}, {2, 63}, {3, 54},  {4, 55},  {5, 56},  {6, 57},
                                       {7, 60}, {8, 61}, {9, 58}, {10, 59}, {11, 62}, {12, 56}, {-1, 56}};
  for (const auto& [code, id] : cases) EXPECT_EQ(Feedback_WarningTextId(code), id) << "code " << code;
}

struct ComposeCase {
  const char* name;
  int position;
  std::vector<FingerBox> boxes;
  std::vector<int> qualities;
  std::vector<int> verdicts;
  int severity;
  std::string english, italian;
};

TEST(SlapGuidance, ComposedGuidanceInBothLanguages) {
  // Four-finger boxes as high as the frame, so that only the rule under test speaks.
  const auto slap = [](std::vector<int> xs, std::vector<int> ys = {750, 750, 750, 750}, float angle = 1.57f) {
    std::vector<FingerBox> b;
    for (size_t i = 0; i < xs.size(); ++i) b.push_back(Box(xs[i], ys[i], 200, H, angle));
    return b;
  };
  const ComposeCase cases[] = {
      {"no box", 14, {}, {}, {-1, -1, -1, -1}, 0, "", ""},
      {"right four without medium and little",
       14,
       slap({200, 1000}),
       {50, 50},
       {0, 0, -1, -1},
       2,
       "Some fingerprints are absent.\nAcquire only if the subject doesn't have the fingers Medium and Little\n"
       "Place the existent fingerprints on the corresponding led",
       "Alcune dita non sono state rilevate:\nacquisire solo se all'individuo mancano le dita Medio e Mignolo\n"
       "Posizionare le dita esistenti in corrispondenza dei rispettivi led"},
      {"right four with one finger only",
       14,
       slap({600}),
       {50},
       {0, -1, -1, -1},
       2,
       "Some fingerprints are absent.\nAcquire only if the subject doesn't have the fingers Index, Ring and Little\n"
       "Place the existent fingerprints on the corresponding led",
       "Alcune dita non sono state rilevate:\nacquisire solo se all'individuo mancano le dita Indice, Anulare e "
       "Mignolo\nPosizionare le dita esistenti in corrispondenza dei rispettivi led"},
      {"left four without its index",
       13,
       slap({200, 600, 1000}),
       {50, 50, 50},
       {0, 0, 0, -1},
       2,
       "Finger Index not found. Acquire only if the user doesn't have the finger Index\n"
       "Place the existent fingerprints on the corresponding led",
       "Dito Indice non rilevato: acquisire solo se all'individuo manca il dito Indice\n"
       "Posizionare quelli esistenti in corrispondenza dei rispettivi led"},
      {"right hand on the left four",
       13,
       slap({200, 600, 1000, 1400}, {800, 700, 700, 750}),
       {50, 50, 50, 50},
       {0, 0, 0, 0},
       2,
       "Wrong hand:\ncurrent acquisition is for the Left hand",
       "Mano sbagliata:\nL'acquisizione corrente è per la mano sinistra"},
      {"left hand on the right four",
       14,
       slap({200, 600, 1000, 1400}, {700, 700, 700, 750}),
       {50, 50, 50, 50},
       {0, 0, 0, 0},
       2,
       "Wrong hand:\ncurrent acquisition is for the Right hand",
       "Mano sbagliata:\nL'acquisizione corrente è per la mano destra"},
      {"a poor finger in a good right hand",
       14,
       slap({200, 600, 1000, 1400}),
       {50, 50, 10, 50},
       {0, 0, 2, 0},
       2,
       "Low quality fingerprints:\nplease try using a moisturizer",
       "Qualità intrinseca bassa:\nprovare a migliorare la qualità passando una salvietta umettante sulle dita"},
      {"right little finger counts double",
       14,
       slap({200, 600, 1000, 1400}),
       {50, 50, 50, 15},
       {0, 0, 0, 0},
       0,
       "",
       ""},
      {"left four: the last box does not",
       13,
       slap({200, 600, 1000, 1400}),
       {50, 50, 50, 15},
       {0, 0, 0, 2},
       2,
       "Low quality fingerprints:\nplease try using a moisturizer",
       "Qualità intrinseca bassa:\nprovare a migliorare la qualità passando una salvietta umettante sulle dita"},
      {"left little finger counts double", 13, slap({200, 600, 1000, 1400}), {15, 50, 50, 50}, {0, 0, 0, 0}, 0, "", ""},
      {"a hand turned too far",
       14,
       slap({200, 600, 1000, 1400}, {750, 750, 750, 750}, 0.5f),
       {50, 50, 50, 50},
       {2, 2, 2, 2},
       2,
       "",
       ""},
      {"three thumbs",
       12,
       {Box(300, 750, 300, H), Box(800, 750, 300, H), Box(1300, 750, 300, H)},
       {50, 50, 50},
       {2, 2, -1, -1},
       2,
       "Wrong hand:\ncurrent acquisition is for the 2 thumbs",
       "Mano sbagliata:\nL'acquisizione corrente è per i 2 pollici"},
      {"one thumb in the left half",
       12,
       {Box(400, 750, 300, H)},
       {50},
       {0, 2, -1, -1},
       2,
       "Only the left thumb is visible: acquire only if the user has one thumb.\n"
       "Please place the thumb on the correct half prism",
       "Solo il pollice sinistro è visibile: acquisire solo se all'individuo manca un pollice.\n"
       "Posizionare il pollice esistente sulla metà giusta del prisma"},
      {"one thumb in the right half",
       12,
       {Box(1200, 750, 300, H, 1.0f)},
       {50},
       {2, 1, -1, -1},
       2,
       "Only the right thumb is visible: acquire only if the user has one thumb.\n"
       "Please place the thumb on the correct half prism",
       "Solo il pollice destro è visibile: acquisire solo se all'individuo manca un pollice.\n"
       "Posizionare il pollice esistente sulla metà giusta del prisma"},
      {"two thumbs, the second light and poor",
       12,
       {Box(400, 750, 300, H), Box(1200, 750, 300, H, 1.57f, 210)},
       {50, 10},
       {0, 2, -1, -1},
       2,
       "Low contrast fingerprints:\nplease apply a greater pressure or use a moisturizer",
       "Impronte poco contrastate:\naumentare leggermente la pressione o usare una salvietta umettante sulle dita"},
      {"two thumbs, the first turned",
       12,
       {Box(400, 750, 300, H, 1.0f), Box(1200, 750, 300, H)},
       {50, 50},
       {1, 0, -1, -1},
       1,
       "Excessive rotation",
       "Rotazione eccessiva della mano:\nappoggiare la mano dritta"},
      {"a single finger turned",
       5,
       {Box(800, 750, 300, 600, 1.0f)},
       {50},
       {1, -1, -1, -1},
       1,
       "Excessive rotation",
       "Rotazione eccessiva della mano:\nappoggiare la mano dritta"},
  };
  for (const ComposeCase& c : cases) {
    for (const bool italian : {false, true}) {
      const SlapGuidance f = Feedback_ComposeSlap(W, H, c.position, c.boxes, c.qualities, Language(italian));
      EXPECT_EQ(std::vector<int>(f.verdicts.begin(), f.verdicts.end()), c.verdicts) << c.name;
      EXPECT_EQ(f.severity, c.severity) << c.name;
      EXPECT_EQ(f.text, italian ? c.italian : c.english) << c.name << (italian ? " (Italian)" : " (English)");
    }
  }
}

// Fingers whose places in the hand are known are named by their place, not
// by the column of the frame they lie in; prints that stayed joined count
// as their fingers, absent, and a slap whose every finger lies in joined
// prints says so.
TEST(SlapGuidance, FingersNamedByTheirPlaceInTheHand) {
  struct Case {
    const char* name;
    int position;
    std::vector<FingerBox> boxes;
    std::vector<int> fingers;  // the place of each box in the hand
    int joined;
    std::vector<int> verdicts;
    int severity;
    std::string english;
  };
  // A right hand closed into the left half of the frame: its index and
  // little finger alone, middle and ring joined between them.
  const std::vector<FingerBox> closed = {Box(150, 750, 200, H), Box(700, 750, 200, H)};
  const Case cases[] = {
      {"middle and ring joined",
       14,
       closed,
       {0, 3},
       2,
       {0, 0, -1, -1},
       2,
       "Some fingerprints are absent.\nAcquire only if the subject doesn't have the fingers Medium and Ring\n"
       "Place the existent fingerprints on the corresponding led"},
      {"the same boxes placed by their columns",
       14,
       closed,
       {-1, -1},
       0,
       {0, 0, -1, -1},
       2,
       "Some fingerprints are absent.\nAcquire only if the subject doesn't have the fingers Ring and Little\n"
       "Place the existent fingerprints on the corresponding led"},
      {"left four, little and ring joined",
       13,
       {Box(1000, 750, 200, H), Box(1400, 750, 200, H)},
       {2, 3},
       2,
       {0, 0, -1, -1},
       2,
       "Some fingerprints are absent.\nAcquire only if the subject doesn't have the fingers Little and Ring\n"
       "Place the existent fingerprints on the corresponding led"},
      {"both thumbs joined",
       12,
       {},
       {},
       2,
       {-1, -1, -1, -1},
       2,
       "Some fingerprints are absent.\nAcquire only if the subject doesn't have the fingers the left thumb and the "
       "right thumb\nPlace the existent fingerprints on the corresponding led"},
      {"all four joined",
       14,
       {},
       {},
       4,
       {-1, -1, -1, -1},
       2,
       "Some fingerprints are absent.\nAcquire only if the subject doesn't have the fingers Index, Medium, Ring and "
       "Little\nPlace the existent fingerprints on the corresponding led"},
      {"an empty platen", 14, {}, {}, 0, {-1, -1, -1, -1}, 0, ""},
  };
  for (const Case& c : cases) {
    const std::vector<int> qualities(c.boxes.size(), 50);
    const SlapGuidance f =
        Feedback_ComposeSlap(W, H, c.position, c.boxes, qualities, Language(false), c.fingers, c.joined);
    EXPECT_EQ(std::vector<int>(f.verdicts.begin(), f.verdicts.end()), c.verdicts) << c.name;
    EXPECT_EQ(f.severity, c.severity) << c.name;
    EXPECT_EQ(f.text, c.english) << c.name;
  }
}

// The fingers of a slap are placed as one hand: a hand in the middle of the
// frame gives no warning although its outer fingers lie far from the
// middle, and the whole hand moved to an edge is too close to it.
TEST(SlapGuidance, SlapsAreJudgedAgainstTheEdgesAsOneHand) {
  struct Case {
    const char* name;
    int position;
    std::vector<FingerBox> boxes;
    int severity;
    int text;  // 0 none
  };
  // Finger-sized boxes (200 x 400) of a right hand around the middle of the
  // 1600 x 1500 frame, moved by dx and dy.
  const auto hand = [](int dx, int dy) {
    return std::vector<FingerBox>{Box(350 + dx, 800 + dy, 200, 400), Box(650 + dx, 850 + dy, 200, 400),
                                  Box(950 + dx, 820 + dy, 200, 400), Box(1250 + dx, 700 + dy, 200, 400)};
  };
  const auto thumbs = [](int dx) {
    return std::vector<FingerBox>{Box(550 + dx, 750, 260, 460), Box(1050 + dx, 750, 260, 460)};
  };
  const Case cases[] = {
      {"right four in the middle", 14, hand(0, 0), 0, 0},
      {"right four at the left edge", 14, hand(-230, 0), 2, 60},
      {"right four at the right edge", 14, hand(230, 0), 2, 61},
      {"right four at row 0", 14, hand(0, -480), 2, 59},
      {"right four at the last row", 14, hand(0, 480), 2, 58},
      {"both thumbs in the middle", 12, thumbs(0), 0, 0},
      {"both thumbs at the right edge", 12, thumbs(400), 2, 61},
  };
  for (const Case& c : cases) {
    const std::vector<int> qualities(c.boxes.size(), 60);
    const SlapGuidance f = Feedback_ComposeSlap(W, H, c.position, c.boxes, qualities, Language(false));
    EXPECT_EQ(f.severity, c.severity) << c.name;
    EXPECT_EQ(f.text, c.text ? Language(false)(c.text) : "") << c.name;
  }
}

}  // namespace
}  // namespace tg::enrollment
