// Opening the settings dialog from the main window and applying it: the
// configuration file, the fields, the log and the Linux-only steps.
#include "core/json_document.h"
#include "settings_shutdown_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Returns the top-level keys in the order parse_json keeps them in members. An unreadable or
// unparsable file gives an empty list, so an order check fails instead of crashing.
std::vector<std::string> keys_of(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    const auto doc = parse_json(std::string_view(bytes.constData(), size_t(bytes.size())));
    std::vector<std::string> keys;
    if (doc)
        for (const auto& [k, v] : doc->members)
            keys.push_back(k);
    return keys;
}

// Gives nullopt when the file cannot be opened; otherwise it returns whatever parse_json makes of
// the bytes.
std::optional<JsonValue> document_of(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    return parse_json(std::string_view(bytes.constData(), size_t(bytes.size())));
}

// An unreadable file reads as empty bytes, so comparisons still run.
QByteArray read_all(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// HOME for one test.
struct HomeOverride {
    // The old value is captured before the constructor body replaces HOME, and the destructor puts
    // it back.
    QByteArray old = qgetenv("HOME");
    explicit HomeOverride(const QString& home) { qputenv("HOME", home.toUtf8()); }
    ~HomeOverride() { qputenv("HOME", old); }
};

}  // namespace

TEST(SettingsConfirm, FirstStartWithoutFileWritesTheEditedKeysInOrder)
{
    WindowsFixture f;
    Tfrmmain& w = f.make_all();
    QString shown;
    run_settings(w, true, [&](Tfrmclass* d) { shown = d->ComboEdit1->currentText(); });
    // With no file, the class box shows its first item, "1".
    EXPECT_EQ(shown, QStringLiteral("1"));
    // Confirming on a first start writes the dialog's keys in this fixed order.
    EXPECT_EQ(keys_of(f.folder() + "config.json"),
              (std::vector<std::string>{"app", "classname", "iamteacher", "idrecordmp4", "myname", "totalnumber",
                                        "linenumber", "mp4folder"}));
}

TEST(SettingsConfirm, UneditedKeysKeepTheirPlaces)
{
    WindowsFixture f;
    f.write_config(R"({"app":"x","ip":[],"classname":"a","iddebug":false,"myname":"m","extra":1})");
    Tfrmmain& w = f.make_all();
    run_settings(w, true);
    // The keys the dialog does not edit (ip, iddebug, extra) keep their relative order behind app.
    // classname and myname leave their old places and rejoin the edited keys, which are appended
    // in the same fixed order as on a first start.
    EXPECT_EQ(keys_of(f.folder() + "config.json"),
              (std::vector<std::string>{"app", "ip", "iddebug", "extra", "classname", "iamteacher", "idrecordmp4",
                                        "myname", "totalnumber", "linenumber", "mp4folder"}));
}

TEST(SettingsConfirm, DialogValuesReachFieldsFileAndLayout)
{
    WindowsFixture f;
    Tfrmmain& w = f.make_all();
    const qsizetype before = f.log().size();
    // The text mixes quotes, shell characters, a backslash and slashes, so any escaping or quoting
    // on the way to the fields, the label or the file would show.
    const QString odd = QStringLiteral("二班 \"it's\" $(x) `y`; a|b \\ /");
    run_settings(w, true, [&](Tfrmclass* d) {
        d->ComboEdit1->setEditText(odd);
        d->txtmyname->setText(QString());
        d->cbteacher->setChecked(true);
        d->sbtotal->setValue(12);
        d->sbline->setValue(3);
        d->txtfolder->setText(QStringLiteral("/no/such/folder"));   // taken although mp4 stays unticked
    });
    EXPECT_EQ(w.classname, odd);
    EXPECT_EQ(w.myname, QString());
    EXPECT_TRUE(w.idteacher);
    EXPECT_FALSE(w.idrecordmp4);
    EXPECT_EQ(w.totalnumber, 12);
    EXPECT_EQ(w.linenumber, 3);
    EXPECT_EQ(w.mp4folder, QStringLiteral("/no/such/folder"));
    EXPECT_EQ(w.lblclass->text(), QStringLiteral("教室: ") + odd);
    // Ticking the teacher box makes the main window's shutdown button visible.
    EXPECT_TRUE(w.cmdshutdown->isVisibleTo(&w));

    const auto doc = document_of(f.folder() + "config.json");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->find("classname")->value_text(), odd.toStdString());
    EXPECT_EQ(doc->find("myname")->value_text(), "");
    // The teacher flag is stored as a JSON true, and the seat count as the bare number text "12",
    // not as a string.
    EXPECT_EQ(doc->find("iamteacher")->kind, JsonValue::Kind::True);
    EXPECT_EQ(doc->find("totalnumber")->text, "12");
    EXPECT_EQ(doc->find("mp4folder")->value_text(), "/no/such/folder");

    const QStringList lines = f.log_since(before);
    // At least five log lines are expected: the two dialog lines first, then the folder, the
    // updateconfig line and the written file.
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("设置班组。"));
    EXPECT_EQ(lines[1], QStringLiteral("设置班组...."));
    EXPECT_TRUE(lines.contains(QStringLiteral("/no/such/folder")));
    const qsizetype u = lines.indexOf(QStringLiteral("updateconfig(Sender);"));
    ASSERT_GE(u, 0);
    // The whole written file appears as a single log entry.
    EXPECT_TRUE(lines.contains(QString::fromUtf8(read_all(f.folder() + "config.json"))));
}

