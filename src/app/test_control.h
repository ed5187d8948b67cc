#pragma once
// A control channel for end-to-end tests. When the environment variable
// ORVANTA_TEST_CONTROL names a path, the program listens on a local socket at
// that path and lets a test drive its real window: click named controls,
// open a seat tile's menu and choose an item, answer modal dialogs, and read
// texts, states, the seat lists and the diagnostic log. Without the variable
// nothing listens and nothing changes.
//
// One command per line, words separated by blanks; one reply per command, a
// line of compact JSON: {"ok":true,"value":...} or {"ok":false,"error":"..."}.
// Commands that may open a modal dialog (click, popup, menu, accept, reject,
// quit) are carried out from the event loop after the reply has gone out, so
// a command never waits on a dialog; the dialog is answered by a later command.
//
//   ping                          "pong"
//   click <name>                  clicks a button (any other control: a left
//                                 mouse click at its centre); fails while disabled
//   popup <seat>|<name>           context-menu request on tile stu<seat> (or the
//                                 named control) at its centre; a dimmed tile
//                                 ignores it, as it ignores the mouse
//   menustate                     the open pop-up menu: title and items, or null
//   menu <actionName>             chooses that item of the open pop-up menu
//   get <name> <property>         text, enabled, visible, checked, or any Qt property
//   lists                         the seat lists lbip, lbstname, lbonline, lbteacher
//   log                           the text of Memodebug
//   tiles                         every seat tile: name, enabled, visible, colours
//   colours <name>                the most frequent colours of a control's picture
//   save <name> <file.png>        writes a control's picture (or its look) to a file
//   geometry <name>               the control's place on the screen
//   modal                         the active modal dialog: class, name, title, texts
//   boxes                         the texts of every message box on the screen
//   accept | reject               answers the active modal dialog
//   pid                           this process's id
//   quit                          closes the main window
class QString;
class QWidget;
class Tfrmmain;

// Called once, right after the main window has been created.
void start_test_control(Tfrmmain* main);

// The channel for any top-level window on the given path; false when the
// server could not listen there.
bool start_test_control_on(QWidget* root, const QString& path);

// Closes the channel of `root` and its connections, as the window goes: a
// test learns that the window has gone once nothing answers.
void stop_test_control(QWidget* root);
