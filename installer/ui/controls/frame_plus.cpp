/*
 * Presents the check box of a group box as a VbBoolean value and a Change signal.
 */
#include "frame_plus.h"

FramePlus::FramePlus(const QString& caption, bool showsCheckBox, QWidget* parent)
    : QGroupBox(caption, parent) {
  setCheckable(showsCheckBox);
  if (showsCheckBox) setChecked(false);
  // Connected after the initial clearing, which therefore emits no Change.
  connect(this, &QGroupBox::toggled, this, [this](bool on) { emit Change(ToVbBoolean(on)); });
}

VbBoolean FramePlus::Value() const { return ToVbBoolean(isCheckable() && isChecked()); }

void FramePlus::SetValue(VbBoolean value) {
  if (isCheckable()) setChecked(value == VbTrue);
}