TEST(SettingsConfirm, SeatCountsFromTheFileAreClampedAndSavedClamped)
{
    struct Case { const char* stored; int shown; const char* saved; };
    // Stored counts outside 1 to 100 are clamped both in the dialog and in the saved file: 0
    // becomes 1, 250 becomes 100, and 40 stays 40.
    const Case cases[] = {{"0", 1, "1"}, {"250", 100, "100"}, {"40", 40, "40"}};
    for (const Case& c : cases) {
        WindowsFixture f;
        // For the case "0" this builds
        // {"classname":"a","myname":"m","totalnumber":0,"linenumber":0}.
        f.write_config(QByteArray(R"({"classname":"a","myname":"m","totalnumber":)") + c.stored +
                       R"(,"linenumber":)" + c.stored + "}");
        Tfrmmain& w = f.make_all();
        int total = -1, line = -1;
        run_settings(w, true, [&](Tfrmclass* d) {
            total = d->sbtotal->value();
            line = d->sbline->value();
        });
        EXPECT_EQ(total, c.shown) << c.stored;
        EXPECT_EQ(line, c.shown) << c.stored;
        const auto doc = document_of(f.folder() + "config.json");
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->find("totalnumber")->text, c.saved);
        EXPECT_EQ(doc->find("linenumber")->text, c.saved);
    }
}

TEST(SettingsConfirm, CancelAppliesNothing)
{
    WindowsFixture f;
    f.write_config(R"({"classname":"a","myname":"m","iamteacher":false})");
    Tfrmmain& w = f.make_all();
    // Snapshots of the file, the send count and the log length, taken before cancelling, so the
    // test can show that none of them moved.
    const QByteArray file = read_all(f.folder() + "config.json");
    const qsizetype sent = f.sent().size();
    const qsizetype before = f.log().size();
    run_settings(w, false, [](Tfrmclass* d) {
        d->cbteacher->setChecked(true);
        d->ComboEdit1->setEditText(QStringLiteral("b"));
        d->txtfolder->setText(QStringLiteral("/typed/"));
    });
    EXPECT_EQ(w.classname, QStringLiteral("a"));
    EXPECT_FALSE(w.idteacher);
    EXPECT_EQ(w.mp4folder, QString());
    EXPECT_EQ(read_all(f.folder() + "config.json"), file);
    EXPECT_EQ(f.sent().size(), sent);
    // A cancel logs only the two lines written when the dialog opens.
    EXPECT_EQ(f.log_since(before), (QStringList{QStringLiteral("设置班组。"), QStringLiteral("设置班组....")}));
    // The box keeps what was typed; the next opening shows the stored role again.
    EXPECT_EQ(frmclass->txtfolder->text(), QStringLiteral("/typed/"));
    bool ticked = true, teacher_tab_visible = true;
    QWidget* current = nullptr;
    run_settings(w, false, [&](Tfrmclass* d) {
        ticked = d->cbteacher->isChecked();
        // The second opening sets the tick back from the stored false, so the teacher tab is
        // hidden again and the basic tab is current.
        teacher_tab_visible = d->TabControl1->isTabVisible(d->tab_index(d->TabItemteacher));
        current = d->TabControl1->currentWidget();
    });
    EXPECT_FALSE(ticked);
    EXPECT_FALSE(teacher_tab_visible);
    EXPECT_EQ(current, frmclass->TabItem1);
}

