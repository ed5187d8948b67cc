#pragma once
// The settings dialog: class name, display name, teacher role, seats and rows,
// mp4 recording and the recordings folder; on Linux also the desktop entry.
// It keeps no state beyond its controls: the main window fills it before
// showing it and reads it back when the user confirms.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class ImageBox;

class Tfrmclass : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmclass(QWidget* parent = nullptr);

    // ---- controls (as designed) --------------------------------------------
    QCheckBox* cbteacher = nullptr;
    QCheckBox* cbsetdesktop = nullptr;
    ImageBox* Image1 = nullptr;
    QTabWidget* TabControl1 = nullptr;
    QScrollArea* TabItem1 = nullptr;          // "基本设置"
    QLabel* Label1 = nullptr;
    QComboBox* ComboEdit1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* txtmyname = nullptr;
    QCheckBox* cbrecordmp4 = nullptr;
    QLabel* lblmp4dir = nullptr;
    QLineEdit* txtfolder = nullptr;
    QPushButton* cmddir = nullptr;
    QPushButton* cmdopenmedia = nullptr;
    QScrollArea* TabItemteacher = nullptr;    // "教师设置"
    QLabel* Label3 = nullptr;
    QSpinBox* sbtotal = nullptr;
    QLabel* Label4 = nullptr;
    QSpinBox* sbline = nullptr;
    QWidget* TabItemupgrade = nullptr;        // "升级"
    QPushButton* cmdupdatelinux = nullptr;
    QPushButton* cmdupdatewin = nullptr;
    QPushButton* cmdok = nullptr;
    QPushButton* Button1 = nullptr;
    QFileDialog* OpenDialog1 = nullptr;

    // ---- handlers --------------------------------------------------------------
    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void FormActivate(QObject* Sender);
    // Also called with a null Sender while the dialog is filled: then the
    // basic tab stays active whatever the tick.
    void cbteacherChange(QObject* Sender);
    void cbrecordmp4Change(QObject* Sender);
    void cmddirClick(QObject* Sender);
    void cmdopenmediaClick(QObject* Sender);
    void cmdokClick(QObject* Sender);

    // Index of a tab page in TabControl1 (tabs can be hidden, not removed).
    int tab_index(QWidget* page) const;

protected:
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;

private:
    void build_design();
};
