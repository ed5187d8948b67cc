// The window arranged for teacher and student, with and without the debug
// view; the command buttons as a group; the debug toggle; dragging.
#include "core/captions.h"
#include "core/role_layout.h"
#include "main_window_fixture.h"
#include "settings_shutdown_support.h"
#include "ui/tfrmclass.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

QByteArray config(bool teacher, bool debug)
{
    // Builds the configuration as raw JSON bytes with the two flags spliced in as literal true or
    // false; the class size of 8 is what the layout test later expects as the teacher's tile
    // count.
    return QByteArray(R"({"classname":"三班","myname":"王老师","iamteacher":)") + (teacher ? "true" : "false") +
           R"(,"totalnumber":8,"linenumber":2,"iddebug":)" + (debug ? "true" : "false") + "}";
}

QString encodestr_for(bool teacher)
{
    // Expected encoder caption: the build's caption unchanged for a teacher, and passed through
    // without_teacher_word for a student, so the expectation follows the build's captions rather
    // than a fixed string.
    const std::string idle = captions_for(this_build).encodestr;
    return QString::fromStdString(teacher ? idle : without_teacher_word(idle));
}

// A main window made from `cfg` and shown, its first events handled.
Tfrmmain& shown_window(MainWindowFixture& f, const QByteArray& cfg)
{
    // The configuration is written before make so the window is built from it.
    f.write_config(cfg);
    Tfrmmain& w = f.make();
    w.show();
    // Lets the events caused by show be handled, so geometry checks see the finished layout rather
    // than the one before the first resize.
    settle();
    return w;
}

}  // namespace

