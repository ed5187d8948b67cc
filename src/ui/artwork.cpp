/*
 * Draws the program's pictures in code with QPainter. icon() paints one 48 by 48 tool-bar icon per
 * index on a transparent pixmap, and draw_icons() collects indices 0 to 12 in that order. The
 * other three functions each paint one image of fixed size. The logo and student picture are
 * antialiased over a transparent fill; the sample screen is opaque and covered edge to edge by its
 * gradient.
 */
#include "ui/artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Side of each square icon in pixels; all coordinates in icon() and microphone() are laid out for
// this size.
constexpr int kIcon = 48;

QPixmap canvas()
{
    QPixmap pm(kIcon, kIcon);
    // A new QPixmap's contents are undefined, and each icon covers only part of it, so it is
    // cleared to transparent first.
    pm.fill(Qt::transparent);
    return pm;
}

// Used by indices 0 to 3. drawArc angles are in sixteenths of a degree: starting at 180 degrees
// and sweeping 180 draws the lower half of the ellipse, the holder under the capsule.
void microphone(QPainter& p, QColor body, QColor disc)
{
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(2, 2, 44, 44);
    p.setBrush(body);
    p.drawRoundedRect(18, 9, 12, 20, 6, 6);
    p.setPen(QPen(body, 3));
    p.setBrush(Qt::NoBrush);
    p.drawArc(13, 14, 22, 20, 180 * 16, 180 * 16);
    p.drawLine(24, 34, 24, 40);
    p.drawLine(18, 40, 30, 40);
}

QIcon icon(int index)
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Indices 0 to 2 give the same picture; an index outside 0 to 12 reaches default and leaves a
    // transparent icon.
    switch (index) {
    case 0:
    case 1:
    case 2:  // grey microphone in a light circle
        microphone(p, QColor(120, 120, 120), QColor(230, 230, 230));
        break;
    case 3:  // red microphone on a red disc
        microphone(p, Qt::white, QColor(210, 40, 40));
        break;
    case 4: {  // red book with a question mark
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 30, 30));
        p.drawRoundedRect(9, 5, 30, 38, 3, 3);
        p.setBrush(Qt::white);
        p.drawRect(13, 37, 26, 4);
        p.setPen(Qt::white);
        QFont f;
        f.setBold(true);
        f.setPixelSize(26);
        p.setFont(f);
        // The text rectangle ends at y 36, just above the white strip at y 37, so the mark is
        // centred on the cover above the strip.
        p.drawText(QRect(9, 5, 30, 32), Qt::AlignCenter, "?");
        break;
    }
    case 5: {  // a computer display
        p.setPen(QPen(QColor(40, 40, 40), 3));
        p.setBrush(QColor(70, 140, 220));
        p.drawRoundedRect(5, 7, 38, 26, 2, 2);
        p.drawLine(24, 33, 24, 40);
        p.drawLine(15, 41, 33, 41);
        break;
    }
    case 6: {  // a lectern with slides
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(240, 240, 240));
        p.drawRect(6, 4, 36, 20);
        p.setBrush(QColor(60, 130, 210));
        p.drawRect(10, 8, 14, 12);
        p.setBrush(QColor(150, 100, 50));
        p.drawPolygon(QPolygon({QPoint(16, 28), QPoint(32, 28), QPoint(29, 44), QPoint(19, 44)}));
        break;
    }
    case 7: {  // a yellow power symbol
        QPen pen(QColor(240, 190, 20), 5, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        // Starting at 120 degrees and sweeping 300 ends at 60 degrees, leaving a 60-degree gap at
        // the top, where the vertical stroke from y 5 to 24 stands.
        p.drawArc(8, 10, 32, 32, 120 * 16, 300 * 16);
        p.drawLine(24, 5, 24, 24);
        break;
    }
    case 8: {  // a green person
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 170, 70));
        p.drawEllipse(16, 4, 16, 16);
        p.drawRoundedRect(10, 22, 28, 22, 10, 10);
        break;
    }
    case 9: {  // a blue play triangle
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 110, 220));
        p.drawPolygon(QPolygon({QPoint(12, 6), QPoint(42, 24), QPoint(12, 42)}));
        break;
    }
    case 10: {  // a screen above three people
        p.setPen(QPen(QColor(40, 40, 40), 2));
        p.setBrush(QColor(90, 160, 230));
        p.drawRect(8, 3, 32, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 60, 60));
        // The head at x + 2 is 8 wide, so its centre x + 6 is also the centre of the 12-wide body
        // below it.
        for (int x : {6, 19, 32}) {
            p.drawEllipse(x + 2, 27, 8, 8);
            p.drawRoundedRect(x, 36, 12, 10, 4, 4);
        }
        break;
    }
    case 11: {  // a grey gear
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(130, 130, 130));
        // Drawing about the centre lets every tooth be the same rectangle, turned 45 degrees more
        // each time. A tooth reaches from 21 to 11 above the centre, so the 15-radius disc drawn
        // after covers its inner end and joins the eight teeth.
        p.translate(24, 24);
        for (int i = 0; i < 8; ++i) {
            p.drawRect(-4, -21, 8, 10);
            p.rotate(45);
        }
        p.drawEllipse(QPoint(0, 0), 15, 15);
        p.setBrush(QColor(230, 230, 230));
        p.drawEllipse(QPoint(0, 0), 6, 6);
        break;
    }
    case 12: {  // a red cross
        QPen pen(QColor(210, 30, 30), 8, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(11, 11, 37, 37);
        p.drawLine(37, 11, 11, 37);
        break;
    }
    default:
        break;
    }
    // The painter is ended before the pixmap is handed to QIcon, so the pixmap is no longer being
    // painted on.
    p.end();
    return QIcon(pm);
}

}  // namespace

