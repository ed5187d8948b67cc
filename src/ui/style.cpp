/*
 * Returns the application's style sheet as one string of Qt style-sheet rules. The window, its top
 * bar and its tool panel are coloured by object name, the common controls by type. The
 * QWidget#Layouttop and QWidget#Paneltools rules depend on the object names set in build_design();
 * their backgrounds are painted because that function sets WA_StyledBackground on both widgets.
 * Renaming either object leaves its rules unmatched without any error.
 */
#include "ui/style.h"

QString flat_blue_style()
{
    // The raw literal keeps the rules' line breaks and quotes as written; QStringLiteral builds
    // the QString from it when compiled.
    return QStringLiteral(R"(
QWidget { font-size: 13px; color: #10243e; }
Tfrmmain, Tfrmclass { background: #e8f1fb; }
QWidget#Layouttop { background: #1f5fae; }
QWidget#Layouttop QToolButton { color: white; background: transparent; border: none; padding: 2px 6px; }
QWidget#Layouttop QToolButton:hover { background: #2f72c4; }
QWidget#Paneltools { background: #2a6cbd; }
QWidget#Paneltools QToolButton { color: white; background: #2a6cbd; border: none; border-radius: 3px; padding: 2px 6px; }
QWidget#Paneltools QToolButton:hover { background: #3a80d6; }
QWidget#Paneltools QToolButton:pressed, QWidget#Paneltools QToolButton:checked { background: #174d8f; }
QWidget#Paneltools QToolButton:disabled { color: #9bb8de; }
QPushButton { background: #2a6cbd; color: white; border: none; border-radius: 3px; padding: 5px 14px; }
QPushButton:hover { background: #3a80d6; }
QPushButton:pressed { background: #174d8f; }
QPushButton:disabled { background: #a9c1e0; color: #eef3fa; }
QLineEdit, QComboBox, QSpinBox, QPlainTextEdit, QListWidget {
    background: white; border: 1px solid #8fb1dc; border-radius: 2px; selection-background-color: #2a6cbd; }
QListWidget { alternate-background-color: #eef4fc; }
QCheckBox::indicator { width: 15px; height: 15px; border: 1px solid #2a6cbd; background: white; }
QCheckBox::indicator:checked { background: #2a6cbd; }
QTabWidget::pane { border: 1px solid #8fb1dc; background: #f4f8fd; }
QTabBar::tab { background: #cfe0f4; padding: 5px 14px; border: none; }
QTabBar::tab:selected { background: #2a6cbd; color: white; }
QScrollBar:vertical, QScrollBar:horizontal { background: #e8f1fb; border: none; width: 10px; height: 10px; }
QScrollBar::handle { background: #8fb1dc; border-radius: 4px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QSplitter::handle { background: #8fb1dc; }
QMenu { background: white; border: 1px solid #8fb1dc; }
QMenu::item:selected { background: #2a6cbd; color: white; }
QToolTip { background: #ffffe8; color: black; border: 1px solid #8fb1dc; }
)");
}
