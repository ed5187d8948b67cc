// The seat tiles of the teacher's window: one picture per seat in the
// scroll box, rows filled from the bottom up, seat 0 at the bottom left.
#include "app/tfrmmain.h"
#include "core/tile_geometry.h"

#include <QColor>
#include <algorithm>
#include <QFont>
#include <QMenu>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollArea>

namespace {

// The template's size when the window has no template picture.
constexpr int template_size = 180;

// A copy of the template picture with the seat's name drawn into its lower part.
QImage tile_picture(const QImage& base, const QString& label)
{
    QImage picture = base.isNull() ? QImage(template_size, template_size, QImage::Format_ARGB32_Premultiplied)
                                   : base.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (base.isNull())
        picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("微软雅黑"));
    font.setPixelSize(26);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0, 0, 0, 255));
    // The rectangle reaches past the picture's edges, measured from the
    // tile's size: (-W/5, -W/5) to (2.2 W, 1.9 H).
    const double w = tile_size, h = tile_size;
    const QRectF rect(QPointF(-w / 5, -w / 5), QPointF(2.2 * w, 1.9 * h));
    p.drawText(rect, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap, label);
    return picture;
}

}  // namespace

QList<ImageBox*> Tfrmmain::tiles() const
{
    if (!ScrollBox1Content)
        return {};
    return ScrollBox1Content->findChildren<ImageBox*>(QString(), Qt::FindDirectChildrenOnly);
}

void Tfrmmain::clear_scrollbox_images()
{
    if (!ScrollBox1)
        return;
    ScrollBox1->setEnabled(false);
    const QList<ImageBox*> all = tiles();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (PopupMenu1_component == *it)
            PopupMenu1_component = nullptr;
        delete *it;
    }
    ScrollBox1->setEnabled(true);
}

void Tfrmmain::cmdresetlocationClick(QObject* Sender)
{
    if (!ScrollBox1 || !ScrollBox1Content)
        return;
    if (Sender) {
        clear_scrollbox_images();
        const QImage base = Imagebase ? Imagebase->bitmap : QImage();
        for (int i = 0; i < std::min(totalnumber, max_tiles); ++i) {
            auto* tile = new ImageBox(ScrollBox1Content);
            tile->setObjectName(QStringLiteral("stu") + QString::number(i));
            tile->setProperty("StyleName", QStringLiteral("STU") + QString::number(i));
            set_tag(tile, i);
            tile->set_base_size(tile_size, tile_size);
            tile->set_bitmap(tile_picture(base, QString::fromStdString(tile_label(seats.lbstname, i))));
            tile->setEnabled(false);
            connect(tile, &ImageBox::contextMenuRequested, this, [this, tile](const QPoint& pos) {
                if (!PopupMenu1 || !tile->isEnabled())
                    return;
                PopupMenu1_component = tile;
                PopupMenu1->popup(pos);
            });
            tile->show();
            // The window's fill colour takes a random value per tile; the
            // fill is never painted, so nothing of it shows.
            const int alpha = 50 + static_cast<int>(QRandomGenerator::global()->bounded(205));
            const quint32 rgb = QRandomGenerator::global()->bounded(16777215u);
            setProperty("fill_color", QColor::fromRgb((static_cast<quint32>(alpha) << 24) | rgb));
        }
        const int n = std::min<long long>(totalnumber, static_cast<long long>(seats.lbonline.size()));
        for (int i = 0; i < n; ++i)
            if (seats.is_online(i, onlinemini))
                set_image_online(i, true);
    }

    const std::optional<TileGrid> grid =
        tile_grid(static_cast<float>(ScrollBox1->width()), static_cast<float>(ScrollBox1->height()), totalnumber,
                  linenumber);
    if (!grid)
        return;
    QRect used;
    int k = 0;
    for (ImageBox* tile : tiles()) {
        const QSize size = tile->base_size();
        const TilePlace place = tile_place(*grid, k++, static_cast<float>(size.width()),
                                           static_cast<float>(size.height()));
        tile->set_scale(grid->scale);
        tile->set_position(place.x, place.y);
        used |= tile->geometry();
    }
    // The content grows to hold every tile, so the scroll box can reach them.
    const QSize content = used.isValid() ? QSize(std::max(0, used.right() + 1), std::max(0, used.bottom() + 1))
                                         : QSize(0, 0);
    ScrollBox1Content->setMinimumSize(content);
    if (!ScrollBox1->widgetResizable())
        ScrollBox1Content->resize(content.expandedTo(ScrollBox1->viewport()->size()));
}

void Tfrmmain::set_image_online(int i, bool idonline)
{
    const QList<ImageBox*> all = tiles();
    if (i < 0 || i > all.size() - 1)
        return;
    all[i]->setEnabled(idonline);
}

void Tfrmmain::PopupMenu1Popup(QObject*)
{
    // The menu's unit, under the name the program's logs have always used.
    log(QStringLiteral("弹出菜单:") + QStringLiteral("FMX.Menus"));
    auto* tile = qobject_cast<ImageBox*>(PopupMenu1_component);
    if (!tile || !ScrollBox1Content || tile->parentWidget() != ScrollBox1Content)
        return;
    const int seat = static_cast<int>(tag(tile));
    if (Menutitle)
        Menutitle->setText(QString::fromStdString(menu_title(seats.lbstname, seat)));
    if (Menushutdown)
        set_tag(Menushutdown, seat);
}
