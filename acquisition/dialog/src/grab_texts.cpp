/*
 * Looks up the Italian or English text for a text id or a finger number in two constant tables of
 * pairs. Pick reads the Italian column only for kLanguageItalian and the English column for any
 * other language value. An id or finger outside its table returns a fixed translation-error text
 * instead of reading past the array. The finger-names id is sent to the finger table before kTexts
 * is indexed.
 */
#include "tg/acquisition/dialog/grab_texts.hpp"

#include <iterator>

namespace tg::acquisition::dialog {
namespace {

// The same text in both languages; the pointers are to string literals, so a returned pointer
// stays valid for the whole program.
struct TextPair {
  const char* italian;
  const char* english;
};

// An entry's position is its text id, so inserting or removing a pair shifts every later id.
constexpr TextPair kTexts[] = {
    {"Posizionare il dito sul sensore", "Please place your finger on the sensor"},
    {"Cattura automatica quando 'Presenza' >", "Automatic capture at 'Presence' >"},
    {"E' possibile premere il pulsante 'Cattura'", "You can press 'Capture' button"},
    {" Acquisizione impronta (Auto)", " Fingerprint acquisition (Auto)"},
    {" Acquisizione impronta (Manuale)", " Fingerprint acquisition (Manual)"},
    {"Annulla", "Cancel"},
    {"Cattura", "Capture"},
    {"Pulisci", "Clean"},
    {"Presenza:", "Presence:"},
    {"Qualit\u00e0:", "Quality:"},
    {"Latente:", "Latent:"},
    {" Errore di acquisizione !", " Acquisition error !"},
    {" Acquisizione annullata", " Acquisition canceled"},
    {" Tempo massimo di acquisizione scaduto", " Acquisition TimeOut !"},
    {" E' stato possibile rilevare un numero molto ridotto di minuzie, si consiglia di ripetere l'acquisizione",
     " A small number of minutiae have been detected, a re-acquisition is strongly advised"},
    {" Impossibile elaborare l'immagine acquisita: qualit\u00e0 troppo scarsa !",
     " Cannot process the image acquired: too bad quality !"},
    {" Modello non valido !", " Invalid Model !"},
    {" Errore di sistema !", " System Error !"},
    {" Registrazione utente", " User enrolment"},
    {"Cancella", "Delete"},
    {"Ri-cattura", "Re-capture"},
    {"Versione", "Version"},
    {"Dim.", "Size"},
    {nullptr, nullptr},  // finger names, below
    {"Acquisizione impronta (Registrazione)", "Fingerprint acquisition (Enrolment)"},
    {"Acquisizione impronta (Verifica)", "Fingerprint acquisition (Verification)"},
    {"Acquisizione impronta", "Fingerprint acquisition"},
    {"Registrazione per:", "Enrolment for:"},
    {"Accesso a:", "Authentication for:"},
    {"Acquisizione impronta richiesta da:", "Fingerprint scan required by:"},
};

// Indexed by finger number: 0 unknown, 1 to 5 the right thumb to little finger, 6 to 10 the left.
constexpr TextPair kFingers[] = {
    {"Sconosciuto", "Unknown"}, {"Pollice Dx", "R - Thumb"},  {"Indice Dx", "R - Index"},   {"Medio Dx", "R - Medium"},
    {"Anulare Dx", "R - Ring"}, {"Mignolo Dx", "R - Little"}, {"Pollice Sx", "L - Thumb"},  {"Indice Sx", "L - Index"},
    {"Medio Sx", "L - Medium"}, {"Anulare Sx", "L - Ring"},   {"Mignolo Sx", "L - Little"},
};

constexpr TextPair kTranslationError{"Errore di traduzione!", "Localization error!"};

// Any language other than Italian reads the English column, so a language
// index out of range never reads outside the table.
const char* Pick(const TextPair& pair, int language) {
  return language == kLanguageItalian ? pair.italian : pair.english;
}

}  // namespace

const char* GetGrabString(int id, int language) {
  if (id == kTextFingerNames) return FingerName(0, language);
  // Casting std::size to int keeps the comparison signed, so id -1 is rejected. kTexts has 30
  // pairs, so id 30 is the first id that gets the error text.
  if (id < 0 || id >= int(std::size(kTexts))) return Pick(kTranslationError, language);
  return Pick(kTexts[id], language);
}

const char* FingerName(int finger, int language) {
  // With 11 fingers, finger 11 or -1 gets the error text.
  if (finger < 0 || finger >= int(std::size(kFingers))) return Pick(kTranslationError, language);
  return Pick(kFingers[finger], language);
}

}  // namespace tg::acquisition::dialog
