// The help document and the recordings folder.
#include "app/tfrmmain.h"
#include "core/build.h"
#include "core/command_lines.h"
#include "core/error_line.h"
#include "ui/tfrmclass.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QToolButton>

namespace {

const char* const help_document = "KP51734_ArdenvaTamselQorin版安装使用手册.pdf";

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
    try {
        if (this_build == Build::Windows) {
            context.processes->open_folder(folder.toStdString());
            return;
        }
        log(QStringLiteral("open folder:") + folder);
        // The folder is typed by the user: it reaches the shell as one word.
        RunProg(QString::fromStdString(folder_command_line(folder.toStdString())));
    } catch (const std::exception& e) {
        // Whether the file manager came up is not looked at.
        print_error_line(e);
    }
}
