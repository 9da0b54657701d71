// Keyed nodes of a tree control: each node carries its key and the keys of its image and selected
// image in the image list the tree takes its pictures from.
#pragma once
#include <QString>
#include <QTreeWidget>

class ImageList;

inline constexpr int kNodeKeyRole = Qt::UserRole;
inline constexpr int kNodeImageRole = Qt::UserRole + 1;
inline constexpr int kNodeSelectedImageRole = Qt::UserRole + 2;

// Adds a node under the node with parentKey (a root node when parentKey is empty).
QTreeWidgetItem* AddNode(QTreeWidget* tree, const QString& parentKey, const QString& key,
                         const QString& text, const ImageList& images, const QString& image,
                         const QString& selectedImage);
QTreeWidgetItem* FindNode(QTreeWidget* tree, const QString& key);
QString NodeKey(const QTreeWidgetItem* node);
