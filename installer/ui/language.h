// Texts from the language library that GENERAL/LANGUAGEDLL of the settings file names: run-time
// texts by id, and the translation of a form's "@id" design texts. Nothing is cached: each call
// reads the settings file and loads the library afresh.
#pragma once
#include <QString>
#include <cstdint>

#include "qv/module.h"

class FormControls;

class clsLanguage {
 public:
  // The loaded library, or 0 when the settings name none or it does not load.
  HMODULE OpenActualLanguageDll() const;
  // At most 255 characters; "" for a handle of 0 or a missing id.
  QString LoadLanguageString(HMODULE handle, int32_t id) const;
  // Frees the library when the handle is not 0; returns 0.
  int32_t CloseLanguageLibrary(HMODULE lngDllHandle) const;
  // Replaces every text of the form that begins with strNominator by the language string of the
  // number behind it: controls in design order, then the form's caption. A failure shows its
  // description and "Translate All Texts", and the rest of the form keeps its design texts.
  void TranslateAllTexts(const FormControls& objForm2Translate, const QString& strNominator) const;
  // At most 254 characters; "" without a library or text.
  QString LoadLanguageStringX(int32_t lngID) const;
};

extern clsLanguage Language;