TEST(SettingsConfirm, OpeningATeachersDialogStartsOnTheBasicTab)
{
    WindowsFixture f;
    f.write_config(R"({"classname":"a","myname":"m","iamteacher":true})");
    Tfrmmain& w = f.make_all();
    // The dialog is left on the upgrade tab first; opening it again still lands on the basic tab,
    // even for a teacher.
    frmclass->TabControl1->setCurrentWidget(frmclass->TabItemupgrade);
    QWidget* current = nullptr;
    bool teacher_tab_visible = false;
    run_settings(w, false, [&](Tfrmclass* d) {
        current = d->TabControl1->currentWidget();
        teacher_tab_visible = d->TabControl1->isTabVisible(d->tab_index(d->TabItemteacher));
    });
    EXPECT_EQ(current, frmclass->TabItem1);
    EXPECT_TRUE(teacher_tab_visible);
}

TEST(SettingsConfirm, Mp4RecordingSetsTheDemonstrationCaption)
{
    WindowsFixture f;
    Tfrmmain& w = f.make_all();
    // Ticking MP4 recording and confirming sets the flag and changes the encoder button's caption.
    run_settings(w, true, [](Tfrmclass* d) { d->cbrecordmp4->setChecked(true); });
    EXPECT_TRUE(w.idrecordmp4);
    EXPECT_EQ(w.cmdencoder->text(), QStringLiteral("演示录屏"));
}

TEST(SettingsConfirm, WithoutADocumentTheValuesHoldButNothingIsWritten)
{
    WindowsFixture f;
    // With an unparsable file, the values still take effect in memory. The file stays byte for
    // byte as it was, the log reports that jcfg was not found and no update is logged. The caption
    // step still runs, unlike the unwritable case below.
    f.write_config("not json");
    Tfrmmain& w = f.make_all();
    const qsizetype before = f.log().size();
    run_settings(w, true, [](Tfrmclass* d) {
        d->ComboEdit1->setEditText(QStringLiteral("c"));
        d->cbrecordmp4->setChecked(true);
    });
    EXPECT_EQ(w.classname, QStringLiteral("c"));
    EXPECT_EQ(read_all(f.folder() + "config.json"), QByteArray("not json"));
    const QStringList lines = f.log_since(before);
    EXPECT_TRUE(lines.contains(QStringLiteral("找不到 jcfg...")));
    EXPECT_FALSE(lines.contains(QStringLiteral("updateconfig(Sender);")));
    EXPECT_EQ(w.cmdencoder->text(), QStringLiteral("演示录屏"));
}

TEST(SettingsConfirm, AnUnwritableFileIsReportedAndTheValuesStayInForce)
{
    WindowsFixture f;
    Tfrmmain& w = f.make_all();
    // A folder where the file should be: neither a new file nor a rewrite works.
    ASSERT_TRUE(QDir(f.dir.path()).mkdir(QStringLiteral("config.json")));
    // Shared so that the list outlives the copies of the lambda that when_modal keeps.
    auto boxes = std::make_shared<QStringList>();
    when_modal<Tfrmclass>(&w, [boxes](Tfrmclass* d) {
        d->ComboEdit1->setEditText(QStringLiteral("d"));
        d->cbrecordmp4->setChecked(true);
        // The message box hook is set up before the click so the error box that the click raises
        // is recorded and closed.
        close_next_message_box(d, boxes);
        d->cmdok->click();
    });
    const QString caption_before = w.cmdencoder->text();
    // Clicking the class label opens the settings dialog modally, which triggers the lambda above.
    w.lblclassClick(w.lblclass);
    // Exactly one box appears, and it names config.json.
    ASSERT_EQ(boxes->size(), 1);
    EXPECT_TRUE(boxes->first().contains(QStringLiteral("config.json")));
    EXPECT_EQ(w.classname, QStringLiteral("d"));
    EXPECT_TRUE(w.idrecordmp4);
    // The confirmation ends at the file: the caption step does not run.
    EXPECT_EQ(w.cmdencoder->text(), caption_before);
    // The blocking folder is still there after the failed write.
    EXPECT_TRUE(QFileInfo(f.folder() + "config.json").isDir());
}

