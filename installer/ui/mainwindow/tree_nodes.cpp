/*
 * Tree items carry their key in item data, so lookups go by key and not by the visible text:
 * AddNode finds the parent through FindNode, which compares with NodeKey.
 */
#include "tree_nodes.h"

#include <QIcon>
#include <QTreeWidgetItemIterator>

#include "controls/image_list.h"

QTreeWidgetItem* AddNode(QTreeWidget* tree, const QString& parentKey, const QString& key,
                         const QString& text, const ImageList& images, const QString& image,
                         const QString& selectedImage) {
  // A parentKey that matches no node also gives null, and the new node then becomes a root node.
  QTreeWidgetItem* parent = parentKey.isEmpty() ? nullptr : FindNode(tree, parentKey);
  auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
  node->setText(0, text);
  node->setData(0, kNodeKeyRole, key);
  node->setData(0, kNodeImageRole, image);
  node->setData(0, kNodeSelectedImageRole, selectedImage);
  QIcon icon(images.Picture(image));
  icon.addPixmap(images.Picture(selectedImage), QIcon::Selected);
  node->setIcon(0, icon);
  return node;
}

QTreeWidgetItem* FindNode(QTreeWidget* tree, const QString& key) {
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if (NodeKey(*it) == key) return *it;
  return nullptr;
}

QString NodeKey(const QTreeWidgetItem* node) {
  return node ? node->data(0, kNodeKeyRole).toString() : QString();
}
