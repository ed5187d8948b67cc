#include "ui/widgets.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

ImageBox::ImageBox(QWidget* parent) : QWidget(parent) {}

void ImageBox::set_bitmap(const QImage& image)
{
    bitmap = image;
    update();
}

void ImageBox::set_base_size(int w, int h)
{
    base_size_ = QSize(w, h);
    apply_geometry();
}

void ImageBox::set_scale(double scale)
{
    scale_ = scale;
    apply_geometry();
}

void ImageBox::set_position(double x, double y)
{
    x_ = x;
    y_ = y;
    apply_geometry();
}

void ImageBox::apply_geometry()
{
    if (base_size_.isEmpty())
        return;
    setGeometry(int(std::lround(x_)), int(std::lround(y_)), int(std::lround(base_size_.width() * scale_)),
                int(std::lround(base_size_.height() * scale_)));
}

void ImageBox::paintEvent(QPaintEvent*)
{
    if (bitmap.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!isEnabled())
        p.setOpacity(0.6);
    QSize fitted = bitmap.size().scaled(size(), Qt::KeepAspectRatio);
    QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    p.drawImage(target, bitmap);
}

void ImageBox::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(e);
}

void ImageBox::contextMenuEvent(QContextMenuEvent* e)
{
    emit contextMenuRequested(e->globalPos());
}
