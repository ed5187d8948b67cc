// Monitoring pictures: the teacher's monitor button, the picture every
// machine broadcasts, and a received picture shown in its seat's tile.
#include "net/pictures.h"

#include "app/tfrmmain.h"
#include "core/messages.h"
#include "core/picture_rules.h"

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>
#include <algorithm>
#include <stdexcept>

QImage fitted_into(const QImage& source, int w, int h)
{
    QImage out(std::max(w, 0), std::max(h, 0), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    out.fill(Qt::transparent);
    if (source.isNull())
        return out;
    const QSize fitted = source.size().scaled(w, h, Qt::KeepAspectRatio);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint((w - fitted.width()) / 2, (h - fitted.height()) / 2), fitted), source);
    return out;
}

std::optional<QImage> decode_picture(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Only PNG is read, and only after its header has shown a small size: a
    // datagram claiming a huge picture is dropped before anything is allocated.
    QImageReader reader(&buffer, "png");
    reader.setDecideFormatFromContent(false);
    const QSize declared = reader.size();
    if (!declared.isValid() || !is_acceptable_picture_size({declared.width(), declared.height()}))
        return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.size() != declared)
        return std::nullopt;
    return image;
}

void draw_seat_label(QImage& square, const QString& label)
{
    if (square.isNull())
        return;
    QPainter p(&square);
    // Not blended: the text's pixels replace the picture's, so the name stays
    // readable on any picture and over the transparent bands.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    QFont font(QStringLiteral("微软雅黑"));
    font.setPixelSize(14);
    font.setBold(true);
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    p.setPen(QColor(0, 0, 0, 255));
    p.setOpacity(1.0);
    p.drawText(QRect(0, 0, square.width(), square.height()), Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap,
               label);
}


void save_screen(Tfrmmain& f, Build build)
{
    if (build == Build::Windows) {
        f.sendpic_udp(f.Image2->bitmap);
        return;
    }
    // The whole desktop: every screen of it, not only the primary one.
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->virtualGeometry() : QRect();
    const QPixmap shot =
        screen ? screen->grabWindow(0, desktop.x(), desktop.y(), desktop.width(), desktop.height()) : QPixmap();
    if (!shot.isNull()) {
        f.ImageViewer1->set_bitmap(shot.toImage());
        if (!f.ImageViewer1->bitmap.save(QStringLiteral("screenshot.png"), "PNG"))
            throw std::runtime_error("screenshot.png could not be written");
    }
    // A failed screenshot sends the picture kept from the last one again
    // (nothing before the first one).
    f.sendpic_udp(f.ImageViewer1->bitmap);
}

void Tfrmmain::cmdmonitorClick(QObject*)
{
    // The button has already toggled: pressed is monitoring mode.
    if (cmdmonitor->isChecked()) {
        const Sender me{myguid.toStdString(), classname.toStdString(), myname.toStdString()};
        sendcmdudp(QString(), QString::fromStdString(build_message(MessageKind::MonitorMode, me)));
    } else {
        cmdresetlocationClick(cmdmonitor);
    }
}

void Tfrmmain::cmdsavescreenClick(QObject*) { save_screen(*this, this_build); }

void Tfrmmain::sendpic_udp(QImage& bmp)
{
    if (bmp.isNull())
        return;   // no picture yet
    if (bmp.width() > picture_width_limit) {
        const PictureSize sent = shrunk_picture_size({bmp.width(), bmp.height()});
        bmp = fitted_into(bmp, static_cast<int>(sent.width), static_cast<int>(sent.height));
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (bmp.isNull() || !bmp.save(&buffer, "PNG"))
        throw std::runtime_error("the picture could not be encoded as PNG");
    // One copy only: pictures are not repeated like control messages.
    QString error;
    if (!send_datagram_once(QString(), png, &error))
        throw std::runtime_error("the picture could not be sent: " + error.toStdString());
}

void Tfrmmain::show_picture(const QByteArray& AData, const QString& peer)
{
    if (AData.isEmpty() || !cmdmonitor->isChecked())
        return;
    const std::string address = peer.toStdString();
    const auto found = std::find(seats.lbip.begin(), seats.lbip.end(), address);
    if (found == seats.lbip.end())
        return;
    const long long i = found - seats.lbip.begin();
    const QList<ImageBox*> seat_tiles = tiles();
    if (i >= seat_tiles.size())
        return;
    ImageBox* tile = seat_tiles[static_cast<qsizetype>(i)];
    tile->setEnabled(true);
    const std::optional<QImage> picture = decode_picture(AData);
    if (!picture)
        return;   // the tile stays lit with its previous picture
    const int s = static_cast<int>(square_side({picture->width(), picture->height()}));
    QImage square = fitted_into(*picture, s, s);
    draw_seat_label(square, QString::fromStdString(seat_picture_label(seats.lbstname, i)));
    tile->set_bitmap(square);
}
