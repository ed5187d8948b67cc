// The settings dialog's opening and confirmation.
#include "app/tfrmmain.h"
#include "core/build.h"
#include "core/command_lines.h"
#include "core/error_line.h"
#include "core/config.h"
#include "core/json_document.h"
#include "media/recording.h"
#include "ui/tfrmclass.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QToolButton>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

void show_message(QWidget* parent, const QString& text)
{
    QMessageBox::information(parent, QGuiApplication::applicationDisplayName(), text);
}

// The user's home: $HOME, or the user database's entry when HOME is empty.
QString home_directory()
{
    QString home = qEnvironmentVariable("HOME");
#ifndef _WIN32
    if (home.isEmpty()) {
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
            home = QString::fromLocal8Bit(pw->pw_dir);
    }
#endif
    return home;
}

bool is_directory(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

bool is_file(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.exists() && !info.isDir();
}

}  // namespace

void Tfrmmain::lblclassClick(QObject* Sender)
{
    log(QStringLiteral("设置班组。"));
    frmclass->txtmyname->setText(myname);
    frmclass->ComboEdit1->setEditText(classname);
    // A change of the tick runs cbteacherChange with the box as Sender; the
    // call after it puts the basic tab in front whatever that did.
    frmclass->cbteacher->setChecked(idteacher);
    frmclass->cbteacherChange(nullptr);
    frmclass->sbtotal->setValue(totalnumber);
    frmclass->sbline->setValue(linenumber);
    frmclass->cbrecordmp4->setChecked(idrecordmp4);
    frmclass->txtfolder->setText(mp4folder);
    frmclass->cbsetdesktop->setVisible(false);
    if (this_build == Build::Linux)
        frmclass->cbsetdesktop->setVisible(true);

    // The modal loop keeps the timers and the datagram handler running.
    const int result = frmclass->exec();
    log(QStringLiteral("设置班组...."));
    if (result == QDialog::Accepted)
        processcfgok(Sender);
}

void Tfrmmain::processcfgok(QObject* Sender)
{
    // Another class: what runs for the old one ends under its name, or its
    // students would wait for an "off" or "recorderend" that never reaches them.
    if (frmclass->ComboEdit1->currentText() != classname)
        leave_class();
    // A teacher that becomes a student no longer has the button that ends
    // the class recording it began: it ends now, as a new class name ends it.
    else if (idteacher && !frmclass->cbteacher->isChecked())
        end_class_recording(*this);
    classname = frmclass->ComboEdit1->currentText();
    idteacher = frmclass->cbteacher->isChecked();
    idrecordmp4 = frmclass->cbrecordmp4->isChecked();
    myname = frmclass->txtmyname->text();
    // Text still being typed in a spin box counts as the box would read it.
    frmclass->sbtotal->interpretText();
    frmclass->sbline->interpretText();
    totalnumber = frmclass->sbtotal->value();
    linenumber = frmclass->sbline->value();
    // Taken as typed: it is a raw prefix of recording names.
    mp4folder = frmclass->txtfolder->text();

    if (this_build == Build::Linux) {
        const int last_slash = mp4folder.lastIndexOf(QLatin1Char('/'));
        if (!mp4folder.isEmpty() && is_directory(mp4folder) && last_slash != mp4folder.size() - 1)
            mp4folder += QLatin1Char('/');
        log(mp4folder);

        if (frmclass->cbsetdesktop->isChecked())
            place_desktop_entry();
    }

    if (jcfg) {
        ConfigFields fields;
        fields.classname = classname.toStdString();
        fields.idteacher = idteacher;
        fields.idrecordmp4 = idrecordmp4;
        fields.myname = myname.toStdString();
        fields.totalnumber = totalnumber;
        fields.linenumber = linenumber;
        fields.mp4folder = mp4folder.toStdString();
        apply_settings_to_document(*jcfg, fields);
        log(QStringLiteral("updateconfig(Sender);"));
        updateconfig(Sender);
        log(QString::fromStdString(write_json(*jcfg)));
        // The user has been told if the file could not be written; the new
        // values stay in force for this run.
        if (!write_configuration())
            return;
    } else {
        log(QStringLiteral("找不到 jcfg..."));
    }

    // A running demonstration keeps its clock: the setting counts from the next one.
    if (idrecordmp4 && !isMp4Recording)
        cmdencoder->setText(encode_mp4_str);
    online(Sender);
}

void Tfrmmain::place_desktop_entry()
{
    const QString home = home_directory();
    QString t = home + QStringLiteral("/桌面");
    log(QStringLiteral("find t....") + t);
    bool t_found = false;
    if (is_directory(t)) {
        log(QStringLiteral("find t:") + t);
        t_found = true;
    } else {
        t = home + QStringLiteral("/Desktop");
        if (is_directory(t)) {
            t_found = true;
            log(QStringLiteral("find t:") + t);
        } else {
            log(QStringLiteral("not find t:") + t);
        }
    }

    QString s = program_folder() + QStringLiteral("orvanta.desktop");
    bool s_found = false;
    if (is_file(s)) {
        s_found = true;
        log(QStringLiteral("find s:") + s);
    } else {
        s = QStringLiteral("/opt/quillmar/orvanta.desktop");
        if (is_file(s)) {
            s_found = true;
            log(QStringLiteral("find s2:") + s);
        } else {
            log(QStringLiteral("not find s2:") + s);
        }
    }

    if (!(s_found && t_found)) {
        log(QStringLiteral("no find s or t:") + s + QLatin1Char(' ') + t);
        return;
    }

    log(QStringLiteral("find s and t: ") + s + QLatin1Char(' ') + t);
    const QString target = t + QStringLiteral("/orvanta.desktop");
    // A program kept on the desktop itself finds its entry already there:
    // removing the target first would delete the only copy.
    const QString source_file = QFileInfo(s).canonicalFilePath();
    const bool already_there = !source_file.isEmpty() && QFileInfo(target).canonicalFilePath() == source_file;
    QFile source(s);
    if (!already_there)
        QFile::remove(target);
    if (!already_there && !source.copy(target)) {
        const QString reason = source.errorString();
        log(QStringLiteral("copy desktop entry failed: ") + reason);
        show_message(this, QStringLiteral("无法把桌面快捷方式复制到：") + target + QStringLiteral("\n") + reason +
                               QStringLiteral("\n其他设置照常保存。"));
        return;
    }
    // The home folder's name may hold blanks or quotes: one word for the shell.
    try {
        RunProg(QString::fromStdString(chmod_command_line(target.toStdString())));
    } catch (const std::exception& e) {
        // The outcome of chmod is not looked at.
        print_error_line(e);
    }
}
