// Commands the main window dispatches to the partition editing, the card writing, the imaging, the
// options and the drive properties. Each stays an empty slot until its part is built.
#include "frm_main.h"

void frmMain::EditSelectedPartition() {}
void frmMain::cmdAddPartition_Click() {}
void frmMain::cmdRemoveVolume_Click() {}
void frmMain::cmdProperties_Click() {}
