#include "app/tfrmmain.h"

// Not built yet.
void Tfrmmain::cmdresetlocationClick(QObject*) {}
void Tfrmmain::clear_scrollbox_images() {}
void Tfrmmain::set_image_online(int, bool) {}
void Tfrmmain::PopupMenu1Popup(QObject*) {}
QList<ImageBox*> Tfrmmain::tiles() const { return {}; }
