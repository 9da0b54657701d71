// The installer's own pictures, painted rather than shipped as files.
#pragma once
#include <QPixmap>
#include <QSize>

QPixmap DrivePicture();         // a CompactFlash card
QPixmap NoticePicture();        // the notice sign
QPixmap SuccessPicture();       // a tick on a card
QPixmap ProgramPicture();       // the program's picture
QPixmap SplashPicture(QSize size);
