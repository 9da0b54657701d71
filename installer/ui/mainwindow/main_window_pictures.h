// The main window's painted pictures: the drive tree's eight images and the toolbar's five, each in
// a normal and a disabled (grey) form.
#pragma once
#include <QPixmap>
#include <QString>

class ImageList;

// Keys "Removeable", "Fixed", "Desktop", "Unknown", "FixedSelected", "RemoveableSelected",
// "FixedNotAccessible", "RemoveableNotAccessible", in this order.
void FillTreeImages(ImageList& list);
// Keys "GetImage", "WriteCF", "PutImage", "Properties", "Refresh".
void FillToolbarImages(ImageList& list, bool disabled);
// The notification-area icon.
QPixmap TrayPicture();
