// The help button and the recordings folder action.
#include "settings_shutdown_support.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

const QString manual = QStringLiteral("KP51734_ArdenvaTamselQorin版安装使用手册.pdf");
const QString missing_text = QStringLiteral("抱歉，暂时没有找到帮助说明文件，无法显示。但这不影响软件的正常使用。");

std::vector<ProcessCall> calls_of(const RecordingProcesses& p, const std::string& op)
{
    std::vector<ProcessCall> out;
    for (const auto& c : p.calls)
        if (c.op == op)
            out.push_back(c);
    return out;
}

}  // namespace

TEST(Help, PresentDocumentIsOpened)
{
    WindowsFixture f;
    Tfrmmain& w = f.make_all();
    const QString path = f.folder() + manual;
    QFile doc(path);
    ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
    doc.close();
    f.processes->calls.clear();
    const qsizetype before = f.log().size();

    w.cmdhelpClick(w.cmdhelp);

    const QStringList lines = f.log_since(before);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), QStringLiteral("cmdhelp click。。。readme file:") + path);
    EXPECT_FALSE(lines.contains(QStringLiteral("cmdhelp click no readme file.")));
    const auto opened = calls_of(*f.processes, "open_document");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].arg, path.toStdString());
    EXPECT_EQ(tag(w.cmdhelp), 0);
}

TEST(Help, MissingDocumentSaysSoEveryTime)
{
    for (const char* what : {"absent", "folder", "broken link"}) {
        SCOPED_TRACE(what);
        WindowsFixture f;
        Tfrmmain& w = f.make_all();
        const QString path = f.folder() + manual;
        if (std::string(what) == "folder")
            ASSERT_TRUE(QDir(f.dir.path()).mkdir(manual));
        if (std::string(what) == "broken link")
            ASSERT_TRUE(QFile::link(f.folder() + "gone.pdf", path));
        f.processes->calls.clear();
        for (int round = 0; round < 2; ++round) {
            const qsizetype before = f.log().size();
            auto boxes = std::make_shared<QStringList>();
            close_next_message_box(&w, boxes);
            w.cmdhelpClick(w.cmdhelp);
            EXPECT_EQ(*boxes, QStringList{missing_text});
            EXPECT_EQ(f.log_since(before), (QStringList{QStringLiteral("cmdhelp click。。。readme file:") + path,
                                                        QStringLiteral("cmdhelp click no readme file.")}));
            EXPECT_EQ(tag(w.cmdhelp), 0);
        }
        EXPECT_TRUE(calls_of(*f.processes, "open_document").empty());
    }
}

TEST(Help, AClickDuringARunningHelpActionDoesNothing)
{
    WindowsFixture f;
    Tfrmmain& w = f.make_all();
    qsizetype lines_before_second = -1, lines_after_second = -1;
    qint64 busy = -1;
    bool nested_box = false;
    when_modal<QMessageBox>(&w, [&](QMessageBox* box) {
        busy = tag(w.cmdhelp);
        lines_before_second = f.log().size();
        // Would hang in a second message box if the click were not ignored.
        when_modal<QMessageBox>(&w, [&](QMessageBox* other) {
            nested_box = other != box;
            if (nested_box)
                other->accept();
        }, 50);
        w.cmdhelpClick(w.cmdhelp);
        lines_after_second = f.log().size();
        box->accept();
    });
    w.cmdhelpClick(w.cmdhelp);
    EXPECT_EQ(busy, 1);
    EXPECT_EQ(lines_after_second, lines_before_second);
    EXPECT_FALSE(nested_box);
    EXPECT_EQ(tag(w.cmdhelp), 0);
}

TEST(Help, FolderActionOpensTheFolderBoxAsItReads)
{
    struct Case { QString typed; std::string linux_line; };
    const Case cases[] = {
        {QString(), "nautilus  &:"},
        {QStringLiteral("/home/老师/录音/"), "nautilus /home/老师/录音/ &:"},
        {QStringLiteral("/tmp/a b/it's $(x);`y`"), "nautilus '/tmp/a b/it'\\''s $(x);`y`' &:"},
    };
    for (const Case& c : cases) {
        WindowsFixture f;
        Tfrmmain& w = f.make_all();
        frmclass->txtfolder->setText(c.typed);
        f.processes->calls.clear();
        const qsizetype before = f.log().size();
        w.cmdmediaClick(w.cmdmedia);
        if (this_build == Build::Linux) {
            EXPECT_EQ(f.log_since(before), QStringList{QStringLiteral("open folder:") + c.typed});
            ASSERT_EQ(f.processes->calls.size(), 1u);
            EXPECT_EQ(f.processes->calls[0].op, "run");
            EXPECT_EQ(f.processes->calls[0].arg, c.linux_line);
        } else {
            ASSERT_EQ(f.processes->calls.size(), 1u);
            EXPECT_EQ(f.processes->calls[0], (ProcessCall{"open_folder", c.typed.toStdString(), ProgRole::Any}));
        }
    }
}

TEST(Help, SettingsOpenButtonOpensTheTypedFolderBeforeConfirming)
{
    WindowsFixture f;
    Tfrmmain& w = f.make_all();
    f.processes->calls.clear();
    run_settings(w, false, [](Tfrmclass* d) {
        d->cbrecordmp4->setChecked(true);
        d->txtfolder->setText(QStringLiteral("/typed/"));
        d->cmdopenmedia->click();
    });
    ASSERT_EQ(f.processes->calls.size(), 1u);
    EXPECT_NE(f.processes->calls[0].arg.find("/typed/"), std::string::npos);
    // Cancelled: recordings still go to the stored folder, the button opens the typed one.
    EXPECT_EQ(w.mp4folder, QString());
    f.processes->calls.clear();
    w.cmdmediaClick(w.cmdmedia);
    ASSERT_EQ(f.processes->calls.size(), 1u);
    EXPECT_NE(f.processes->calls[0].arg.find("/typed/"), std::string::npos);
}
