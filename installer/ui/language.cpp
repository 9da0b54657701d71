/*
 * Fetches texts by number from a string library and puts them into the controls of a form.
 * TranslateAllTexts opens the library once, binds its handle and the marker character into a
 * translator object, and runs that over the controls and then the window title. Run-time lookups
 * instead open and close the library around a single read. Both routes end in one shared reader,
 * with different limits. Whoever opens the library must also close it.
 */
#include "language.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QAbstractButton>
#include <functional>

#include "ansi_text.h"
#include "control_type_name.h"
#include "form.h"
#include "globals.h"
#include "message_box.h"
#include "program_folder.h"
#include "program_version.h"
#include "runtime_error.h"
#include "whole_number.h"

clsLanguage Language;

namespace {

constexpr int kTextBufferChars = 512;

// LoadStringA counts the closing NUL in bufferSize, so a 300-character string read with 256 comes
// back as 255 characters. bufferSize must not exceed kTextBufferChars.
QString ReadLanguageText(HMODULE handle, int32_t id, int bufferSize, bool cutAtNul) {
  char buffer[kTextBufferChars] = {};
  const int length = LoadStringA(handle, static_cast<UINT>(id), buffer, bufferSize);
  // A missing id and an empty string both give length 0, so callers cannot tell them apart.
  if (length <= 0) return QString();
  // With cutAtNul the text ends at its first NUL; otherwise all length bytes count, embedded NULs
  // included.
  const QByteArray text = cutAtNul ? QByteArray(buffer) : QByteArray(buffer, length);
  return AnsiToText(text);
}

// Calls setText with the translation of text when it carries the marker.
class MarkedTextTranslator {
 public:
  MarkedTextTranslator(const clsLanguage& language, HMODULE handle, const QString& nominator)
      : language_(language), handle_(handle), nominator_(nominator) {}

  void operator()(const QString& text, const std::function<void(const QString&)>& setText) const {
    // Just one character is compared, so a marker of two or more characters matches nothing. With
    // "@", the text "@113" matches and "113" is left as the number.
    if (text.left(1) != nominator_) return;
    // The number is converted before the handle is looked at, so a bad number raises RuntimeError
    // even when no library is loaded.
    setText(language_.LoadLanguageString(handle_, ConvertToWholeNumber(text.mid(1))));
  }

 private:
  const clsLanguage& language_;
  HMODULE handle_;
  QString nominator_;
};

// The static_casts are unchecked: each relies on ControlTypeName giving that name to objects of
// the matching Qt class only. A kind without a branch is left unchanged.
void TranslateControl(QObject* control, const MarkedTextTranslator& translate) {
  const QString kind = ControlTypeName(control);
  if (kind == QLatin1String("Toolbar")) {
    for (QAction* button : static_cast<QToolBar*>(control)->actions()) {
      translate(button->text(), [button](const QString& t) { button->setText(t); });
      translate(button->toolTip(), [button](const QString& t) { button->setToolTip(t); });
    }
  } else if (kind == QLatin1String("TextBox")) {
    auto* box = static_cast<QWidget*>(control);
    translate(box->toolTip(), [box](const QString& t) { box->setToolTip(t); });
  } else if (kind == QLatin1String("Menu")) {
    // Titles of menus and single entries share the kind "Menu" but are different Qt classes, hence
    // the checked casts.
    if (auto* menu = qobject_cast<QMenu*>(control))
      translate(menu->title(), [menu](const QString& t) { menu->setTitle(t); });
    else if (auto* entry = qobject_cast<QAction*>(control))
      translate(entry->text(), [entry](const QString& t) { entry->setText(t); });
  } else if (kind == QLatin1String("Label")) {
    auto* label = static_cast<QLabel*>(control);
    translate(label->text(), [label](const QString& t) { label->setText(t); });
  } else if (kind == QLatin1String("CheckBox") || kind == QLatin1String("OptionButton") ||
             kind == QLatin1String("ButtonPlus")) {
    auto* button = static_cast<QAbstractButton*>(control);
    translate(button->text(), [button](const QString& t) { button->setText(t); });
  } else if (kind == QLatin1String("Frame") || kind == QLatin1String("FramePlus")) {
    auto* frame = static_cast<QGroupBox*>(control);
    translate(frame->title(), [frame](const QString& t) { frame->setTitle(t); });
  } else if (kind == QLatin1String("CommandButton")) {
    auto* button = static_cast<QPushButton*>(control);
    translate(button->text(), [button](const QString& t) { button->setText(t); });
    translate(button->toolTip(), [button](const QString& t) { button->setToolTip(t); });
  } else if (kind == QLatin1String("SSTab")) {
    auto* tabs = static_cast<QTabWidget*>(control);
    for (int i = 0; i < tabs->count(); ++i)
      translate(tabs->tabText(i), [tabs, i](const QString& t) { tabs->setTabText(i, t); });
    translate(tabs->toolTip(), [tabs](const QString& t) { tabs->setToolTip(t); });
  } else if (kind == QLatin1String("ListView")) {
    QTreeWidgetItem* header = static_cast<QTreeWidget*>(control)->headerItem();
    for (int column = 0; column < header->columnCount(); ++column)
      translate(header->text(column),
                [header, column](const QString& t) { header->setText(column, t); });
  }
}

}  // namespace

HMODULE clsLanguage::OpenActualLanguageDll() const {
  QString fileName;
  if (IniReader.ReadKey(SettingsPath, QStringLiteral("GENERAL"), QStringLiteral("LANGUAGEDLL"),
                        fileName) != clsIniReader::kKeyFound)
    return nullptr;
  // The setting is a name relative to the program folder. Each handle returned here needs one
  // CloseLanguageLibrary call.
  return LoadLibraryA(TextToAnsi(AppPath() + QLatin1Char('\\') + fileName).constData());
}

QString clsLanguage::LoadLanguageString(HMODULE handle, int32_t id) const {
  if (!handle) return QString();
  return ReadLanguageText(handle, id, 256, false);
}

int32_t clsLanguage::CloseLanguageLibrary(HMODULE lngDllHandle) const {
  if (lngDllHandle) FreeLibrary(lngDllHandle);
  return 0;
}

QString clsLanguage::LoadLanguageStringX(int32_t lngID) const {
  HMODULE handle = OpenActualLanguageDll();
  // ReadLanguageText does not check the handle, so the test for null has to be made here.
  const QString text = handle ? ReadLanguageText(handle, lngID, 255, true) : QString();
  CloseLanguageLibrary(handle);
  return text;
}

void clsLanguage::TranslateAllTexts(const FormControls& objForm2Translate,
                                    const QString& strNominator) const {
  // The handle may be null. Marked texts then turn empty instead of keeping their "@113".
  HMODULE handle = OpenActualLanguageDll();
  const MarkedTextTranslator translate(*this, handle, strNominator);
  try {
    for (QObject* control : objForm2Translate.Controls()) TranslateControl(control, translate);
    QWidget& window = objForm2Translate.FormWindow();
    translate(window.windowTitle(), [&window](const QString& t) { window.setWindowTitle(t); });
  } catch (const RuntimeError& failure) {
    MsgBox(failure.Description() + QLatin1Char('\n') + QStringLiteral("Translate All Texts"),
           vbOKOnly, kAppTitle);
    CloseLanguageLibrary(handle);
    return;
  }
  CloseLanguageLibrary(handle);
}
