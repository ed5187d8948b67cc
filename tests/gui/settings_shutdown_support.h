#pragma once
// Helpers for the settings, shut-down and help tests: driving modal dialogs
// and message boxes from inside their own modal loops, and a main window
// with its two dialogs reachable through the application's pointers.
#include "main_window_fixture.h"
#include "ui/tfrmclass.h"
#include "ui/tfrmconfirm.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

// Runs `act` on the next modal widget of type T once its loop runs. Polls the
// event loop (no clock involved); gives up after many turns so a test that
// never opens the dialog fails instead of hanging. Polling ends with `scope`
// (a window of the test), so nothing is left to act in a later test.
template <class T>
void when_modal(QObject* scope, std::function<void(T*)> act, int turns = 2000)
{
    QTimer::singleShot(0, scope, [scope, act, turns] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget()); w && w->isVisible()) {
            act(w);
            return;
        }
        if (turns > 0)
            when_modal<T>(scope, act, turns - 1);
    });
}

// Closes the next message box with OK and keeps its text.
inline void close_next_message_box(QObject* scope, std::shared_ptr<QStringList> texts)
{
    when_modal<QMessageBox>(scope, [texts](QMessageBox* box) {
        texts->append(box->text());
        box->accept();
    });
}

// The main window with its settings and confirmation dialogs, created in the
// program's order and reachable as frmmain, frmclass and frmconfirm.
struct WindowsFixture : MainWindowFixture {
    Tfrmmain* old_main = frmmain;
    Tfrmclass* old_class = frmclass;
    Tfrmconfirm* old_confirm = frmconfirm;

    Tfrmmain& make_all(std::function<void(MainContext&)> adjust = {})
    {
        Tfrmmain& w = make(std::move(adjust));
        frmmain = &w;
        frmclass = new Tfrmclass(&w);
        frmconfirm = new Tfrmconfirm(&w);
        return w;
    }
    ~WindowsFixture()
    {
        frmmain = old_main;
        frmclass = old_class;
        frmconfirm = old_confirm;
    }

    // The diagnostic log, line by line.
    QStringList log() const { return window->Memodebug->toPlainText().split(QLatin1Char('\n')); }
    // Lines logged after the first `from` lines.
    QStringList log_since(qsizetype from) const { return log().mid(from); }
};

// Opens the settings dialog through the main window, lets `edit` change it,
// then presses "确定" (ok) or "取消".
inline void run_settings(Tfrmmain& w, bool ok, std::function<void(Tfrmclass*)> edit = {})
{
    when_modal<Tfrmclass>(&w, [ok, edit](Tfrmclass* d) {
        if (edit)
            edit(d);
        if (ok)
            d->cmdok->click();
        else
            d->Button1->click();
    });
    w.lblclassClick(w.lblclass);
}
