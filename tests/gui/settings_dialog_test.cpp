// The settings dialog on its own: its design, its handlers and what its boxes
// accept.
#include "settings_shutdown_support.h"
#include "ui/tfrmclass.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <gtest/gtest.h>

TEST(SettingsDialog, StartsAsDesigned)
{
    Tfrmclass d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("设置"));
    // The expected title and fixed size match the dialog's design.
    EXPECT_EQ(d.size(), QSize(504, 296));
    // The class box holds the eight items "1" to "8", stays editable and starts on "1".
    ASSERT_EQ(d.ComboEdit1->count(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(d.ComboEdit1->itemText(i), QString::number(i + 1));
    EXPECT_TRUE(d.ComboEdit1->isEditable());
    EXPECT_EQ(d.ComboEdit1->currentText(), QStringLiteral("1"));
    EXPECT_EQ(d.sbtotal->value(), 20);
    EXPECT_EQ(d.sbline->value(), 4);
    EXPECT_EQ(d.TabControl1->count(), 3);
    EXPECT_EQ(d.TabControl1->tabText(0), QStringLiteral("基本设置"));
    EXPECT_EQ(d.TabControl1->tabText(1), QStringLiteral("教师设置"));
    EXPECT_EQ(d.TabControl1->tabText(2), QStringLiteral("升级"));
    EXPECT_EQ(d.TabControl1->currentWidget(), d.TabItem1);
    EXPECT_FALSE(d.cmdupdatelinux->isEnabled());
    EXPECT_FALSE(d.cmdupdatewin->isEnabled());
    // The four folder controls start disabled because MP4 recording starts unticked.
    for (QWidget* w : {static_cast<QWidget*>(d.lblmp4dir), static_cast<QWidget*>(d.txtfolder),
                       static_cast<QWidget*>(d.cmddir), static_cast<QWidget*>(d.cmdopenmedia)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(d.cbsetdesktop->isChecked());
    EXPECT_FALSE(d.cbrecordmp4->isChecked());
    EXPECT_EQ(d.cmdok->text(), QStringLiteral("确定"));
    EXPECT_EQ(d.Button1->text(), QStringLiteral("取消"));
    EXPECT_EQ(d.cbrecordmp4->text(), QStringLiteral("演示的同时保存 MP4 文件(&M)"));
    EXPECT_EQ(d.Label1->toolTip(), QStringLiteral("只有在相同教室中才可以通讯连接"));
    EXPECT_TRUE(d.cmdok->isDefault());
    // The cancel button is the dialog's first direct child widget.
    EXPECT_EQ(d.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).first(), d.Button1);
}

TEST(SettingsDialog, SpinBoxesClampToOneAndHundred)
{
    struct Case { int set; int shown; };
    // Values set in code are clamped to the range 1 to 100 on both boxes.
    const Case cases[] = {{0, 1}, {-5, 1}, {1, 1}, {57, 57}, {100, 100}, {250, 100}};
    Tfrmclass d;
    for (const Case& c : cases) {
        d.sbtotal->setValue(c.set);
        d.sbline->setValue(c.set);
        EXPECT_EQ(d.sbtotal->value(), c.shown) << c.set;
        EXPECT_EQ(d.sbline->value(), c.shown) << c.set;
    }
}

namespace {

// Types `text` over the whole content of `box`, key by key, as a user does.
void type_over(QSpinBox* box, const QString& text)
{
    // Focusing the box and selecting all its text makes the first key replace the whole content.
    box->setFocus();
    box->selectAll();
    for (const QChar ch : text) {
        // The key code is derived from the digit, so '5' becomes Key_0 + 5, which is Key_5. Only
        // digit text yields a matching key.
        const int key = Qt::Key_0 + ch.digitValue();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(box, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(box, &release);
    }
}

}  // namespace

TEST(SettingsDialog, TypedSeatCountsBeyondTheLimitsEndAsTheNearestLimit)
{
    struct Case { const char* typed; int value; };
    const Case cases[] = {{"0", 1}, {"250", 100}, {"57", 57}, {"100", 100}, {"1", 1}};
    Tfrmclass d;
    // The dialog must be shown and active for key events and focus changes to take effect.
    d.show();
    d.activateWindow();
    // The spin boxes sit on the teacher tab, which must be current for them to take focus.
    d.TabControl1->setCurrentWidget(d.TabItemteacher);
    settle();
    for (QSpinBox* box : {d.sbtotal, d.sbline}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(box->objectName().toStdString() + " typed " + c.typed);
            // Each case starts from 42, a value unlike every expected result.
            box->setValue(42);
            type_over(box, QString::fromLatin1(c.typed));
            // While the box has focus, "250" and "0" stand unclamped in its text.
            EXPECT_EQ(box->text(), QString::fromLatin1(c.typed));   // the box took every key
            d.cmdok->setFocus();   // leaving the box reads its text
            settle();
            // Once focus has left, 250 has become 100 and 0 has become 1, and the text shows the
            // clamped value.
            EXPECT_EQ(box->value(), c.value);
            EXPECT_EQ(box->text(), QString::number(c.value));
        }
    }
}

TEST(SettingsDialog, ASeatCountStillBeingTypedCountsClampedOnConfirmation)
{
    WindowsFixture f;
    Tfrmmain& w = f.make_all();
    // Values still being typed when OK is clicked are clamped on confirmation: 250 becomes 100 and
    // 0 becomes 1.
    run_settings(w, true, [](Tfrmclass* d) {
        d->TabControl1->setCurrentWidget(d->TabItemteacher);
        type_over(d->sbtotal, "250");
        type_over(d->sbline, "0");
    });
    EXPECT_EQ(w.totalnumber, 100);
    EXPECT_EQ(w.linenumber, 1);
}

TEST(SettingsDialog, TeacherTickShowsTeacherTabsAndPicksTheActiveOne)
{
    struct Case { bool ticked; bool with_sender; bool tabs_visible; bool teacher_tab_active; };
    const Case cases[] = {
        {true, true, true, true},      // the user ticks: lands on 教师设置
        {true, false, true, false},    // filling the dialog: 基本设置
        {false, true, false, false},   // the user unticks
        {false, false, false, false},
    };
    for (const Case& c : cases) {
        Tfrmclass d;
        // The dialog starts on the upgrade tab, index 2, so that a move to the basic tab is
        // visible.
        d.TabControl1->setCurrentIndex(2);
        // The signal is blocked so setChecked does not run the handler; the test then calls the
        // handler itself, with or without a sender.
        const QSignalBlocker block(d.cbteacher);
        d.cbteacher->setChecked(c.ticked);
        d.cbteacherChange(c.with_sender ? d.cbteacher : nullptr);
        EXPECT_EQ(d.TabControl1->isTabVisible(d.tab_index(d.TabItemteacher)), c.tabs_visible);
        EXPECT_EQ(d.TabControl1->isTabVisible(d.tab_index(d.TabItemupgrade)), c.tabs_visible);
        EXPECT_EQ(d.TabControl1->currentWidget() == d.TabItemteacher, c.teacher_tab_active)
            << c.ticked << c.with_sender;
        if (!c.teacher_tab_active)
            EXPECT_EQ(d.TabControl1->currentWidget(), d.TabItem1);
    }
}

TEST(SettingsDialog, ClickingTheTeacherBoxRunsItsHandler)
{
    Tfrmclass d;
    // A click toggles the box and runs the handler through its signal: the first click shows the
    // teacher tab, the second goes back to the basic tab and hides it.
    d.cbteacher->click();
    EXPECT_EQ(d.TabControl1->currentWidget(), d.TabItemteacher);
    d.cbteacher->click();
    EXPECT_EQ(d.TabControl1->currentWidget(), d.TabItem1);
    EXPECT_FALSE(d.TabControl1->isTabVisible(d.tab_index(d.TabItemteacher)));
}

TEST(SettingsDialog, Mp4BoxEnablesTheFolderControls)
{
    Tfrmclass d;
    for (bool on : {true, false, true}) {
        // The four folder controls follow the MP4 tick each time it flips, both on and off.
        d.cbrecordmp4->setChecked(on);
        for (QWidget* w : {static_cast<QWidget*>(d.lblmp4dir), static_cast<QWidget*>(d.txtfolder),
                           static_cast<QWidget*>(d.cmddir), static_cast<QWidget*>(d.cmdopenmedia)})
            EXPECT_EQ(w->isEnabled(), on) << w->objectName().toStdString();
    }
}

TEST(SettingsDialog, BoxesKeepAnyTextUnchanged)
{
    const QString texts[] = {
        QString(),
        QStringLiteral("三年级二班"),
        QStringLiteral("it's \"quoted\" $(rm -rf /) `x` ; & | > < \\ /a/b/"),
        QString(5000, QChar(u'长')),
        QStringLiteral(" leading and trailing  "),
    };
    Tfrmclass d;
    for (const QString& t : texts) {
        d.ComboEdit1->setEditText(t);
        d.txtmyname->setText(t);
        d.txtfolder->setText(t);
        EXPECT_EQ(d.ComboEdit1->currentText(), t);
        EXPECT_EQ(d.txtmyname->text(), t);
        EXPECT_EQ(d.txtfolder->text(), t);
    }
    // Setting edit text adds no item to the class box's list.
    EXPECT_EQ(d.ComboEdit1->count(), 8);
}

TEST(SettingsDialog, ShowingSelectsTheClassText)
{
    Tfrmclass d;
    d.ComboEdit1->setEditText(QStringLiteral("7班"));
    d.show();
    // Showing the dialog selects the whole class text, ready to be typed over.
    EXPECT_EQ(d.ComboEdit1->lineEdit()->selectedText(), QStringLiteral("7班"));
    d.hide();
}

TEST(SettingsDialog, ActivationPullsTheDialogBelowTheScreenTop)
{
    Tfrmclass d;
    // A negative y is pulled to 0 while x is kept; a y already on screen, such as 25, is left
    // unchanged.
    d.move(40, -30);
    d.FormActivate(&d);
    EXPECT_EQ(d.pos(), QPoint(40, 0));
    d.move(40, 25);
    d.FormActivate(&d);
    EXPECT_EQ(d.pos(), QPoint(40, 25));
}

TEST(SettingsDialog, FolderChooserTakesTheChosenFilesFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("录音 files")));
    const QString folder = dir.path() + QStringLiteral("/录音 files");
    QFile f(folder + QStringLiteral("/any.mp3"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    Tfrmclass d;
    d.txtfolder->setText(QStringLiteral("unchanged"));
    QString title;
    when_modal<QFileDialog>(&d, [&](QFileDialog* fd) {
        title = fd->windowTitle();
        // Rejecting the chooser leaves the folder text as it was.
        fd->reject();
    });
    d.cmddirClick(d.cmddir);
    EXPECT_EQ(title, QStringLiteral("请选择文件夹中的任意一个文件"));
    EXPECT_EQ(d.txtfolder->text(), QStringLiteral("unchanged"));

    when_modal<QFileDialog>(&d, [&](QFileDialog* fd) {
        // Types the file's full path into the name box, as a user may.
        auto* name = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(folder + QStringLiteral("/any.mp3"));
        static_cast<QDialog*>(fd)->accept();   // QFileDialog checks that the file exists
        if (fd->isVisible())
            fd->reject();                       // fail instead of hanging
    });
    d.cmddirClick(d.cmddir);
    // The kept text is the chosen file's folder in native separators, with a trailing separator.
    EXPECT_EQ(d.txtfolder->text(), QDir::toNativeSeparators(folder) + QDir::separator());
}

TEST(SettingsDialog, EnterPressesTheFocusedButton)
{
    enum class Focus { Dialog, Cancel, FolderChooser };
    struct Case { Focus focus; int result; bool chooser_opened; };
    // Enter with the dialog focused triggers the default OK button, so the result is Accepted.
    // With Cancel focused it rejects. With the folder button focused it opens the chooser, and the
    // test then ends the dialog with -1.
    const Case cases[] = {{Focus::Dialog, QDialog::Accepted, false},
                          {Focus::Cancel, QDialog::Rejected, false},
                          {Focus::FolderChooser, -1, true}};
    for (const Case& c : cases) {
        Tfrmclass d;
        // MP4 recording is ticked so the folder button is enabled and can take focus.
        d.cbrecordmp4->setChecked(true);
        bool chooser_opened = false;
        const Focus focus = c.focus;
        when_modal<Tfrmclass>(&d, [focus, &chooser_opened](Tfrmclass* w) {
            QWidget* target = w;
            if (focus == Focus::Cancel)
                target = w->Button1;
            if (focus == Focus::FolderChooser) {
                target = w->cmddir;
                // A second hook catches the file dialog that Enter on the folder button opens.
                when_modal<QFileDialog>(w, [&chooser_opened](QFileDialog* fd) {
                    chooser_opened = true;
                    fd->reject();
                });
            }
            if (target != w)
                target->setFocus();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(target, &release);
            // Whatever the key left open, the test closes with its own result.
            if (w->isVisible())
                w->done(-1);
        });
        // exec runs the modal hook registered above and returns the dialog's result.
        EXPECT_EQ(d.exec(), c.result) << int(c.focus);
        EXPECT_EQ(chooser_opened, c.chooser_opened) << int(c.focus);
    }
}
