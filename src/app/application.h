#pragma once
#include <QApplication>

// The program's application object. An error that escapes an event handler
// (a click, a timer, a menu item) ends only that handler: it is shown in a
// message box with its text (one that waits for nobody) and the event loop
// goes on, so one failing action never ends the program in front of a class.
class OrvantaApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};
