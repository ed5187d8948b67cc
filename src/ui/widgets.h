#pragma once
// Small widgets and helpers the windows are built from.
#include <QImage>
#include <QMessageBox>
#include <QObject>
#include <QToolButton>
#include <QVariant>
#include <QWidget>
#include <functional>

// Components carry a tag, a whole number the logic uses as a counter or flag.
inline qint64 tag(const QObject* o) { return o->property("tag").toLongLong(); }
inline void set_tag(QObject* o, qint64 value) { o->setProperty("tag", value); }

// An image control: shows its bitmap fitted into its area, keeping the aspect
// ratio and centred; drawn at 60 % opacity while disabled (a disabled widget
// takes no mouse input, so no menu opens on it).
class ImageBox : public QWidget {
    Q_OBJECT
public:
    explicit ImageBox(QWidget* parent = nullptr);

    QImage bitmap;
    void set_bitmap(const QImage& image);

    // Scale applied to the control's own size (tiles are laid out scaled).
    void set_scale(double scale);
    double scale() const { return scale_; }
    // Position of the top-left corner in the parent, in unscaled units.
    void set_position(double x, double y);
    double x_pos() const { return x_; }
    double y_pos() const { return y_; }

signals:
    void clicked();
    void contextMenuRequested(const QPoint& globalPos);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void apply_geometry();
    double scale_ = 1.0;
    double x_ = 0, y_ = 0;
    QSize base_size_{0, 0};

public:
    // The unscaled size (the design size); the shown size is this times scale().
    void set_base_size(int w, int h);
    QSize base_size() const { return base_size_; }
};

// A tool button whose caption wraps: a caption too wide for the room beside
// the icon is broken onto further lines instead of being cut.
class WrappingToolButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent*) override;
};

// Runs `action` after every resize of `widget`. Child widgets receive their
// final size only after their window's own resize event, so whatever is laid
// out over a child's size must follow the child itself.
void on_resize(QWidget* widget, std::function<void()> action);

// Shows `text` in a message box and returns at once: the box waits for its
// OK without holding back anything else. Class messages, timer ticks and
// clicks go on being handled while it is open. A box run in a loop of its
// own (exec) from inside the handling of a datagram or a tick holds back
// every later datagram or tick until somebody answers it, and a student's
// machine is often unattended.
//
// At most one box per `cause` is open at a time: the same failure again
// while its box is open brings that box forward with the latest text, so
// an unattended seat does not gather a stack of boxes to click away.
void tell_user(QWidget* parent, const QString& cause, const QString& title, const QString& text,
               QMessageBox::Icon icon = QMessageBox::NoIcon);
