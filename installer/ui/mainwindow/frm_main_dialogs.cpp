// The options and drive properties dialogs, opened modally over the main window.
#include "forms/frm_drive_properties.h"
#include "forms/frm_options.h"
#include "frm_main.h"

void frmMain::ShowOptionsDialog() { Forms::frmOptions->ShowModal(this); }

void frmMain::ShowDrivePropertiesDialog() { Forms::frmDriveProperties->ShowModal(this); }