TEST(SettingsConfirm, LinuxFolderGetsATrailingSlashOnlyWhenItIsADirectory)
{
    if (this_build != Build::Linux)
        GTEST_SKIP() << "Linux rule";
    WindowsFixture f;
    Tfrmmain& w = f.make_all();
    const QString base = f.dir.path();
    ASSERT_TRUE(QDir(base).mkpath(QStringLiteral("媒体 files")));
    ASSERT_TRUE(QFile::link(base + QStringLiteral("/媒体 files"), base + QStringLiteral("/link")));
    struct Case { QString typed; QString kept; };
    // A directory gains a trailing slash, and one that already has a slash is left alone. A
    // symbolic link to a directory counts as a directory. A missing path and empty text are kept
    // exactly as typed.
    const Case cases[] = {
        {base + QStringLiteral("/媒体 files"), base + QStringLiteral("/媒体 files/")},
        {base + QStringLiteral("/媒体 files/"), base + QStringLiteral("/媒体 files/")},
        {base + QStringLiteral("/link"), base + QStringLiteral("/link/")},
        {base + QStringLiteral("/missing"), base + QStringLiteral("/missing")},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        const qsizetype before = f.log().size();
        run_settings(w, true, [&](Tfrmclass* d) { d->txtfolder->setText(c.typed); });
        EXPECT_EQ(w.mp4folder, c.kept) << c.typed.toStdString();
        const QStringList lines = f.log_since(before);
        ASSERT_GE(lines.size(), 3);
        // The third new log line is the folder as it was kept.
        EXPECT_EQ(lines[2], c.kept) << "the folder is logged as a line of its own";
        const auto doc = document_of(f.folder() + "config.json");
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->find("mp4folder")->value_text(), c.kept.toStdString());
    }
}

