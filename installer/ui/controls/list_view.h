// The list view in report form: rows with column headers. Kept apart from the tree view, whose
// texts are never translated.
#pragma once
#include <QTreeWidget>

class ListView : public QTreeWidget {
  Q_OBJECT
 public:
  explicit ListView(QWidget* parent = nullptr);
};
