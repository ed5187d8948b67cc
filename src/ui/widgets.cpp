/*
 * Implements the image control, the wrapping tool button and the two helpers declared in the
 * header. An ImageBox keeps an unscaled base size, a scale and a position, and every setter
 * funnels into apply_geometry, which turns them into rounded widget geometry. The event, mouse and
 * context-menu overrides decide what the box consumes and when it emits clicked or
 * contextMenuRequested. tell_user keeps a static table of open message boxes keyed by cause, so
 * repeated failures reuse one box.
 */
#include "ui/widgets.h"

#include <QContextMenuEvent>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionToolButton>
#include <QStylePainter>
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
    // An empty base size (the default 0×0) leaves the geometry alone, so scale and position set
    // earlier are only stored; set_base_size applies them later.
    if (base_size_.isEmpty())
        return;
    // Example: base 180×180, scale 0.5, position (10.4, 20.6) gives geometry (10, 21, 90, 90).
    setGeometry(int(std::lround(x_)), int(std::lround(y_)), int(std::lround(base_size_.width() * scale_)),
                int(std::lround(base_size_.height() * scale_)));
}

bool ImageBox::event(QEvent* e)
{
    // A dimmed image takes the mouse too, without acting on it. The wheel
    // still scrolls the area around it.
    if (!isEnabled()) {
        // While disabled, these events are consumed here and never reach the handlers below, so
        // neither signal fires; wheel events fall through to QWidget::event.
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
    // Example: a 200×75 bitmap in a 139×58 box fits to 139×52 and is drawn 3 px down.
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
    // Only a left release still inside the box counts, so dragging off before releasing emits
    // nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
    e->accept();
}

void ImageBox::contextMenuEvent(QContextMenuEvent* e)
{
    emit contextMenuRequested(e->globalPos());
}

void WrappingToolButton::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    const QIcon icon = opt.icon;
    const QString text = opt.text;
    // The style draws the button's face; icon and caption are placed here.
    opt.icon = QIcon();
    opt.text.clear();
    p.drawComplexControl(QStyle::CC_ToolButton, opt);

    QRect area = rect().adjusted(6, 2, -6, -2);
    if (!icon.isNull()) {
        const QRect at(area.left(), area.top() + (area.height() - opt.iconSize.height()) / 2, opt.iconSize.width(),
                       opt.iconSize.height());
        icon.paint(&p, at, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        // The caption starts 4 px right of the icon.
        area.setLeft(at.right() + 1 + 4);
    }
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic, text);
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
    // The watcher is parented to the widget, so it is deleted together with it.
    widget->installEventFilter(new ResizeWatcher(widget, std::move(action)));
}

void tell_user(QWidget* parent, const QString& cause, const QString& title, const QString& text,
               QMessageBox::Icon icon)
{
    // The box open for each cause; it is gone (and the pointer empty) once
    // answered, or with its window.
    static QHash<QString, QPointer<QMessageBox>> open_boxes;
    // A cause seen for the first time gets an empty pointer inserted here.
    QPointer<QMessageBox>& open = open_boxes[cause];
    if (open && open->isVisible()) {
        open->setIcon(icon);
        open->setText(text);
        open->raise();
        open->activateWindow();
        return;
    }
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    // Deleting on close empties the QPointer, so the next call for this cause builds a fresh box.
    box->setAttribute(Qt::WA_DeleteOnClose);
    open = box;
    box->open();
}