QList<QIcon> draw_icons()
{
    QList<QIcon> icons;
    // The count matches the case labels 0 to 12 in icon(); a higher count would only add
    // transparent icons.
    for (int i = 0; i < 13; ++i)
        icons << icon(i);
    return icons;
}

QImage draw_logo()
{
    QImage img(200, 75, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255));
    // A 58-wide white disc at x 4 to 62; the name text starts at x 68, clear of it.
    p.drawEllipse(4, 8, 58, 58);
    p.setBrush(QColor(20, 90, 180));
    p.drawPolygon(QPolygon({QPoint(20, 22), QPoint(50, 37), QPoint(20, 52)}));
    QFont f;
    f.setBold(true);
    f.setPixelSize(30);
    p.setFont(f);
    p.setPen(Qt::white);
    // Both text lines are white on a transparent ground, so they show only over a background
    // darker than white.
    p.drawText(QRect(68, 6, 130, 40), Qt::AlignLeft | Qt::AlignVCenter, "Tamsel");
    f.setPixelSize(14);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRect(70, 44, 130, 24), Qt::AlignLeft | Qt::AlignVCenter, "orvanta");
    return img;
}

QImage draw_student_picture()
{
    QImage img(180, 180, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 130, 200));
    p.drawRoundedRect(30, 120, 120, 60, 30, 30);       // shoulders
    p.setBrush(QColor(250, 215, 180));
    p.drawEllipse(50, 35, 80, 90);                      // face
    p.setBrush(QColor(60, 40, 30));
    // The chord from 0 to 180 degrees fills the upper half of an ellipse from y 28 to 88, that is
    // down to y 58, covering the face's top from y 35.
    p.drawChord(48, 28, 84, 60, 0, 180 * 16);           // hair
    p.setBrush(QColor(40, 40, 40));
    p.drawEllipse(72, 75, 8, 8);
    p.drawEllipse(100, 75, 8, 8);
    p.setPen(QPen(QColor(180, 80, 80), 3, Qt::SolidLine, Qt::RoundCap));
    // A start of 200 degrees and a span of 140 cover 200 to 340, the bottom of the ellipse, so the
    // ends turn upward.
    p.drawArc(78, 92, 24, 14, 200 * 16, 140 * 16);     // smile
    p.setPen(QPen(QColor(40, 40, 40), 7));
    p.setBrush(Qt::NoBrush);
    // An arc from 20 to 160 degrees over a 100-wide circle centred at (90, 72); its ends come down
    // at about y 55, just above the ear cups at y 62.
    p.drawArc(40, 22, 100, 100, 20 * 16, 140 * 16);    // headset band
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    p.drawRoundedRect(36, 62, 16, 30, 6, 6);            // ear cups
    p.drawRoundedRect(128, 62, 16, 30, 6, 6);
    p.setPen(QPen(QColor(40, 40, 40), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(44, 92, 70, 112);                        // microphone arm
    return img;
}

QImage draw_sample_screen()
{
    // RGB32 with no fill: the gradient rectangle over img.rect() paints every pixel, so nothing is
    // left undefined.
    QImage img(1920, 1080, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 1080);
    g.setColorAt(0, QColor(30, 90, 170));
    g.setColorAt(1, QColor(10, 40, 90));
    p.fillRect(img.rect(), g);
    p.fillRect(0, 1030, 1920, 50, QColor(20, 20, 30));
    // A light 1400 by 760 panel with a 48-high strip along its top; the text rectangle starts at
    // 208 = 160 + 48, below the strip, and ends at 920 with the panel.
    p.fillRect(260, 160, 1400, 760, QColor(245, 245, 245));
    p.fillRect(260, 160, 1400, 48, QColor(60, 120, 200));
    QFont f;
    f.setPixelSize(64);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(40, 40, 40));
    p.drawText(QRect(260, 208, 1400, 712), Qt::AlignCenter, "orvanta");
    return img;
}
