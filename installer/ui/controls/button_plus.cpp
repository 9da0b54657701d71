/*
 * Builds the captioned push button and keeps it at least 90 pixels wide.
 */
#include "button_plus.h"

ButtonPlus::ButtonPlus(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
  setMinimumWidth(90);
}
