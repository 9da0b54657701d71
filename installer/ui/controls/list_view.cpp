/*
 * Sets up a tree widget as a flat table whose rows must all have the same height.
 */
#include "list_view.h"

ListView::ListView(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
}
