// The grab dialog's texts by number and language.
#include <gtest/gtest.h>

#include <string>

#include "tg/acquisition/dialog/grab_texts.hpp"

namespace tg::acquisition::dialog {
namespace {

struct TextCase {
  int id, language;
  const char* text;
};

class GrabTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(GrabTexts, ComeFromTheTableOfTheLanguage) {
  const TextCase& c = GetParam();
  EXPECT_EQ(std::string(GetGrabString(c.id, c.language)), c.text) << "id " << c.id << " language " << c.language;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GrabTexts,
    ::testing::Values(TextCase{0, 1, "Please place your finger on the sensor"},
                      TextCase{0, 0, "Posizionare il dito sul sensore"},
                      TextCase{1, 1, "Automatic capture at 'Presence' >"},
                      TextCase{2, 0, "E' possibile premere il pulsante 'Cattura'"},
                      TextCase{3, 0, " Acquisizione impronta (Auto)"}, TextCase{9, 0, "Qualit\u00e0:"},
                      TextCase{9, 1, "Quality:"}, TextCase{13, 1, " Acquisition TimeOut !"},
                      TextCase{15, 0, " Impossibile elaborare l'immagine acquisita: qualit\u00e0 troppo scarsa !"},
                      TextCase{24, 1, "Fingerprint acquisition (Enrolment)"}, TextCase{28, 0, "Accesso a:"},
                      TextCase{29, 1, "Fingerprint scan required by:"},
                      // Unknown ids.
                      TextCase{30, 1, "Localization error!"}, TextCase{-1, 0, "Errore di traduzione!"},
                      // Any language other than Italian reads English.
                      TextCase{5, 7, "Cancel"}, TextCase{5, -1, "Cancel"}, TextCase{5, 0, "Annulla"}));

TEST(GrabTexts, FingerNamesInBothLanguages) {
  EXPECT_STREQ(FingerName(0, 1), "Unknown");
  EXPECT_STREQ(FingerName(1, 0), "Pollice Dx");
  EXPECT_STREQ(FingerName(10, 1), "L - Little");
  EXPECT_STREQ(FingerName(11, 1), "Localization error!");
}

}  // namespace
}  // namespace tg::acquisition::dialog