TEST(SettingsConfirm, DesktopEntryLogLinesAndCopy)
{
    if (this_build != Build::Linux)
        GTEST_SKIP() << "Linux only";
    // Whether a system-wide entry exists at this path decides the expected outcome when no entry
    // lies beside the program.
    const bool opt_entry = QFileInfo(QStringLiteral("/opt/quillmar/orvanta.desktop")).isFile();
    enum class Desk { None, Chinese, English };
    struct Case { Desk desk; bool source_beside; };
    // The cases cover no desktop folder, 桌面, and Desktop with the entry beside the program, plus
    // Desktop with the entry missing beside it.
    const Case cases[] = {{Desk::None, true}, {Desk::Chinese, true}, {Desk::English, true}, {Desk::English, false}};
    for (const Case& c : cases) {
        WindowsFixture f;
        QTemporaryDir homedir;
        const QString home = homedir.path();
        // Declared after homedir, so it is destroyed first: HOME is restored before the temporary
        // home is removed.
        HomeOverride override_home(home);
        if (c.desk == Desk::Chinese)
            QDir(home).mkdir(QStringLiteral("桌面"));
        if (c.desk == Desk::English)
            QDir(home).mkdir(QStringLiteral("Desktop"));
        const QString beside = f.folder() + QStringLiteral("orvanta.desktop");
        if (c.source_beside) {
            QFile s(beside);
            ASSERT_TRUE(s.open(QIODevice::WriteOnly));
            s.write("[Desktop Entry]\n");
        }
        Tfrmmain& w = f.make_all();
        const qsizetype before = f.log().size();
        // The recorded process calls are cleared so the chmod check sees only this confirmation.
        f.processes->calls.clear();
        run_settings(w, true, [](Tfrmclass* d) {
            EXPECT_TRUE(d->cbsetdesktop->isVisibleTo(d));
            d->cbsetdesktop->setChecked(true);
        });
        QStringList lines = f.log_since(before);
        ASSERT_GE(lines.size(), 3);
        lines = lines.mid(3);   // after the two dialog lines and the folder line

        const QString t = home + (c.desk == Desk::Chinese ? QStringLiteral("/桌面") : QStringLiteral("/Desktop"));
        // The first line always probes home/桌面. When 桌面 is missing, t falls back to Desktop, and
        // the None case logs "not find t:" with that Desktop path.
        QStringList expected{QStringLiteral("find t....") + home + QStringLiteral("/桌面")};
        expected << (c.desk == Desk::None ? QStringLiteral("not find t:") : QStringLiteral("find t:")) + t;
        QString s = beside;
        bool s_found = true;
        // The source is looked for beside the program first. Only when it is absent there is the
        // /opt entry tried, logged with s2.
        if (c.source_beside) {
            expected << QStringLiteral("find s:") + s;
        } else {
            s = QStringLiteral("/opt/quillmar/orvanta.desktop");
            s_found = opt_entry;
            expected << (opt_entry ? QStringLiteral("find s2:") : QStringLiteral("not find s2:")) + s;
        }
        // A copy happens only when a source was found and a desktop folder exists.
        const bool copies = s_found && c.desk != Desk::None;
        expected << (copies ? QStringLiteral("find s and t: ") : QStringLiteral("no find s or t:")) + s +
                        QLatin1Char(' ') + t;
        EXPECT_EQ(lines.mid(0, expected.size()), expected);

        const QString target = t + QStringLiteral("/orvanta.desktop");
        EXPECT_EQ(QFileInfo(target).isFile(), copies);
        // The copied entry is made executable by running chmod through the process runner, and
        // only when a copy happened.
        const bool chmod_ran = std::any_of(f.processes->calls.begin(), f.processes->calls.end(), [&](const auto& call) {
            return call.op == "run" && call.arg == ("chmod u+x " + target).toStdString();
        });
        EXPECT_EQ(chmod_ran, copies);
        // The tick stays for later openings of the run.
        EXPECT_TRUE(frmclass->cbsetdesktop->isChecked());
    }
}

TEST(SettingsConfirm, AProgramKeptOnTheDesktopKeepsItsEntry)
{
    if (this_build != Build::Linux)
        GTEST_SKIP() << "Linux only";
    WindowsFixture f;
    QTemporaryDir homedir;
    HomeOverride override_home(homedir.path());
    // The desktop folder is the program's own folder.
    ASSERT_TRUE(QFile::link(f.dir.path(), homedir.path() + QStringLiteral("/桌面")));
    const QByteArray entry = "[Desktop Entry]\nName=orvanta\n";
    {
        QFile s(f.folder() + QStringLiteral("orvanta.desktop"));
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        s.write(entry);
    }
    Tfrmmain& w = f.make_all();
    auto boxes = std::make_shared<QStringList>();
    when_modal<Tfrmclass>(&w, [boxes](Tfrmclass* d) {
        d->cbsetdesktop->setChecked(true);
        close_next_message_box(d, boxes);
        d->cmdok->click();
    });
    w.lblclassClick(w.lblclass);
    const QString target = homedir.path() + QStringLiteral("/桌面/orvanta.desktop");
    // The entry's content survives unchanged, no error box appears, and chmod still runs on the
    // target.
    EXPECT_EQ(read_all(f.folder() + QStringLiteral("orvanta.desktop")), entry);
    EXPECT_TRUE(boxes->isEmpty());
    const bool chmod_ran = std::any_of(f.processes->calls.begin(), f.processes->calls.end(), [&](const auto& call) {
        return call.op == "run" && call.arg == ("chmod u+x " + target).toStdString();
    });
    EXPECT_TRUE(chmod_ran);
}