TEST(Roles, TeacherAndStudentLayoutsWithAndWithoutTheDebugView)
{
    struct Case {
        bool teacher, debug;
    };
    // Every pairing of role and debug view, each with a fresh fixture so no state carries over
    // between cases.
    for (const Case& c : {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
        // Labels any failure with its case, for example "student, debug".
        SCOPED_TRACE(std::string(c.teacher ? "teacher" : "student") + (c.debug ? ", debug" : ""));
        MainWindowFixture f;
        f.write_config(config(c.teacher, c.debug));
        Tfrmmain& w = f.make();
        // The work area, which is the screen less its reserved parts; the teacher's window is
        // expected to match its size exactly.
        const QRect work = w.screen()->availableGeometry();
        EXPECT_EQ(w.lblclass->text(), "教室: 三班");
        EXPECT_EQ(w.cmdmyname->text(), "王老师");
        // Shutdown, monitor and the tile area belong to the teacher only, the media button and the
        // debug pieces to the debug view only, while play and encoder stay enabled in all four
        // cases.
        EXPECT_EQ(w.cmdshutdown->isVisibleTo(&w), c.teacher);
        EXPECT_EQ(w.cmdshutdown->isEnabled(), c.teacher);
        EXPECT_EQ(w.cmdmonitor->isVisibleTo(&w), c.teacher);
        EXPECT_EQ(w.ScrollBox1->isVisibleTo(&w), c.teacher);
        EXPECT_EQ(w.cmdmedia->isVisibleTo(&w), c.debug);
        EXPECT_EQ(w.Paneldebug->isVisibleTo(&w), c.debug);
        EXPECT_EQ(w.Memodebug->isVisibleTo(&w), c.debug);
        EXPECT_EQ(w.Splitter1->isVisibleTo(&w), c.debug);
        EXPECT_TRUE(w.cmdplay->isEnabled());
        EXPECT_TRUE(w.cmdencoder->isEnabled());
        EXPECT_EQ(w.encodestr, encodestr_for(c.teacher));
        EXPECT_EQ(w.cmdencoder->text(), encodestr_for(c.teacher));
        // A teacher fills the work area; a student is 580 wide and either 97 high, the top bar
        // alone, or the work area's height when the debug view adds the log below.
        if (c.teacher)
            EXPECT_EQ(w.size(), work.size());
        else
            EXPECT_EQ(w.size(), QSize(580, c.debug ? work.height() : 97));
        // The teacher gets one tile per place in totalnumber, here 8; a student gets none.
        EXPECT_EQ(w.tiles().size(), c.teacher ? 8 : 0);
    }
}

TEST(Roles, StudentLayoutCentresTheWindowAndKeepsItsTop)
{
    MainWindowFixture f;
    Tfrmmain& w = shown_window(f, config(false, false));
    // An off-centre position and an altered caption, so the layout call below must visibly
    // re-centre and reset them.
    w.move(3, 40);
    w.cmdencoder->setText("演示录屏");
    w.updateconfig(nullptr);
    settle();
    // Centring uses the full screen width, not the work area's, with the fixed student width of
    // 580; the top of 40 is kept.
    EXPECT_EQ(w.pos(), QPoint(centred_left(w.screen()->geometry().width(), 580), 40));
    EXPECT_EQ(w.cmdencoder->text(), encodestr_for(false));
    // Debug view on and off again, the window shown and its events handled
    // in between: the work area's height, then the top bar's.
    for (int round = 0; round < 2; ++round) {
        // Two rounds show that switching the view on and off does not drift the size or the top.
        SCOPED_TRACE(round);
        w.iddebug = true;
        w.updateconfig(nullptr);
        settle();
        EXPECT_EQ(w.height(), w.screen()->availableGeometry().height());
        w.iddebug = false;
        w.updateconfig(nullptr);
        settle();
        EXPECT_EQ(w.width(), 580);
        EXPECT_EQ(w.height(), 97);
        EXPECT_EQ(w.y(), 40);
    }
}

TEST(Roles, ATeacherTurnedStudentInTheSettingsGetsTheTopBarsHeight)
{
    // make_all is used because this test runs the settings dialog; the assertion stops early if
    // the teacher layout did not fill the work area, since the later size check would then prove
    // nothing.
    WindowsFixture f;
    f.write_config(config(true, false));
    Tfrmmain& w = f.make_all();
    w.show();
    settle();
    ASSERT_EQ(w.size(), w.screen()->availableGeometry().size());
    // The dialog's teacher box is unchecked while it runs; the window must drop to the student's
    // 580 by 97.
    run_settings(w, true, [](Tfrmclass* d) { d->cbteacher->setChecked(false); });
    settle();
    EXPECT_FALSE(w.idteacher);
    EXPECT_EQ(w.width(), 580);
    EXPECT_EQ(w.height(), 97);
}

TEST(Roles, TheDebugPanelStandsAtTheRightEdge)
{
    for (bool teacher : {true, false}) {
        SCOPED_TRACE(teacher ? "teacher" : "student");
        MainWindowFixture f;
        Tfrmmain& w = shown_window(f, config(teacher, true));
        // The panel's rectangle in window coordinates, found by mapping its origin.
        const QRect panel(w.Paneldebug->mapTo(&w, QPoint(0, 0)), w.Paneldebug->size());
        EXPECT_EQ(panel.width(), 363);
        // Flush with the right edge and starting just below the 97-pixel top bar, in both roles.
        EXPECT_EQ(panel.x() + panel.width(), w.width());
        EXPECT_EQ(panel.y(), 97);
        if (teacher)
            EXPECT_EQ(w.ScrollBox1->width(), w.width() - 363);
    }
}

TEST(Roles, TheLogKeepsItsHeightAtTheBottomAndTheTilesTakeTheRest)
{
    MainWindowFixture f;
    Tfrmmain& w = shown_window(f, config(true, true));
    // At every height the log keeps 435 and ends at the window's bottom; the tile area gets the
    // rest, for example 720 - 97 - 6 - 435 = 182.
    for (int height : {720, 900, 600, 779}) {
        SCOPED_TRACE(height);
        w.resize(1000, height);
        settle();
        EXPECT_EQ(w.Memodebug->height(), 435);
        EXPECT_EQ(w.Memodebug->mapTo(&w, QPoint(0, 0)).y() + 435, height);
        EXPECT_EQ(w.ScrollBox1->height(), height - 97 - 6 - 435);
    }

    // Dragging the splitter down as far as it goes leaves 20 of the log.
    const auto drag = [&](QEvent::Type type, QPoint to, Qt::MouseButtons held) {
        const QPointF local = w.Splitter1->mapFromGlobal(to);
        QMouseEvent e(type, local, QPointF(to), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(w.Splitter1, &e);
    };
    const QPoint handle = w.Splitter1->mapToGlobal(w.Splitter1->rect().center());
    // A point 200 pixels below the window's bottom, further than the splitter can move, so the
    // drag reaches its limit.
    const QPoint below = w.mapToGlobal(QPoint(500, w.height() + 200));
    drag(QEvent::MouseButtonPress, handle, Qt::LeftButton);
    drag(QEvent::MouseMove, below, Qt::LeftButton);
    drag(QEvent::MouseButtonRelease, below, Qt::NoButton);
    settle();
    // The log is left with 20 pixels when the splitter is dragged to its limit.
    EXPECT_EQ(w.Memodebug->height(), 20);
}

TEST(Roles, ATeachersLayoutWithoutSenderKeepsSizeAndTiles)
{
    MainWindowFixture f;
    f.write_config(config(true, false));
    Tfrmmain& w = f.make();
    // Copied so that the list of tile pointers can be compared after the layout calls.
    const QList<ImageBox*> tiles = w.tiles();
    w.resize(700, 500);
    w.move(10, 20);
    w.cmdencoder->setText("演示中..");
    // Without a sender the teacher's layout leaves size, position, tiles and a running caption
    // alone.
    w.updateconfig(nullptr);
    EXPECT_EQ(w.size(), QSize(700, 500));
    EXPECT_EQ(w.pos(), QPoint(10, 20));
    EXPECT_EQ(w.tiles(), tiles);
    EXPECT_EQ(w.cmdencoder->text(), "演示中..");   // a running demonstration keeps its caption
    // With a sender the tiles are built anew and the window fills the work area.
    w.updateconfig(&w);
    // With a sender the window is placed at the origin at the work area's size, and the tile list
    // no longer matches the copy.
    EXPECT_EQ(w.size(), w.screen()->availableGeometry().size());
    EXPECT_EQ(w.pos(), QPoint(0, 0));
    EXPECT_NE(w.tiles(), tiles);
}

TEST(Roles, CommandButtonsAsAGroupAndTheLayoutEnablesOnlyTheStreamButtonsAgain)
{
    for (bool teacher : {true, false}) {
        MainWindowFixture f;
        f.write_config(config(teacher, false));
        Tfrmmain& w = f.make();
        // Disables the group of seven; the four buttons checked next sit outside it and stay
        // enabled.
        w.set_cmd_enabled(false);
        const QList<QWidget*> group = {w.cmdplay, w.cmdencoder, w.cmdshutdown, w.lblclass,
                                       w.cmdmyname, w.cmdhelp, w.cmdmonitor};
        for (QWidget* b : group)
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        for (QWidget* b : {w.cmdrecord, w.cmdexit, w.cmdonline, w.cmdmedia})
            EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
        // The layout re-enables only play, encoder and, for a teacher, shutdown; the rest of the
        // group stays off until set_cmd_enabled(true).
        w.updateconfig(nullptr);
        for (QWidget* b : group) {
            const bool again = b == w.cmdplay || b == w.cmdencoder || (teacher && b == w.cmdshutdown);
            EXPECT_EQ(b->isEnabled(), again) << b->objectName().toStdString();
        }
        w.set_cmd_enabled(true);
        for (QWidget* b : group)
            EXPECT_TRUE(b->isEnabled());
    }
}

TEST(Roles, ThreeLogoClicksArmTheDebugToggleWhichWritesTheConfiguration)
{
    MainWindowFixture f;
    // No teacher flag here; iddebug comes before myname, and the written file below puts it last
    // in compact form, so the comparison checks exact bytes.
    f.write_config(R"({"classname":"c","iddebug":false,"myname":"m"})");
    Tfrmmain& w = f.make();
    const auto file = [&] {
        QFile c(f.folder() + "config.json");
        return c.open(QIODevice::ReadOnly) ? c.readAll() : QByteArray();
    };
    // Two logo clicks are not enough: the next toggle click changes neither the flag nor the
    // panel.
    w.Image1Click(w.Image1);
    w.Image1Click(w.Image1);
    w.cmdonlineClick(w.cmdonline);
    EXPECT_FALSE(w.iddebug);
    EXPECT_FALSE(w.Paneldebug->isVisibleTo(&w));
    w.Image1Click(w.Image1);
    // After the third logo click the toggle switches the debug view on and rewrites the file.
    w.cmdonlineClick(w.cmdonline);
    EXPECT_TRUE(w.iddebug);
    EXPECT_TRUE(w.Paneldebug->isVisibleTo(&w));
    EXPECT_EQ(file(), R"({"classname":"c","myname":"m","iddebug":true})");
    // Once armed, each further toggle click switches without more logo clicks and rewrites the
    // file again.
    w.cmdonlineClick(w.cmdonline);
    EXPECT_FALSE(w.iddebug);
    EXPECT_FALSE(w.Paneldebug->isVisibleTo(&w));
    EXPECT_EQ(file(), R"({"classname":"c","myname":"m","iddebug":false})");
    // The logo's tag holds the click count, three.
    EXPECT_EQ(tag(w.Image1), 3);
}

TEST(Roles, LogoClicksCountWithoutArmingTheWindowDrag)
{
    MainWindowFixture f;
    Tfrmmain& w = f.make();
    w.show();
    const QPointF at(10, 10);
    // Three press-and-release pairs through the logo's own events; each counts as a click, and
    // none may start a window drag.
    for (int i = 0; i < 3; ++i) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // A press reports the left button held and a release reports none, matching real mouse
            // events.
            const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
            QMouseEvent e(type, at, w.Image1->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
            QApplication::sendEvent(w.Image1, &e);
        }
    }
    EXPECT_EQ(tag(w.Image1), 3);
    EXPECT_FALSE(w.IsDrag);
    // Clicks counted through events arm the toggle just as direct calls do.
    w.cmdonlineClick(w.cmdonline);
    EXPECT_TRUE(w.iddebug);
}

TEST(Roles, DebugToggleWithoutADocumentWritesNothing)
{
    MainWindowFixture f;
    // An unparsable file leaves no document; the toggle still works in memory, but the file is
    // left byte for byte as written.
    f.write_config("not json");
    Tfrmmain& w = f.make();
    ASSERT_FALSE(w.jcfg);
    for (int i = 0; i < 3; ++i)
        w.Image1Click(w.Image1);
    w.cmdonlineClick(w.cmdonline);
    EXPECT_TRUE(w.iddebug);
    EXPECT_TRUE(w.Memodebug->isVisibleTo(&w));
    QFile c(f.folder() + "config.json");
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    EXPECT_EQ(c.readAll(), "not json");
}

TEST(Roles, DragIsArmedByTheLeftButtonAndClearedByAnyRelease)
{
    MainWindowFixture f;
    Tfrmmain& w = f.make();
    // Only a press that includes the left button arms the drag; a move keeps it armed, and a
    // release of any button, here the middle, clears it.
    w.FormMouseDown(&w, Qt::RightButton, 5, 5);
    EXPECT_FALSE(w.IsDrag);
    w.FormMouseDown(&w, Qt::LeftButton | Qt::RightButton, 5, 5);
    EXPECT_TRUE(w.IsDrag);
    w.FormMouseMove(&w, 9, 9);   // hands the move to the window system
    EXPECT_TRUE(w.IsDrag);
    w.FormMouseUp(&w, Qt::MiddleButton, 9, 9);
    EXPECT_FALSE(w.IsDrag);

    // Through the window's own events: a press on an empty part of the top bar.
    w.show();
    const QPointF at(420, 30);
    QMouseEvent press(QEvent::MouseButtonPress, at, w.Layouttop->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w.Layouttop, &press);
    EXPECT_TRUE(w.IsDrag);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w.Layouttop->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w.Layouttop, &release);
    EXPECT_FALSE(w.IsDrag);
}

