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

bool ImageBox::event(QEvent* e)
{
    // A dimmed image takes the mouse too, without acting on it. The wheel
    // still scrolls the area around it.
    if (!isEnabled()) {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::ContextMenu:
            e->accept();
            return true;
        default:
            break;
        }
    }
    return QWidget::event(e);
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

// An image takes the mouse itself, enabled or dimmed: a press on it never
// reaches the window below.
void ImageBox::mousePressEvent(QMouseEvent* e) { e->accept(); }
void ImageBox::mouseMoveEvent(QMouseEvent* e) { e->accept(); }

void ImageBox::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
    e->accept();
}

void ImageBox::contextMenuEvent(QContextMenuEvent* e)
{
    emit contextMenuRequested(e->globalPos());
}

namespace {

class ResizeWatcher : public QObject {
public:
    ResizeWatcher(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Resize)
            action_();
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> action_;
};

}  // namespace

void on_resize(QWidget* widget, std::function<void()> action)
{
    widget->installEventFilter(new ResizeWatcher(widget, std::move(action)));
}
