#include "app/application.h"

#include "ui/widgets.h"

#include <exception>

bool OrvantaApplication::notify(QObject* receiver, QEvent* event)
{
    QString error;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("未知错误");
    }
    tell_user(activeWindow(), QStringLiteral("error"), applicationName(), error, QMessageBox::Critical);
    return false;
}
