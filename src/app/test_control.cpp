/*
 * Runs a line-based command server on a local socket, so another process can drive and inspect the
 * running window. Each received line is split into words and handled, and the reply is one compact
 * JSON line with "ok" plus either a value or an error. Controls are looked up by object name,
 * first in the main window and then in the other top-level windows. Clicks, dialog answers and
 * quitting are deferred to the event loop, so the reply is written before any modal dialog can
 * block. The server starts only when the environment variable names a path, and stop_test_control
 * aborts the root's sockets and closes its servers.
 */
#include "app/test_control.h"

#include "app/tfrmmain.h"
#include "ui/widgets.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <functional>

namespace {

// With no argument the reply is {"ok":true,"value":true}, which commands that have nothing to
// report use.
QJsonObject ok(const QJsonValue& value = QJsonValue(true))
{
    return QJsonObject{{"ok", true}, {"value", value}};
}

// The error text is what the client sees, e.g. "no control stu7" or "disabled".
QJsonObject fail(const QString& error)
{
    return QJsonObject{{"ok", false}, {"error", error}};
}

// Runs `work` from the event loop once the current command has been answered:
// a click may open a modal dialog, whose loop must not hold up the reply.
void later(QObject* context, std::function<void()> work)
{
    // Because the timer is tied to the context object, the work is dropped if that object is
    // destroyed before the loop reaches it.
    QTimer::singleShot(0, context, std::move(work));
}

// It is parented to the root window, so it and its server and sockets go away with that window.
class TestControl : public QObject {
public:
    TestControl(QWidget* root) : QObject(root), root_(root), server_(new QLocalServer(this))
    {
        connect(server_, &QLocalServer::newConnection, this, &TestControl::accept_connections);
    }

    bool listen(const QString& path)
    {
        // A socket of the same name that an earlier server left behind would make listen fail, so
        // any such socket is removed first.
        QLocalServer::removeServer(path);
        return server_->listen(path);
    }

private:
    // Held as a QPointer: once the window is deleted it reads as null, and lookups then find
    // nothing instead of touching a dead widget.
    QPointer<QWidget> root_;
    QLocalServer* server_;

    void accept_connections()
    {
        // One newConnection signal may stand for several waiting clients, so the loop drains them
        // all.
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read_commands(socket); });
            // The socket is a child of the server, so stop_test_control can still reach it through
            // findChildren until it is deleted here.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void read_commands(QLocalSocket* socket)
    {
        // Only complete lines are handled. A partial line stays buffered until its newline arrives
        // and readyRead fires again.
        while (socket->canReadLine()) {
            const QString line = QString::fromUtf8(socket->readLine()).trimmed();
            if (line.isEmpty())
                continue;
            QJsonObject reply;
            // Usage errors from need() and unknown properties throw. They become failure replies
            // here rather than escaping into the event loop.
            try {
                reply = handle(line);
            } catch (const std::exception& e) {
                reply = fail(QString::fromUtf8(e.what()));
            }
            // Compact JSON escapes newlines inside strings, so the trailing newline is the only
            // line end and each reply is exactly one line.
            socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
            socket->flush();
        }
    }

    // ---- finding controls ------------------------------------------------------

