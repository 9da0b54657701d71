// The program's start-up: settings file, administrator, version and single-instance checks, the
// splash window, the registration of the disk image library, then the main window.
#pragma once

void Main();