TEST(SettingsConfirm, AFailedDesktopCopyIsReportedAndTheSettingsStillApply)
{
    if (this_build != Build::Linux)
        GTEST_SKIP() << "Linux only";
    WindowsFixture f;
    QTemporaryDir homedir;
    HomeOverride override_home(homedir.path());
    // The entry's place is taken by a folder with content, which no copy replaces.
    ASSERT_TRUE(QDir(homedir.path()).mkpath(QStringLiteral("桌面/orvanta.desktop/keep")));
    QFile s(f.folder() + QStringLiteral("orvanta.desktop"));
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    s.close();
    Tfrmmain& w = f.make_all();
    auto boxes = std::make_shared<QStringList>();
    when_modal<Tfrmclass>(&w, [boxes](Tfrmclass* d) {
        d->cbsetdesktop->setChecked(true);
        d->ComboEdit1->setEditText(QStringLiteral("e"));
        close_next_message_box(d, boxes);
        d->cmdok->click();
    });
    w.lblclassClick(w.lblclass);
    ASSERT_EQ(boxes->size(), 1);
    // The failure box mentions the desktop shortcut, yet the class is still applied in memory and
    // saved to the file.
    EXPECT_TRUE(boxes->first().contains(QStringLiteral("桌面快捷方式")));
    EXPECT_EQ(w.classname, QStringLiteral("e"));
    const auto doc = document_of(f.folder() + "config.json");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->find("classname")->value_text(), "e");
}

TEST(SettingsConfirm, DialogOpensByItselfOnlyWhileTheClassIsEmpty)
{
    struct Case { QByteArray config; bool opens; };
    // An empty class in the file makes the dialog open by itself once the window is shown; a set
    // class does not.
    const Case cases[] = {{R"({"classname":"","myname":"m"})", true}, {R"({"classname":"a","myname":"m"})", false}};
    for (const Case& c : cases) {
        WindowsFixture f;
        f.write_config(c.config);
        Tfrmmain& w = f.make_all();
        bool opened = false;
        when_modal<Tfrmclass>(&w, [&](Tfrmclass* d) {
            opened = true;
            d->cmdok->click();
        });
        w.show();
        // Let the window's first turn of the event loop run (the dialog opens in it).
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        EXPECT_EQ(opened, c.opens);
        w.hide();
        if (c.opens) {
            // Confirming the dialog that opened by itself without typing keeps the class empty, in
            // memory and in the file.
            EXPECT_EQ(w.classname, QString());
            const auto doc = document_of(f.folder() + "config.json");
            ASSERT_TRUE(doc);
            EXPECT_EQ(doc->find("classname")->value_text(), "");
        }
    }
}

TEST(SettingsConfirm, AnyTextIsSavedAndReadBackUnchanged)
{
    // The texts are: empty, CJK with fullwidth brackets, quotes with backslashes and shell
    // characters, surrounding blanks, and 3000 CJK characters followed by a tab.
    const QString texts[] = {
        QString(),
        QStringLiteral("三年级（2）班"),
        QStringLiteral("it's \"quoted\" \\ back\\slash /a/b/ $(rm -rf ~) `id`; a|b & c > d"),
        QStringLiteral("  blanks around  "),
        QString(3000, QChar(u'长')) + QStringLiteral("\t end"),
    };
    for (const QString& t : texts) {
        // Only the first 40 characters go into the trace, to keep failure messages short.
        SCOPED_TRACE(t.left(40).toStdString());
        WindowsFixture f;
        {
            // The first window's reference is confined to this block, so the second start can only
            // learn from the file.
            Tfrmmain& w = f.make_all();
            run_settings(w, true, [&](Tfrmclass* d) {
                d->ComboEdit1->setEditText(t);
                d->txtmyname->setText(t);
                d->txtfolder->setText(t);
            });
        }
        // A new start reads the file the confirmation wrote.
        WindowsFixture again;
        // The second fixture starts from the exact bytes the first one wrote.
        again.write_config(read_all(f.folder() + "config.json"));
        Tfrmmain& w2 = again.make_all();
        EXPECT_EQ(w2.classname, t);
        EXPECT_EQ(w2.myname, t);
        QString combo, name, folder;
        run_settings(w2, false, [&](Tfrmclass* d) {
            combo = d->ComboEdit1->currentText();
            name = d->txtmyname->text();
            folder = d->txtfolder->text();
        });
        EXPECT_EQ(combo, t);
        EXPECT_EQ(name, t);
        // A folder text that names no directory is kept exactly as typed.
        EXPECT_EQ(folder, t);
    }
}