TEST(Roles, PressesOnThePanelsDoNotArmTheDrag)
{
    // The tool bar, the main panel and the debug panel take the mouse
    // themselves; only the empty parts of the top bar let a press through.
    MainWindowFixture f;
    f.write_config(config(false, true));   // a student in the debug view: no tile area
    Tfrmmain& w = f.make();
    w.show();
    w.resize(837, 400);   // as designed: room between the left buttons and the help button
    int gap_left = 0;
    // The first free pixel right of the rightmost visible left-hand button.
    for (QWidget* b : {w.cmdencoder, w.cmdplay, w.cmdshutdown, w.cmdrecord, w.cmdmedia, w.cmdmonitor})
        if (b->isVisibleTo(&w))
            gap_left = std::max(gap_left, b->geometry().right() + 1);
    // A gap wider than 2 pixels is required so the press between the buttons lands on bare tool
    // bar.
    ASSERT_GT(w.cmdhelp->x() - gap_left, 2);
    struct Case {
        QWidget* panel;
        QPointF at;
    };
    const Case cases[] = {
        {w.Paneltools, QPointF((gap_left + w.cmdhelp->x()) / 2.0, 20)},
        {w.Panelmain, QPointF(10, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel->objectName().toStdString());
        // No child at the point, so the press reaches the panel itself rather than a button.
        ASSERT_EQ(c.panel->childAt(c.at.toPoint()), nullptr);
        // Reset so each case starts unarmed and a failure cannot carry over.
        w.IsDrag = false;
        QMouseEvent press(QEvent::MouseButtonPress, c.at, c.panel->mapToGlobal(c.at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(c.panel, &press);
        EXPECT_FALSE(w.IsDrag);
    }
}

TEST(Roles, ResizeLaysTheTilesOutAgain)
{
    MainWindowFixture f;
    f.write_config(config(true, false));
    Tfrmmain& w = f.make();
    // Resizing the tile area and calling FormResize directly; a larger area must give the first
    // tile a larger scale.
    w.ScrollBox1->resize(400, 300);
    w.FormResize(&w);
    const float small = w.tiles()[0]->scale();
    w.ScrollBox1->resize(1600, 1200);
    w.FormResize(&w);
    EXPECT_GT(w.tiles()[0]->scale(), small);
    // A window lower than the tool bar's threshold (133) keeps its height in
    // the Linux build; the Windows build's rule is checked with its arithmetic.
    MainWindowFixture g;
    g.write_config(config(false, false));
    Tfrmmain& student = g.make();
    // 110 is below the tool bar's threshold of 133; the Linux build keeps it, and the other
    // build's result of 135 is checked as is.
    student.resize(580, 110);
    student.FormResize(&student);
    EXPECT_EQ(student.height(), this_build == Build::Linux ? 110 : 135);
}
