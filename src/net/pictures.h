#pragma once
// The small pictures machines broadcast and the teacher shows in its tiles.
#include "core/build.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

class Tfrmmain;

// `source` scaled to fit inside w x h, keeping its aspect ratio and centred;
// the rest of the new bitmap is transparent.
QImage fitted_into(const QImage& source, int w, int h);

// A received picture, decoded only when it is a PNG whose declared size is
// within the picture limits; nothing for anything else.
std::optional<QImage> decode_picture(const QByteArray& bytes);

// Draws a seat's name at the bottom of its square picture, opaque black,
// replacing the pixels underneath.
void draw_seat_label(QImage& square, const QString& label);

// The picture step as `build` does it; the window's cmdsavescreenClick runs it
// for this build. Throws std::runtime_error when the screenshot cannot be
// saved, the picture cannot be encoded or the datagram cannot be sent.
void save_screen(Tfrmmain& f, Build build);
