// The help document and the recordings folder.
#include "app/tfrmmain.h"
#include "core/build.h"
#include "ui/tfrmclass.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QToolButton>

namespace {

const char* const help_document = "KP51734_ArdenvaTamselQorin版安装使用手册.pdf";

// One word for the shell: left as it is when it holds nothing the shell would
// read specially (so an empty folder stays empty), else in single quotes. The
// folder is typed by the user and must never be read as shell syntax.
QString shell_word(const QString& s)
{
    static const QString plain = QStringLiteral("_-./:+,=@%");
    for (QChar c : s) {
        if (c.unicode() < 0x80 && !c.isLetterOrNumber() && !plain.contains(c)) {
            QString quoted = s;
            quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
            return QLatin1Char('\'') + quoted + QLatin1Char('\'');
        }
    }
    return s;
}

}  // namespace

void Tfrmmain::cmdhelpClick(QObject*)
{
    // The message box below runs a modal loop in which a second click on
    // the button can arrive; the tag keeps that click from starting again.
    if (tag(cmdhelp) == 1)
        return;
    set_tag(cmdhelp, 1);
    const QString path = program_folder() + QString::fromUtf8(help_document);
    log(QStringLiteral("cmdhelp click。。。readme file:") + path);
    const QFileInfo info(path);
    if (info.exists() && info.isFile()) {
        OpenHelpFile(path);
    } else {
        log(QStringLiteral("cmdhelp click no readme file."));
        QMessageBox::information(this, QGuiApplication::applicationDisplayName(),
                                 QStringLiteral("抱歉，暂时没有找到帮助说明文件，无法显示。但这不影响软件的正常使用。"));
    }
    set_tag(cmdhelp, 0);
}

void Tfrmmain::cmdmediaClick(QObject*)
{
    // The folder box as it reads now, which may differ from mp4folder until
    // the settings are confirmed.
    const QString folder = frmclass ? frmclass->txtfolder->text() : QString();
    if (this_build == Build::Windows) {
        context.processes->open_folder(folder.toStdString());
        return;
    }
    log(QStringLiteral("open folder:") + folder);
    RunProg(QStringLiteral("nautilus ") + shell_word(folder) + QStringLiteral(" &:"));
}
