#include <cstddef>
#include <cstdio>

#include "tg/diagnostic/diag_texts.hpp"

namespace tg::diagnostic {
namespace {

struct Pair {
  const char* english;
  const char* italian;
};

// Messages 1 to 40; 40 stands for every number outside the table.
constexpr Pair kMessages[] = {
    {"Please wait", "Attendere prego"},
    {"Error", "Errore"},
    {"Please check the scanner is not used by another applciation",
     "Controllare che lo scanner non sia in uso da un'altra applicazione"},
    {"Error opening scanner", "Errore nel tentativo di accedere allo scanner"},
    {"Scanner malfunction", "Scanner non funzionante"},
    {"Image capture error", "Errore nella cattura immagini"},
    {"Scanner registration data not found", "Dati di registrazione dello scanner non trovati"},
    {"Warning", "Attenzione"},
    {"Warning: on this USB port the scanner could be less fast",
     "Attenzione: su questa porta USB la cattura potrebbe essere meno veloce"},
    {"Warning: strong environment light", "Attenzione: la luce ambientale è molto forte"},
    {"Device model:", "Modello dispositivo:"},
    {"Driver version:", "Versione Driver:"},
    {"SDK Version:", "Versione SDK:"},
    {"System module:", "Modulo di sistema:"},
    {"Device status", "Stato dispositivo"},
    {"Report", "Report"},
    {"This operation performs an in-depth test of scanner functions and creates a report for assistance",
     "Questa funzione esegue una analisi approfondita dello scanner e genera un report di test per "
     "l'assistenza"},
    {"Fingerprint", "Impronta"},
    {"This operation acquires a fingerprint image", "Questa funzione acquisisce una impronta"},
    {"Tessarigon scanner", "Scanner Tessarigon"},
    {"Palvo", "Palvo"},
    {"Waiting scanner...", "Ricerca scanner in corso..."},
    {"Scanner not connected", "Scanner non collegato"},
    {"Ready", "Operativo"},
    {"Scanner not detected", "Scanner non collegato"},
    {"Please connect the scanner to a different USB port", "Collegare lo scanner ad una differente porta USB"},
    {"Please reboot PC to complete driver installation", "Riavviare il PC dopo l’installazione"},
    {"This device need driver version 3.1 to work. Please download from Tessarigon web page",
     "Lo scanner necessita del driver 3.1 scaricabile dal sito di Tessarigon"},
    {"Qorvi SDK not found", "Qorvi SDK non trovato"},
    {"Not ready. Error code ", "Non operativo, errore segnalato "},
    {", please send report to assistance", ", inviare il report all’assistenza"},
    {"A test of FG interface will be performed", "Verrà eseguito un test dell'interfaccia FG"},
    {"A test of Red and Green leds will be performed", "Verrà eseguito un test dei due led verde e rosso"},
    {"Led interface Test", "Test Segnalazione"},
    {"Did led interface light up?", "I led dell'interfaccia sono tutti accesi?"},
    {"For the creation of a detailed report a test will be perfomed, that could last some minutes",
     "Per la creazione del report verrà eseguito un test che potrebbe richiedere alcuni minuti"},
    {"Report creation", "Creazione report"},
    {"Fingerprint Image saved", "Immagine impronta salvata"},
    {"Fingerprint Image not saved", "Immagine impronta non salvata"},
    {"Error", "Errore"},
};
constexpr int kMessageCount = int(sizeof kMessages / sizeof kMessages[0]);

struct Coded {
  int code;
  const char* english;
  const char* italian;
};

constexpr Coded kSdkErrors[] = {
    {1, "Scanner error Insufficient Memory", "Errore Memoria insufficiente"},
    {3, "Fingerprint not presented within 20 seconds", "Errore impronta non presentata entro 20 secondi"},
    {4, "Scanner error File Not Existing", "Errore file non esistente"},
    {5, "Scanner error Invalid Fingerprint Data", "Errore Codifica Impronta non valida"},
    {6, "Scanner error Too Low Quality", "Errore Contrasto troppo basso"},
    {7, "Scanner error Invalid Model File", "Errore modello impronta non valido"},
    {8, "Scanner error Model Not Created", "Errore modello non creato"},
    {9, "Scanner error Cannot Write to Disk", "Errore di scrittura su disco"},
    {10, "Scanner error Cannot Update Model", "Errore aggiornamento modello impronta"},
    {11, "Scanner error Invalid Mode", "Errore modello impronta non valido"},
    {12, "Scanner error Fingerprint Not Available", "Errore impronta non disponibile"},
    {13, "Scanner error Cannot Process Fingerprint", "Errore nella elaborazione dell'impronta"},
    {14, "Scanner error Low Number Of Minutiae", "Errore numero di minuzie insufficiente"},
    {15, "Scanner error Model Not Available", "Errore modello non disponibile"},
    {16, "Operation Cancelled by the user", "Operazione annullata dall'utente"},
    {17, "Scanner error Invalid Size", "Errore di dimensione"},
    {18, "Scanner error Invalid Parameter", "Errore nei parametri"},
    {20, "Scanner error Init Not Called", "Errore nell'inizializzazione dell'SDK"},
    {110, "Scanner error SCAN Dll Not Found", "Errore SCAN DLL non trovata"},
    {111, "Scanner error SCAN Corrupted Dll", "Errore SCAN DLL corrotta"},
    {112, "Scanner error SCAN Initialization Failure", "Errore inizializzazione SCAN DLL"},
    {113, "Scanner error SCAN Setting Failure", "Errore impostazioni di acquisizione"},
    {114, "Scanner error SCAN Grabbing Failure", "Errore in acquisizione immagini"},
    {115, "Scanner error SCAN UnInitialization Failure", "Errore di deallocazione SCAN DLL"},
    {116, "Scanner error SCAN Show Error", "Errore di apertura interfaccia acquisizione"},
    {117, "Scanner error SCAN Timer Error", "Errore timer di acquisizione"},
    {118, "Scanner error SCAN Invalid Parameters", "Errore nei parametri di acquisizione"},
    {120, "Scanner error SCAN No Online Capability", "Errore SCAN OnLine non disponibile"},
    {121, "Scanner error SCAN Invalid Fingerprint Image", "Errore immagine acquisita non valida"},
    {122, "Please clean the acquisition plate from latent fingerprints",
     "Si prega di pulire la superficie di acquisizione"},
    {123, "Scanner error SCAN Invalid Liveness", "Errore di Liveness detection"},
    {124, "Scanner error SCAN Feature Not Available", "Errore funzione SCAN non disponibile"},
    {125, "Scanner error SCAN Communication Error", "Errore di comunicazione in acquisizione"},
    {126, "Scanner error SCAN File Permission Error", "Errore di accesso ai file in acquisizione"},
    {127, "Scanner error SCAN File System Error", "Errore nei file di sistema in acquisizione"},
};

constexpr Coded kWarnings[] = {
    {1, "Fingerprint not found", "Impronta non trovata"},
    {2, "Too many fingerprints than expected", "Troppe impronte presenti"},
    {3, "The fingerprint is not dark enough: please use a moisturizer",
     "Impronta non sufficientemente contrastata: reidratare l'impronta"},
    {4, "The fingerprint is too much dark: apply less pressure or dry up fingerprints",
     "Impronta troppo scura: applicare meno pressione o asciugare"},
    {5, "Low quality fingerprints: try using a moisturizer", "Scarso contrasto: reidratare l'impronta"},
    {6, "Please clean the platen surface", "Pulire la superficie di acquisizione"},
    {7, "Fingerprint is too much close to left margin", "Impronta troppo a sinistra"},
    {8, "Fingerprint is too much close to right margin", "Impronta troppo a destra"},
    {9, "Fingerprint is too much close to top margin", "Impronta troppo in alto"},
    {10, "Fingerprint is too much close to bottom margin", "Impronta troppo in basso"},
    {11, "Excessive rotation", "Rotazione eccessiva"},
    {12, "Motion detected", "Movimento eccessivo"},
};
constexpr Pair kOtherWarning = {"Low quality image", "Immagine con poco contrasto"};

// The report's steps, in the order of ReportStep.
constexpr Pair kSteps[] = {
    {"Test driver...", "Test driver..."},
    {"Test scanner connection...", "Test connessione scanner..."},
    {"Test scanner configuration...", "Test configurazione scanner..."},
    {"Test scanner sensor...", "Test sensore scanner..."},
    {"Test scanner LED...", "Test led scanner..."},
    {"Test scanner acquisition...", "Test acquisizione scanner..."},
    {"Test scanner live mode...", "Test modalit\u00e0 live scanner..."},
    {"Test scanner exposure...", "Test esposizione scanner..."},
    {"Stress test USB transfer...", "Stress test trasferimento USB..."},
    {"Test SDK...", "Test SDK..."},
    {"Please press a finger...", "Posizionare il dito sul sensore..."},
    {"Testing fingerprint acquisition...", "Test acquisizione impronta..."},
    {"Test failed, reporting error...", "Test fallito, segnalazione errore..."},
    {"Ending test...", "Conclusione test..."},
};
static_assert(sizeof kSteps / sizeof kSteps[0] == sizeof kReportSteps / sizeof kReportSteps[0]);

// In the order of StandardButton.
constexpr Pair kButtons[] = {
    {"OK", "OK"}, {"Cancel", "Annulla"}, {"Yes", "S\u00ec"}, {"No", "No"}, {"Save", "Salva"},
};

const char* Of(const Pair& p, bool italian) { return italian ? p.italian : p.english; }

}  // namespace

std::string GetDiagText(int number, DiagLanguage language) {
  if (number == 0) return {};
  if (number < 1 || number >= kMessageCount) number = kMessageCount;
  return Of(kMessages[number - 1], language == DiagLanguage::Italian);
}

std::string GetStepText(ReportStep step, DiagLanguage language) {
  return Of(kSteps[size_t(step)], language == DiagLanguage::Italian);
}

const char* StandardButtonText(StandardButton button, DiagLanguage language) {
  return Of(kButtons[size_t(button)], language == DiagLanguage::Italian);
}

std::string SdkErrorText(int status, SdkLanguage language) {
  for (const Coded& e : kSdkErrors) {
    if (e.code == status) return language == SdkLanguage::Italian ? e.italian : e.english;
  }
  char text[50];
  std::snprintf(text, sizeof text, "Generic Error %d", status);
  return text;
}

const char* WarningHeading(SdkLanguage language) {
  return language == SdkLanguage::Italian ? "Nota sulla qualit\u00e0 dell'immagine" : "Fingerprint image warning";
}

const char* WarningText(int warning, SdkLanguage language) {
  for (const Coded& w : kWarnings) {
    if (w.code == warning) return language == SdkLanguage::Italian ? w.italian : w.english;
  }
  return Of(kOtherWarning, language == SdkLanguage::Italian);
}

}  // namespace tg::diagnostic
