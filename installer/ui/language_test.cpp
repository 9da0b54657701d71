/*
 * Checks the language lookups and the form translation against a test library in which most
 * numbers used here read "Text" plus the number, while 900 is an overlong text and 901 holds
 * non-ASCII characters. The tests fill a form with marked and unmarked texts, translate it once
 * and compare each text afterwards. Message boxes are caught, so that both their absence and their
 * exact content can be checked. Some tests change the settings between calls and rely on the next
 * call reading them again.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>

#include "controls/button_plus.h"
#include "controls/frame_plus.h"
#include "controls/list_view.h"
#include "form.h"
#include "language.h"
#include "testing/leak_suppressions.h"
#include "testing/message_box_catcher.h"
#include "testing/test_language_folder.h"

namespace {

// Offers a public Add that forwards to AddControl and hands the control back with its own type, so
// a widget is created, registered and kept in one statement. The order of the Add calls matters to
// the failure test, because translation follows it.
class TestForm : public QvForm {
 public:
  template <class Control>
  Control* Add(Control* control, const char* name) {
    return AddControl(control, name);
  }
};

class LanguageTest : public TestLanguageFolder {};

TEST_F(LanguageTest, TextsAreCutTo255ThroughFormsAnd254AtRunTime) {
  // Twelve alphabets are 312 characters, cut to 300. That is longer than both limits, so each cut
  // shows: a buffer of 256 leaves 255 characters and one of 255 leaves 254, the closing NUL taking
  // one place.
  const QString full = QString::fromLatin1(
      QByteArray("abcdefghijklmnopqrstuvwxyz").repeated(12).left(300));
  EXPECT_EQ(Language.LoadLanguageStringX(900), full.left(254));
  HMODULE handle = Language.OpenActualLanguageDll();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(Language.LoadLanguageString(handle, 900), full.left(255));
  EXPECT_EQ(Language.CloseLanguageLibrary(handle), 0);

  TestForm form;
  QLabel* label = form.Add(new QLabel(QStringLiteral("@900"), &form), "label");
  // The form route reads through LoadLanguageString, so the label gets the longer limit of 255,
  // not the 254 of the run-time route.
  Language.TranslateAllTexts(form, QStringLiteral("@"));
  EXPECT_EQ(label->text(), full.left(255));
}

TEST_F(LanguageTest, TextsArriveFromTheAnsiCodePage) {
  // The euro sign is not part of Latin-1, so decoding the bytes as Latin-1 would fail here even
  // though the accented letter would pass.
  EXPECT_EQ(Language.LoadLanguageStringX(901), QStringLiteral(u"Caf\u00e9 \u20ac"));
}

TEST_F(LanguageTest, MissingIdOrLibraryGivesEmptyTextsWithoutMessage) {
  MessageBoxCatcher boxes;
  EXPECT_EQ(Language.LoadLanguageStringX(555), QString());
  EXPECT_EQ(Language.LoadLanguageString(nullptr, 113), QString());
  EXPECT_EQ(Language.CloseLanguageLibrary(nullptr), 0);

  struct Case {
    const char* name;
    QByteArray settings;
  };
  // Each case breaks a different step: the key is not found, the named file does not load, or the
  // path ends after the program folder's backslash.
  const Case cases[] = {
      {"no LANGUAGEDLL key", "[GENERAL]\r\nOTHER=1\r\n"},
      {"library missing", "[GENERAL]\r\nLANGUAGEDLL=NoSuchLanguage.so\r\n"},
      {"empty value", "[GENERAL]\r\nLANGUAGEDLL=\r\n"},
  };
  for (const Case& c : cases) {
    // Replacing the settings in the middle of the test works because the next open reads the file
    // again.
    WriteFile(QStringLiteral("Settings.ini"), c.settings);
    EXPECT_EQ(Language.OpenActualLanguageDll(), nullptr) << c.name;
    EXPECT_EQ(Language.LoadLanguageStringX(113), QString()) << c.name;
    TestForm form;
    form.setWindowTitle(QStringLiteral("@101"));
    QLabel* marked = form.Add(new QLabel(QStringLiteral("@113"), &form), "marked");
    QLabel* plain = form.Add(new QLabel(QStringLiteral("plain"), &form), "plain");
    Language.TranslateAllTexts(form, QStringLiteral("@"));
    // A marked text is looked up with a null handle and becomes empty, while the plain label never
    // reaches the lookup.
    EXPECT_EQ(marked->text(), QString()) << c.name;
    EXPECT_EQ(plain->text(), QStringLiteral("plain")) << c.name;
    EXPECT_EQ(form.windowTitle(), QString()) << c.name;
  }
  // Lets pending events run first, so that a box still waiting in the event queue would be counted
  // as well.
  QCoreApplication::processEvents();
  EXPECT_TRUE(boxes.Caught().isEmpty());
}

TEST_F(LanguageTest, OnlyTextsThatBeginWithTheMarkerChange) {
  TestForm form;
  QLabel* marked = form.Add(new QLabel(QStringLiteral("@113"), &form), "marked");
  QLabel* number = form.Add(new QLabel(QStringLiteral("113"), &form), "number");
  // The marker counts at the first position only; here it is the second character.
  QLabel* inside = form.Add(new QLabel(QStringLiteral("x@113"), &form), "inside");
  QLabel* empty = form.Add(new QLabel(QString(), &form), "empty");
  // The blank after the marker goes to the number conversion, which accepts it and still yields
  // 113.
  QLabel* blank = form.Add(new QLabel(QStringLiteral("@ 113"), &form), "blank");
  Language.TranslateAllTexts(form, QStringLiteral("@"));
  EXPECT_EQ(marked->text(), QStringLiteral("Text 113"));
  EXPECT_EQ(number->text(), QStringLiteral("113"));
  EXPECT_EQ(inside->text(), QStringLiteral("x@113"));
  EXPECT_EQ(empty->text(), QString());
  EXPECT_EQ(blank->text(), QStringLiteral("Text 113"));
}

TEST_F(LanguageTest, TranslatesEveryKindOfControlAndTheCaption) {
  TestForm form;
  form.setWindowTitle(QStringLiteral("@142"));
  auto* toolbar = form.Add(new QToolBar(&form), "Toolbar");
  // The tool bar's button is not added to the form itself; the translation reaches it through the
  // tool bar's actions.
  QAction* button = toolbar->addAction(QStringLiteral("@125"));
  // Set explicitly because a QAction without a tool tip of its own derives one from its text,
  // which would hide whether both are translated separately.
  button->setToolTip(QStringLiteral("@126"));
  auto* textBox = form.Add(new QLineEdit(QStringLiteral("@113"), &form), "txtBox");
  textBox->setToolTip(QStringLiteral("@127"));
  auto* menu = form.Add(new QMenu(QStringLiteral("@136"), &form), "MNU_FILE");
  // Registered as a control of its own, since translating a menu changes its title and does not
  // visit its entries.
  auto* entry = form.Add(menu->addAction(QStringLiteral("@143")), "MNU_FILE_EXIT");
  auto* label = form.Add(new QLabel(QStringLiteral("@144"), &form), "Label1");
  auto* check = form.Add(new QCheckBox(QStringLiteral("@145"), &form), "chkBox");
  auto* frame = form.Add(new QGroupBox(QStringLiteral("@181"), &form), "Frame1");
  auto* option = form.Add(new QRadioButton(QStringLiteral("@182"), &form), "optOption");
  auto* picture = form.Add(new ButtonPlus(QStringLiteral("@184"), &form), "cmdPicture");
  picture->setToolTip(QStringLiteral("@113"));
  auto* checkFrame = form.Add(new FramePlus(QStringLiteral("@101"), true, &form), "fraCheck");
  auto* command = form.Add(new QPushButton(QStringLiteral("@102"), &form), "cmdCommand");
  command->setToolTip(QStringLiteral("@125"));
  auto* tabs = form.Add(new QTabWidget(&form), "SSTab");
  tabs->addTab(new QWidget, QStringLiteral("@126"));
  tabs->addTab(new QWidget, QStringLiteral("@127"));
  tabs->setToolTip(QStringLiteral("@136"));
  auto* list = form.Add(new ListView(&form), "listView");
  list->setHeaderLabels({QStringLiteral("@142"), QStringLiteral("@143")});
  // Has the same kind of header as the list above, but a different control kind, and the kind
  // alone decides whether a header is translated.
  auto* tree = form.Add(new QTreeWidget(&form), "TreeView");
  tree->setHeaderLabels({QStringLiteral("@144")});
  auto* combo = form.Add(new QComboBox(&form), "cmbBox");
  combo->setToolTip(QStringLiteral("@145"));

  Language.TranslateAllTexts(form, QStringLiteral("@"));

  EXPECT_EQ(button->text(), QStringLiteral("Text 125"));
  EXPECT_EQ(button->toolTip(), QStringLiteral("Text 126"));
  EXPECT_EQ(textBox->text(), QStringLiteral("@113")) << "a text box's own text stays";
  EXPECT_EQ(textBox->toolTip(), QStringLiteral("Text 127"));
  EXPECT_EQ(menu->title(), QStringLiteral("Text 136"));
  EXPECT_EQ(entry->text(), QStringLiteral("Text 143"));
  EXPECT_EQ(label->text(), QStringLiteral("Text 144"));
  EXPECT_EQ(check->text(), QStringLiteral("Text 145"));
  EXPECT_EQ(frame->title(), QStringLiteral("Text 181"));
  EXPECT_EQ(option->text(), QStringLiteral("Text 182"));
  EXPECT_EQ(picture->text(), QStringLiteral("Text 184"));
  EXPECT_EQ(picture->toolTip(), QStringLiteral("@113")) << "a picture button has a caption only";
  EXPECT_EQ(checkFrame->title(), QStringLiteral("Text 101"));
  EXPECT_EQ(command->text(), QStringLiteral("Text 102"));
  EXPECT_EQ(command->toolTip(), QStringLiteral("Text 125"));
  EXPECT_EQ(tabs->tabText(0), QStringLiteral("Text 126"));
  EXPECT_EQ(tabs->tabText(1), QStringLiteral("Text 127"));
  EXPECT_EQ(tabs->toolTip(), QStringLiteral("Text 136"));
  EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Text 142"));
  EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("Text 143"));
  EXPECT_EQ(tree->headerItem()->text(0), QStringLiteral("@144")) << "a tree view is not translated";
  EXPECT_EQ(combo->toolTip(), QStringLiteral("@145")) << "a combo box is not translated";
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Text 142"));
}

// One text whose number cannot be converted, with the first line of the message it must lead to.
struct FailureCase {
  const char* name;
  const char* badText;
  const char* description;
};

TEST_F(LanguageTest, AFailureStopsTheFormWithTheTranslateAllTextsMessage) {
  // Behind the marker stand letters, nothing at all, and 99999999999, which does not fit into the
  // 32-bit id.
  const FailureCase cases[] = {
      {"letters", "@abc", "Type mismatch"},
      {"marker alone", "@", "Type mismatch"},
      {"too large", "@99999999999", "Overflow"},
  };
  for (const FailureCase& c : cases) {
    // A new catcher for each case keeps the count of boxes at one per failure.
    MessageBoxCatcher boxes;
    TestForm form;
    form.setWindowTitle(QStringLiteral("@142"));
    QLabel* before = form.Add(new QLabel(QStringLiteral("@113"), &form), "before");
    auto* command = form.Add(new QPushButton(QStringLiteral("@125"), &form), "cmdFailing");
    // The bad text sits in the tool tip, which is translated after the button's text. The failure
    // therefore falls in the middle of one control: its text is already replaced, its tool tip is
    // not.
    command->setToolTip(QString::fromLatin1(c.badText));
    QLabel* after = form.Add(new QLabel(QStringLiteral("@113"), &form), "after");
    Language.TranslateAllTexts(form, QStringLiteral("@"));
    EXPECT_EQ(before->text(), QStringLiteral("Text 113")) << c.name;
    EXPECT_EQ(command->text(), QStringLiteral("Text 125")) << c.name;
    EXPECT_EQ(command->toolTip(), QString::fromLatin1(c.badText)) << c.name;
    // The label added after the failing button and the window title, which comes last of all, are
    // never reached.
    EXPECT_EQ(after->text(), QStringLiteral("@113")) << c.name;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("@142")) << c.name;
    ASSERT_EQ(boxes.Caught().size(), 1) << c.name;
    const CaughtMessageBox& box = boxes.Caught().first();
    EXPECT_EQ(box.text, QString::fromLatin1(c.description) + QStringLiteral("\nTranslate All Texts"));
    EXPECT_EQ(box.title, QStringLiteral("QVN Velmar OS Installer"));
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  }
}

TEST_F(LanguageTest, EachCallLoadsTheLibraryAfresh) {
  EXPECT_EQ(Language.LoadLanguageStringX(113), QStringLiteral("Text 113"));
  // The empty text in the middle shows that nothing is kept from the first call, and the last call
  // shows that a failed load is not remembered either.
  UseLanguageLibrary("NoSuchLanguage.so");
  EXPECT_EQ(Language.LoadLanguageStringX(113), QString());
  UseLanguageLibrary("QvTestLanguage.so");
  EXPECT_EQ(Language.LoadLanguageStringX(113), QStringLiteral("Text 113"));
}

}  // namespace