    // A control or action by its name: in the main window first, then in every
    // other top-level window (the dialogs).
    QObject* find(const QString& name) const
    {
        if (!root_)
            return nullptr;
        if (root_->objectName() == name)
            return root_;
        // findChild searches recursively, so a control nested in frames or panels is still found
        // by its name.
        if (QObject* o = root_->findChild<QObject*>(name))
            return o;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == name)
                return top;
            if (QObject* o = top->findChild<QObject*>(name))
                return o;
        }
        return nullptr;
    }

    QWidget* find_widget(const QString& name) const { return qobject_cast<QWidget*>(find(name)); }

    // The seat tiles, stu0, stu1, ..., in seat order.
    QList<QWidget*> tiles() const
    {
        // Compiled once and reused on every call.
        static const QRegularExpression tile_name("^stu(\\d+)$");
        QList<QPair<int, QWidget*>> found;
        if (root_) {
            for (QWidget* w : root_->findChildren<QWidget*>()) {
                const auto m = tile_name.match(w->objectName());
                if (m.hasMatch())
                    found.append({m.captured(1).toInt(), w});
            }
        }
        // Sorted by number rather than by name: stu10 comes after stu9, not between stu1 and stu2
        // as plain text order would put it.
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QList<QWidget*> result;
        for (const auto& p : found)
            result.append(p.second);
        return result;
    }

    // ---- reading ---------------------------------------------------------------

    static QString text_of(QObject* o)
    {
        // Typed accessors come first. A top-level window with no text of its own reports its
        // title, and anything else falls back to a "text" property, which gives an empty string
        // when there is none.
        if (auto* b = qobject_cast<QAbstractButton*>(o))
            return b->text();
        if (auto* l = qobject_cast<QLabel*>(o))
            return l->text();
        if (auto* e = qobject_cast<QLineEdit*>(o))
            return e->text();
        if (auto* m = qobject_cast<QPlainTextEdit*>(o))
            return m->toPlainText();
        if (auto* t = qobject_cast<QTextEdit*>(o))
            return t->toPlainText();
        if (auto* c = qobject_cast<QComboBox*>(o))
            return c->currentText();
        if (auto* s = qobject_cast<QAbstractSpinBox*>(o))
            return s->text();
        if (auto* a = qobject_cast<QAction*>(o))
            return a->text();
        if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow())
            return w->windowTitle();
        return o->property("text").toString();
    }

    static QJsonValue property_of(QObject* o, const QString& property)
    {
        auto* w = qobject_cast<QWidget*>(o);
        auto* a = qobject_cast<QAction*>(o);
        // The four common names are read through typed accessors. Any other name goes through the
        // property system, and a name the object lacks throws, which answers "no property …".
        if (property == "text")
            return text_of(o);
        if (property == "enabled")
            return w ? w->isEnabled() : a ? a->isEnabled() : o->property("enabled").toBool();
        if (property == "visible")
            return w ? w->isVisible() : a ? a->isVisible() : o->property("visible").toBool();
        if (property == "checked") {
            if (auto* b = qobject_cast<QAbstractButton*>(o))
                return b->isChecked();
            return a ? a->isChecked() : o->property("checked").toBool();
        }
        const QVariant v = o->property(property.toUtf8().constData());
        if (!v.isValid())
            throw std::runtime_error("no property " + property.toStdString());
        return QJsonValue::fromVariant(v);
    }

    static QStringList items_of(QObject* o)
    {
        QStringList items;
        // Only column 0 of each top-level row is read. Anything that is not an item view with a
        // model gives an empty list.
        if (auto* view = qobject_cast<QAbstractItemView*>(o); view && view->model()) {
            const auto* model = view->model();
            for (int row = 0; row < model->rowCount(); ++row)
                items.append(model->data(model->index(row, 0)).toString());
        }
        return items;
    }

    // The picture a control shows: a picture control's own bitmap, otherwise
    // what the control looks like on screen.
    static QImage picture_of(QWidget* w)
    {
        // A picture control whose bitmap is null falls back to grabbing the widget, like any other
        // control.
        if (auto* box = qobject_cast<ImageBox*>(w); box && !box->bitmap.isNull())
            return box->bitmap;
        return w->grab().toImage();
    }

    // The most frequent colours of a picture, each with its share of the
    // opaque pixels. Colours are counted in bins of 32 levels per channel and
    // reported as the mean colour of their bin.
    static QJsonArray colours_of(const QImage& source, int how_many = 6)
    {
        if (source.isNull())
            return {};
        // Shrinking to at most 160 pixels wide bounds the counting work: a 640×480 picture becomes
        // 160×120, i.e. 19,200 pixels.
        QImage image = source.width() > 160 ? source.scaledToWidth(160, Qt::FastTransformation) : source;
        // ARGB32 lets each scanline be read directly as an array of QRgb values.
        image = image.convertToFormat(QImage::Format_ARGB32);
        struct Bin {
            qint64 count = 0, r = 0, g = 0, b = 0;
        };
        QHash<int, Bin> bins;
        qint64 total = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = line[x];
                // Mostly transparent pixels are left out of both the bins and the total. An
                // entirely transparent picture therefore gives an empty result.
                if (qAlpha(p) < 128)
                    continue;
                // The top three bits of each channel form a 9-bit key, giving 512 possible bins.
                // For example, (200,100,30) becomes 6,3,0, and 6<<6|3<<3|0 = 408.
                const int key = (qRed(p) >> 5) << 6 | (qGreen(p) >> 5) << 3 | (qBlue(p) >> 5);
                Bin& bin = bins[key];
                ++bin.count;
                bin.r += qRed(p);
                bin.g += qGreen(p);
                bin.b += qBlue(p);
                // The total is the denominator for the shares, so the reported shares never add up
                // to more than 1.
                ++total;
            }
        }
        QList<Bin> sorted = bins.values();
        // Neither QHash order nor std::sort is stable, so bins with equal counts may come out in
        // any order.
        std::sort(sorted.begin(), sorted.end(), [](const Bin& a, const Bin& b) { return a.count > b.count; });
        QJsonArray result;
        for (const Bin& bin : sorted.mid(0, how_many)) {
            // Every stored bin has a count of at least one, because a bin is created only when a
            // pixel is added to it.
            const QColor mean(int(bin.r / bin.count), int(bin.g / bin.count), int(bin.b / bin.count));
            // name() gives the colour as "#rrggbb".
            result.append(QJsonObject{{"colour", mean.name()}, {"share", double(bin.count) / double(total)}});
        }
        return result;
    }

    QJsonObject modal_info() const
    {
        // With no modal widget the result is an empty object, which the "modal" command reports as
        // null.
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            return {};
        QJsonArray labels, buttons;
        // Hidden labels, empty labels and hidden buttons are left out, so the lists show only what
        // a user could see.
        for (QLabel* l : w->findChildren<QLabel*>())
            if (l->isVisible() && !l->text().isEmpty())
                labels.append(QJsonObject{{"name", l->objectName()}, {"text", l->text()}});
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
            if (b->isVisible())
                buttons.append(QJsonObject{{"name", b->objectName()}, {"text", b->text()}});
        QJsonObject info{{"class", w->metaObject()->className()},
                         {"name", w->objectName()},
                         {"title", w->windowTitle()},
                         {"labels", labels},
                         {"buttons", buttons}};
        // For a message box its main text is added, which its labels may not expose under a useful
        // name.
        if (auto* box = qobject_cast<QMessageBox*>(w))
            info["text"] = box->text();
        return info;
    }

    // ---- acting ----------------------------------------------------------------

    static void post_click(QWidget* w)
    {
        // The click lands at the widget's centre in local coordinates, and the global point is
        // derived from it.
        const QPointF centre(w->width() / 2.0, w->height() / 2.0);
        const QPointF global = w->mapToGlobal(centre);
        // The events are posted, not sent, so they are handled after this command's reply has gone
        // out.
        QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, centre, global, Qt::LeftButton,
                                                       Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton,
                                                       Qt::NoButton, Qt::NoModifier));
    }

    QJsonObject click(const QString& name)
    {
        QWidget* w = find_widget(name);
        if (!w)
            return fail("no control " + name);
        // A disabled control is refused instead of clicked, since a real click on it would do
        // nothing.
        if (!w->isEnabled())
            return fail("disabled");
        // For buttons, click() emits the usual signals no matter where the pointer is. The
        // QPointer skips the click if the button is deleted before the loop reaches it.
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            QPointer<QAbstractButton> button(b);
            later(this, [button] {
                if (button)
                    button->click();
            });
        } else {
            post_click(w);
        }
        return ok();
    }

    QJsonObject popup(const QString& which)
    {
        bool is_number = false;
        // A numeric argument names a seat: "popup 3", or even "popup 03", opens the menu of stu3.
        const int seat = which.toInt(&is_number);
        QWidget* w = is_number ? find_widget("stu" + QString::number(seat)) : find_widget(which);
        if (!w)
            return fail("no control " + which);
        const QPoint centre(w->width() / 2, w->height() / 2);
        QCoreApplication::postEvent(w, new QContextMenuEvent(QContextMenuEvent::Mouse, centre, w->mapToGlobal(centre)));
        // The menu opens only once the posted event is handled, so the client checks it afterwards
        // with "menustate".
        return ok(QJsonObject{{"enabled", w->isEnabled()}});
    }

    // Returns null when no popup is open or when the open popup is not a QMenu.
    static QMenu* open_menu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

    QJsonObject menu_state() const
    {
        QMenu* menu = open_menu();
        // No open menu still counts as success, with a null value, so the client can poll until
        // one appears.
        if (!menu)
            return ok(QJsonValue::Null);
        QJsonArray actions;
        for (QAction* a : menu->actions())
            actions.append(QJsonObject{{"name", a->objectName()},
                                       {"text", a->text()},
                                       {"enabled", a->isEnabled()},
                                       {"separator", a->isSeparator()}});
        return ok(QJsonObject{{"name", menu->objectName()}, {"actions", actions}});
    }

    QJsonObject choose(const QString& name)
    {
        QMenu* menu = open_menu();
        if (!menu)
            return fail("no menu open");
        QAction* chosen = nullptr;
        // Items match by object name or by visible text. The loop does not stop early, so the last
        // match wins.
        for (QAction* a : menu->actions())
            if (a->objectName() == name || a->text() == name)
                chosen = a;
        if (!chosen)
            return fail("no item " + name);
        if (!chosen->isEnabled())
            return fail("disabled");
        // The way a user chooses: the item becomes the active one and Return
        // takes it, so the menu closes and the item is triggered as usual.
        menu->setActiveAction(chosen);
        QCoreApplication::postEvent(menu, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
        QCoreApplication::postEvent(menu, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
        return ok();
    }

    QJsonObject answer(bool accept)
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            return fail("no modal dialog");
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            // Accept prefers the default button and reject prefers the escape button. When that
            // button is missing, the first button with a matching role is taken instead.
            QAbstractButton* button = accept ? static_cast<QAbstractButton*>(box->defaultButton()) : box->escapeButton();
            for (QAbstractButton* b : box->buttons()) {
                if (button)
                    break;
                const auto role = box->buttonRole(b);
                if (accept ? (role == QMessageBox::AcceptRole || role == QMessageBox::YesRole)
                           : (role == QMessageBox::RejectRole || role == QMessageBox::NoRole))
                    button = b;
            }
            // Accepting falls back to the first button. Rejecting without a suitable button goes
            // on to the QDialog case below, since a message box is a QDialog.
            if (!button && accept && !box->buttons().isEmpty())
                button = box->buttons().first();
            if (button) {
                QPointer<QAbstractButton> target(button);
                later(this, [target] {
                    if (target)
                        target->click();
                });
                // The reply names the button, reading its text now, before the deferred click.
                return ok(button->text());
            }
        }
        if (auto* dialog = qobject_cast<QDialog*>(w)) {
            QPointer<QDialog> target(dialog);
            later(this, [target, accept] {
                if (!target)
                    return;
                if (accept)
                    target->accept();
                else
                    target->reject();
            });
            return ok();
        }
        // A modal widget that is not a dialog is simply closed.
        QPointer<QWidget> target(w);
        later(this, [target] {
            if (target)
                target->close();
        });
        return ok();
    }

    // ---- the commands ----------------------------------------------------------

    QJsonObject handle(const QString& line)
    {
        // Missing words come back from value() as empty strings, so a bare "get" still reaches
        // need() and fails with a usage message.
        const QStringList words = line.split(' ', Qt::SkipEmptyParts);
        const QString command = words.value(0);
        const QString arg = words.value(1);
        // need(n) demands n words after the command. For example, "get cmdplay" has two words, so
        // need(2), which wants three, throws.
        const auto need = [&](int n) {
            if (words.size() < n + 1)
                throw std::runtime_error("usage: " + line.toStdString());
        };

        if (command == "ping")
            return ok("pong");
        if (command == "pid")
            return ok(QCoreApplication::applicationPid());
        if (command == "click") {
            need(1);
            return click(arg);
        }
        if (command == "popup") {
            need(1);
            return popup(arg);
        }
        if (command == "menustate")
            return menu_state();
        if (command == "menu") {
            need(1);
            return choose(arg);
        }
        if (command == "get") {
            need(2);
            QObject* o = find(arg);
            if (!o)
                return fail("no control " + arg);
            return ok(property_of(o, words.value(2)));
        }
        if (command == "lists") {
            QJsonObject lists;
            // A list control that cannot be found is reported as null instead of failing the whole
            // command.
            for (const char* name : {"lbip", "lbstname", "lbonline", "lbteacher"}) {
                QObject* o = find(name);
                lists[name] = o ? QJsonArray::fromStringList(items_of(o)) : QJsonValue(QJsonValue::Null);
            }
            return ok(lists);
        }
        if (command == "log") {
            QObject* o = find("Memodebug");
            if (!o)
                return fail("no control Memodebug");
            return ok(text_of(o));
        }
        if (command == "tiles") {
            QJsonArray result;
            for (QWidget* t : tiles())
                result.append(QJsonObject{{"name", t->objectName()},
                                          {"enabled", t->isEnabled()},
                                          {"visible", t->isVisible()},
                                          {"colours", colours_of(picture_of(t), 3)}});
            return ok(result);
        }
        if (command == "colours") {
            need(1);
            QWidget* w = find_widget(arg);
            if (!w)
                return fail("no control " + arg);
            return ok(colours_of(picture_of(w)));
        }
        if (command == "save") {
            need(2);
            QWidget* w = find_widget(arg);
            if (!w)
                return fail("no control " + arg);
            // The file name is everything after the second word, so "save stu0 my pic.png" writes
            // "my pic.png". The format is PNG whatever the extension.
            const QString file = line.section(' ', 2).trimmed();
            if (!picture_of(w).save(file, "PNG"))
                return fail("cannot write " + file);
            return ok(file);
        }
        if (command == "geometry") {
            need(1);
            QWidget* w = find_widget(arg);
            if (!w)
                return fail("no control " + arg);
            // The x and y values are screen coordinates of the top-left corner, while w and h are
            // the widget's own size.
            const QPoint at = w->mapToGlobal(QPoint(0, 0));
            return ok(QJsonObject{{"x", at.x()}, {"y", at.y()}, {"w", w->width()}, {"h", w->height()}});
        }
        if (command == "modal") {
            const QJsonObject info = modal_info();
            return ok(info.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(info));
        }
        if (command == "boxes") {
            QJsonArray texts;
            // Every visible message box is listed, not only the active modal one, so boxes stacked
            // behind it are counted too.
            for (QWidget* w : QApplication::allWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                    texts.append(box->text());
            return ok(texts);
        }
        if (command == "accept")
            return answer(true);
        if (command == "reject")
            return answer(false);
        if (command == "quit") {
            // Closing the root runs the window's own close handling. It is deferred so that the
            // reply goes out first.
            QPointer<QWidget> root = root_;
            later(this, [root] {
                if (root)
                    root->close();
            });
            return ok();
        }
        return fail("unknown command " + command);
    }
};

}  // namespace

bool start_test_control_on(QWidget* root, const QString& path)
{
    // On success the root owns the control. On failure it is deleted here, and the caller only
    // learns false.
    auto* control = new TestControl(root);
    if (control->listen(path))
        return true;
    delete control;
    return false;
}

void start_test_control(Tfrmmain* main)
{
    // An unset or empty variable leaves the program without a test server.
    const QString path = qEnvironmentVariable("ORVANTA_TEST_CONTROL");
    if (path.isEmpty() || !main)
        return;
    if (!start_test_control_on(main, path))
        qWarning("test control: cannot listen on %s", qPrintable(path));
}

void stop_test_control(QWidget* root)
{
    if (!root)
        return;
    // Connections are dropped at once instead of waiting for them to finish. The server objects
    // stay in place but stop accepting connections.
    for (QLocalSocket* connection : root->findChildren<QLocalSocket*>())
        connection->abort();
    for (QLocalServer* server : root->findChildren<QLocalServer*>())
        server->close();
}
