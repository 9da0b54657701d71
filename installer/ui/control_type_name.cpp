/*
 * Finds a control's type name by trying qobject_cast against one class after another; the first
 * match returns. The cast also succeeds for derived classes, so a class has to be tested before
 * its base. An object that passes none of the tests gets its Qt class name, and a null pointer
 * gets a null string.
 */
#include "control_type_name.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>

#include "controls/button_plus.h"
#include "controls/frame_plus.h"
#include "controls/image_list.h"
#include "controls/list_view.h"
#include "controls/picture_box.h"

QString ControlTypeName(const QObject* c) {
  // Our own controls first: each derives from a Qt kind that has another name.
  if (qobject_cast<const ButtonPlus*>(c)) return QStringLiteral("ButtonPlus");
  if (qobject_cast<const FramePlus*>(c)) return QStringLiteral("FramePlus");
  // ListView is a QTreeWidget, so below the QTreeWidget test it would come out as "TreeView".
  if (qobject_cast<const ListView*>(c)) return QStringLiteral("ListView");
  // Stands before the QLabel test, which a PictureBox would also pass.
  if (qobject_cast<const PictureBox*>(c)) return QStringLiteral("Image");
  if (qobject_cast<const ImageList*>(c)) return QStringLiteral("ImageList");
  if (qobject_cast<const QToolBar*>(c)) return QStringLiteral("Toolbar");
  if (qobject_cast<const QLineEdit*>(c) || qobject_cast<const QTextEdit*>(c) ||
      qobject_cast<const QPlainTextEdit*>(c))
    return QStringLiteral("TextBox");
  if (qobject_cast<const QMenu*>(c) || qobject_cast<const QAction*>(c)) return QStringLiteral("Menu");
  if (qobject_cast<const QLabel*>(c)) return QStringLiteral("Label");
  if (qobject_cast<const QCheckBox*>(c)) return QStringLiteral("CheckBox");
  if (qobject_cast<const QRadioButton*>(c)) return QStringLiteral("OptionButton");
  if (qobject_cast<const QGroupBox*>(c)) return QStringLiteral("Frame");
  if (qobject_cast<const QPushButton*>(c)) return QStringLiteral("CommandButton");
  if (qobject_cast<const QTabWidget*>(c)) return QStringLiteral("SSTab");
  if (qobject_cast<const QTreeWidget*>(c)) return QStringLiteral("TreeView");
  if (qobject_cast<const QComboBox*>(c)) return QStringLiteral("ComboBox");
  if (qobject_cast<const QStatusBar*>(c)) return QStringLiteral("StatusBar");
  // A null control gets this far because qobject_cast returns null for it, so c has to be tested
  // before metaObject() is called.
  return c ? QString::fromLatin1(c->metaObject()->className()) : QString();
}
