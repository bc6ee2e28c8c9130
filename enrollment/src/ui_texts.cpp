/*
 * Maps message ids to English or Italian text for the enrollment screens and for device statuses.
 * A fixed table is searched by id, and any id not in it falls back to an "Unknown error" row.
 * GetUIString asks the SDK for its current language on each call and remembers the last answer, so
 * a failed query keeps the previous language. DeviceErrorText formats a status code as a line of
 * text with the code attached, using the table text for statuses from -230 to -100 and a general
 * acquisition-error text otherwise. Every returned pointer refers to a string literal and stays
 * valid for the life of the program.
 */
#include "tg/enrollment/ui_texts.hpp"

#include <atomic>
#include <cstdio>

#include "qorvi.h"

namespace tg::enrollment {
namespace {

// One table row. Ids are unique within the table, but texts may repeat under different ids, as
// with 1 and 11, or -100 to -102.
struct UiText {
  // Either a screen message id or a negative device status.
  int id;
  // Text used for every language other than Italian.
  const char* english;
  // Text used only when the language equals QORVI_LANGUAGE_ITALIAN.
  const char* italian;
};

// \n stands for a line break. Ids 49-71 are the pieces of the slap
// guidance; the negative ids name device statuses.
constexpr UiText kTexts[] = {
    {0, "Ok", "Ok"},
    {1, "Cancel", "Annulla"},
    {2, "Acquire", "Cattura"},
    {3, "Start", "Inizia"},
    {4, "Next", "Successiva"},
    {5, "AFIS Acquisition Sequence", "Sequenza impronte AFIS"},
    {6, "Contrast", "Contrasto"},
    {7, "Normal", "Normale"},
    {8, "Automatic", "Automatico"},
    {9, "Max", "Massimo"},
    {10, "Close", "Chiudi"},
    {11, "Cancel", "Annulla"},
    {12, "Selected fingerprint", "Impronta selezionata"},
    {13, "Stop", "Stop"},
    {14, "Delete", "Elimina"},
    {15, "ARQ - User enrolment", "ARQ - Registrazione modello utente"},
    {16, "Please select a finger", "Selezionare un dito"},
    {17, "Image not yet acquired for this fingerprint", "Nessuna immagine registrata per questa impronta"},
    {18, "One fingerprint image recorded", "Una immagine registrata per questa impronta"},
    {19, "Two fingerprint images recorded", "Due immagini registrate per questa impronta"},
    {20, "Three fingerprint images already recorded", "Tre immagini già registrate per questa impronta"},
    {21, "The model is empty", "Modello vuoto"},
    {22, "Model with ", "Modello con "},
    {23, " fingerprints - Size: ", " impronte - Dim: "},
    {24, "Total fingerprints: ", "Totale impronte: "},
    {25, "Rolled", "Ruotate"},
    {26, "Palms", "Palmi"},
    {27, "Hands", "Mani"},
    {28, "Thumbs", "Pollici"},
    {29, "new", "nuove"},
    {30, "Deleting imaging", "Elimina immagine"},
    {31, "Are you sure to delete the image?", "Si desidera eliminare l'immagine?"},
    {32, "AFIS Enrollment Dialog", "Interfaccia AFIS di acquisizione"},
    {33, "AFIS Preview Dialog", "Interfaccia AFIS di visualizzazione"},
    {34, " Acquisition canceled", " Acquisizione annullata"},
    {35, "Acquisition TimeOut!", "Tempo massimo di acquisizione scaduto"},
    {36, "Acquisition error!", "Errore di acquisizione!"},
    {37, " Invalid Model !", " Modello non valido !"},
    {38, "Low fingerprint quality. Please perform a new acquisition",
     "Qualità dell'impronta bassa. Si consiglia di ripetere l'acquisizione"},
    {39, "Too low fingerprint quality. Please perform a new acquisition",
     "Qualità dell'impronta insufficiente. Ripetere l'acquisizione"},
    {40, "Modification not allowed", "Modifica non consentita"},
    {41, "Attention, scanner not found.\nPlease check the scanner connection",
     "Attenzione, scanner non trovato.\nControllare che sia collegato"},
    {42, "Index", "Indice"},
    {43, "Medium", "Medio"},
    {44, "Ring", "Anulare"},
    {45, "Little", "Mignolo"},
    {46, "Thumb", "Pollice"},
    {47, "Right", "Destro"},
    {48, "Left", "Sinistro"},
    {49, "the left thumb", "il pollice sinistro"},
    {50, "the right thumb", "il pollice destro"},
    {51, "the Left hand", "la mano sinistra"},
    {52, "the Right hand", "la mano destra"},
    {53, "the 2 thumbs", "i 2 pollici"},
    {54, "Low contrast fingerprints:\nplease apply a greater pressure or use a moisturizer",
     "Impronte poco contrastate:\naumentare leggermente la pressione o usare una salvietta umettante sulle dita"},
    {55, "Too dark fingerprints:\nplease apply a lesser pressure or dry up fingerprints",
     "Impronte troppo scure:\nridurre la pressione esercitata o asciugare i polpastrelli"},
    {56, "Low quality fingerprints:\nplease try using a moisturizer",
     "Qualità intrinseca bassa:\nprovare a migliorare la qualità passando una salvietta umettante sulle dita"},
    {57, "Please clean the platen surface", "Scanner sporco:\npulire la superficie di acquisizione"},
    {58, "Fingerprints are too much close to the top", "Impronte troppo vicine al bordo superiore"},
    {59, "Fingerprints are too much close to the bottom", "Impronte troppo vicine al bordo inferiore"},
    {60, "Fingerprints are too much close to left margin", "Impronte troppo vicine al bordo laterale sinistro"},
    {61, "Fingerprints are too much close to right margin", "Impronte troppo vicine al bordo laterale destro"},
    {62, "Excessive rotation", "Rotazione eccessiva della mano:\nappoggiare la mano dritta"},
    {63, "Wrong hand:\ncurrent acquisition is for ", "Mano sbagliata:\nL'acquisizione corrente è per "},
    {64, "Only ", "Solo "},
    {65, " is visible: acquire only if the user has one thumb.\nPlease place the thumb on the correct half prism",
     " è visibile: acquisire solo se all'individuo manca un pollice.\nPosizionare il pollice esistente sulla metà "
     "giusta del prisma"},
    {66, "Finger ", "Dito "},
    {67, " not found. Acquire only if the user doesn't have the finger ",
     " non rilevato: acquisire solo se all'individuo manca il dito "},
    {68, "Place the existent fingerprints on the corresponding led",
     "Posizionare quelli esistenti in corrispondenza dei rispettivi led"},
    {69, "Some fingerprints are absent.\nAcquire only if the subject doesn't have the fingers ",
     "Alcune dita non sono state rilevate:\nacquisire solo se all'individuo mancano le dita "},
    {70, " and ", " e "},
    {71, "Place the existent fingerprints on the corresponding led",
     "Posizionare le dita esistenti in corrispondenza dei rispettivi led"},
    {-100, "Device not connected", "Scanner non collegato"},
    {-101, "Device not connected", "Scanner non collegato"},
    {-102, "Device not connected", "Scanner non collegato"},
    {-103, "Scanner initialization error", "Errore inizializzazione scanner"},
    {-104, "Scanner not supported error", "Errore scanner non supportato"},
    {-105, "USB scanner communication error", "Errore di comunicazione USB con lo scanner"},
    {-106, "Device already initialized", "Scanner già inizializzato"},
    {-107, "Cannot open device", "Errore apertura scanner"},
    {-108, "USB Error (Writing)", "Errore USB (Scrittura)"},
    {-109, "USB Timeout", "USB Timeout"},
    {-110, "USB Error (Reading)", "Errore USB (Lettura)"},
    {-111, "USB Timeout (Reading)", "USB Timeout (Lettura)"},
    {-112, "Invalid scanner configuration", "Errore configurazione scanner"},
    {-113, "Unsupported wav format", "Errore formato wav non supportato"},
    {-114, "Unsupported command", "Comando non supportato"},
    {-115, "Sensor dirty: please clean before restarting acquisition", "Sensore sporco: pulire prima di riacquisire"},
    {-116, "Please wait before pressing on the scanner surface", "Attendere prima di appoggiarsi al sensore"},
    {-117, "Too strong light on the surface", "Luci forti sul prisma"},
    {-200, "Invalid capture mode", "Modalità di cattura non valida"},
    {-201, "Capture disabled", "Cattura non abilitata"},
    {-202, "Timeout", "Timeout"},
    {-203, "Capture aborted", "Acquisizione annullata"},
    {-204, "Capture Error", "Errore cattura"},
    {-205, "Preview error", "Errore preview"},
    {-206, "Partial rolled", "Rotazione parziale"},
    {-207, "Rolled dirty", "Rotazione sporca"},
    {-208, "Rolled too fast", "Rotazione troppo veloce"},
    {-209, "Rolled shifted", "Rotazione trascinata"},
    {-210, "Rolled too dry", "Rotazione troppo asciutta"},
    {-211, "Wrong rolled direction", "Errore direzione rotazione"},
    {-212, "Capture is running", "Cattura in esecuzione"},
    {-213, "Capture is not running", "Cattura non in esecuzione"},
    {-214, "Rolled too short", "Rotazione troppo corta"},
    {-215, "Cannot segment", "Segmentazione non riuscita"},
    {-216, "Cannot get quality", "Qualità non calcolabile"},
    {-217, "Fewer finger", "Poche dita"},
    {-218, "Wrong hand", "Mano sbagliata"},
    {-219, "Cannot extract template", "Template non estratto"},
    {-220, "No Match", "Nessun match"},
    {-230, "Unsupported feature", "Funzionalità non supportata"},
};
// The fallback row lives outside the table, so its id is never compared and does not clash with
// the table's own id 0.
constexpr UiText kUnknown = {0, "Unknown error", "Errore sconosciuto"};

// The language the SDK last answered; English until it has answered.
std::atomic<int> gLanguage{QORVI_LANGUAGE_ENGLISH};

}  // namespace

// Linear search over the table, stopping at the first row with a matching id. Any language value
// other than Italian, including an invalid one, gives English.
const char* UiTextIn(int id, int language) {
  // Starts at the fallback, so a search that finds nothing returns "Unknown error" in the chosen
  // language.
  const UiText* row = &kUnknown;
  for (const UiText& t : kTexts) {
    // With unique ids the first match is the only one, so stopping early changes nothing but the
    // time taken.
    if (t.id == id) {
      row = &t;
      break;
    }
  }
  // For example, id 35 in Italian gives "Tempo massimo di acquisizione scaduto", and id 999 in
  // English gives "Unknown error".
  return language == QORVI_LANGUAGE_ITALIAN ? row->italian : row->english;
}

// Calls the SDK on every lookup, so a language change there takes effect on the next text shown.
const char* GetUIString(int id) {
  int language = 0;
  // Only a successful answer updates the remembered language, so after a failure the last good
  // answer, or English, is used. The atomic lets several threads look texts up at once.
  if (Qorvi_GetLanguage(&language) == QORVI_OK) gLanguage = language;
  return UiTextIn(id, gLanguage);
}

std::string DeviceErrorText(int status) {
  // A status in the device range with no row, such as -150, gives "Unknown error". Any status
  // outside the range, such as -5 or 3, gives the general acquisition-error text.
  const char* text = status >= -230 && status <= -100 ? GetUIString(status) : GetUIString(kTextAcquisitionError);
  char line[256];
  // For -202 this gives "Timeout (Err.-202)". snprintf cuts the result at 255 characters instead
  // of overrunning the buffer.
  std::snprintf(line, sizeof line, "%s (Err.%d)", text, status);
  return line;
}

}  // namespace tg::enrollment
