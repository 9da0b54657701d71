// Keeps a window above all other windows (the top-most windows of the scan, notice and
// card-written messages).
#pragma once
class QWidget;

void MakeTopMost(QWidget* window);
