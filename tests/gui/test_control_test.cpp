// The test-only control channel, driven over a real local socket against a
// small window built from the same kinds of controls as the main window.
#include "app/test_control.h"
#include "main_window_fixture.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A tile that opens its menu the way the seat tiles do.
class MenuTile : public QWidget {
public:
    // The menu is not owned by the tile. In the fixture it is a child of the window, and both
    // tiles share it.
    MenuTile(QMenu* menu, QWidget* parent) : QWidget(parent), menu_(menu) {}

protected:
    // QMenu::exec blocks in the menu's own event loop until an action is chosen or the menu
    // closes. Commands aimed at the open menu therefore have to be handled from inside that loop.
    void contextMenuEvent(QContextMenuEvent* e) override { menu_->exec(e->globalPos()); }

private:
    QMenu* menu_;
};

// Builds a window whose controls carry the object names the channel resolves, starts the channel
// on a socket file in a temporary directory, and connects two clients to it before each test.
class ControlChannel : public ::testing::Test {
protected:
    // Declared first so it is destroyed last, after both sockets and the window.
    QTemporaryDir dir;
    // Parent of every control created in SetUp, so destroying the fixture destroys them all.
    QWidget window;
    QToolButton* play = nullptr;
    QToolButton* stop = nullptr;
    QToolButton* ask = nullptr;
    QToolButton* monitor = nullptr;
    QMenu* menu = nullptr;
    QAction* shut = nullptr;
    QWidget* tile0 = nullptr;
    QWidget* tile1 = nullptr;
    // Incremented by the play button's click and by the menu action's trigger. Tests wait on these
    // counts to see queued work happen.
    int plays = 0;
    int shutdowns = 0;
    // Stays empty until the question box returns, then holds "yes" or "no". Tests use its becoming
    // non-empty as their stop condition.
    QString answered;
    // Default connection used by send and value when no other socket is passed.
    QLocalSocket socket;
    QLocalSocket helper;    // a second connection, for answering from inside a dialog's loop

    void SetUp() override
    {
        // These object names match the names the channel looks up, so commands such as "get
        // cmdplay text" reach these widgets.
        window.setObjectName("frmmain");
        auto* layout = new QVBoxLayout(&window);
        play = add_button("cmdplay", "收看");
        stop = add_button("cmdencoder", "演示");
        // Left disabled so a click on it gets the "disabled" error, and so "get cmdencoder
        // enabled" reads false.
        stop->setEnabled(false);
        ask = add_button("cmdshutdown", "关机");
        monitor = add_button("cmdmonitor", "监看");
        // Checkable, so a click toggles a checked state that tests can read back.
        monitor->setCheckable(true);
        QObject::connect(play, &QToolButton::clicked, [this] { ++plays; });
        QObject::connect(ask, &QToolButton::clicked, [this] {
            // QMessageBox::question runs a modal loop and blocks this slot until the box is
            // answered. The answer comes from a when() timer firing inside that loop.
            const auto r = QMessageBox::question(&window, "orvanta", "要给所有学生机关机操作吗？");
            answered = r == QMessageBox::Yes ? "yes" : "no";
        });
        // The four names the "lists" command reports. lbstname and lbteacher are left empty, so
        // the reply must still carry them as empty arrays.
        for (const char* name : {"lbip", "lbstname", "lbonline", "lbteacher"}) {
            auto* list = new QListWidget(&window);
            list->setObjectName(name);
            layout->addWidget(list);
        }
        window.findChild<QListWidget*>("lbip")->addItems({"10.77.0.11", "10.77.0.12"});
        window.findChild<QListWidget*>("lbonline")->addItems({"10", "6", "0"});
        auto* memo = new QPlainTextEdit(&window);
        memo->setObjectName("Memodebug");
        // The leading blank lines check that "log" returns the memo's text unaltered.
        memo->setPlainText("\n\n\nmy guid: {X}");
        layout->addWidget(memo);

        menu = new QMenu(&window);
        menu->setObjectName("PopupMenu1");
        shut = menu->addAction("远程关机");
        shut->setObjectName("Menushutdown");
        // Counting triggers lets the menu test wait for exactly one.
        QObject::connect(shut, &QAction::triggered, [this] { ++shutdowns; });
        tile0 = new MenuTile(menu, &window);
        tile0->setObjectName("stu0");
        tile1 = new MenuTile(menu, &window);
        tile1->setObjectName("stu1");
        // Disabled, so "popup 1" reports enabled false. A disabled widget receives no context-menu
        // event, so no menu opens.
        tile1->setEnabled(false);
        for (QWidget* t : {tile0, tile1}) {
            // The minimum size keeps each tile a non-empty area in the vertical layout.
            t->setMinimumSize(40, 40);
            layout->addWidget(t);
        }
        // Shown so that popups and modal dialogs open over a visible window, and so the quit test
        // can watch isVisible turn false.
        window.show();

        const QString path = dir.filePath("control.sock");
        // A fatal failure here makes gtest skip the test body.
        ASSERT_TRUE(start_test_control_on(&window, path));
        socket.connectToServer(path);
        ASSERT_TRUE(socket.waitForConnected(2000));
        helper.connectToServer(path);
        ASSERT_TRUE(helper.waitForConnected(2000));
    }

    // Must be called after the window has its layout, because window.layout() is used without a
    // null check.
    QToolButton* add_button(const char* name, const QString& text)
    {
        auto* b = new QToolButton(&window);
        b->setObjectName(name);
        b->setText(text);
        window.layout()->addWidget(b);
        return b;
    }

    // Sends one command and keeps the event loop running until its reply.
    QJsonObject send(const QString& command, QLocalSocket* on = nullptr)
    {
        // A null argument means the fixture's main connection.
        QLocalSocket& s = on ? *on : socket;
        // Commands are newline-terminated lines, and each reply is read back as one line of JSON.
        s.write(command.toUtf8() + '\n');
        s.flush();
        QDeadlineTimer deadline(5000);
        // The server lives in this same process, so blocking on the socket would stall it. Pumping
        // events lets it read and reply, and the 5-second deadline bounds a missing reply.
        while (!s.canReadLine() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        // On timeout readLine yields nothing and fromJson gives a null document whose object() is
        // empty. "ok" then reads false, and the caller's expectations fail instead of the test
        // hanging.
        return QJsonDocument::fromJson(s.readLine()).object();
    }

    // Records a non-fatal failure carrying the command and the server's error text when ok is
    // false. It still returns "value", which is undefined when the key is absent.
    QJsonValue value(const QString& command, QLocalSocket* on = nullptr)
    {
        const QJsonObject reply = send(command, on);
        EXPECT_TRUE(reply["ok"].toBool()) << command.toStdString() << ": " << reply["error"].toString().toStdString();
        return reply["value"];
    }

    // Runs `answer` once, from whatever event loop runs when `ready` first
    // holds: inside a modal dialog's own loop, as a separate test process
    // would answer while the dialog waits.
    void when(std::function<bool()> ready, std::function<void()> answer)
    {
        // Parented to the window, so it is deleted with the fixture even though this code only
        // stops it.
        auto* timer = new QTimer(&window);
        // The shared flag plus the stop keep answer from running more than once, even though
        // answer pumps events itself through send.
        auto started = std::make_shared<bool>(false);
        QObject::connect(timer, &QTimer::timeout, [=] {
            // Timers keep firing inside a modal dialog's or popup's own event loop, so polling
            // every 10 ms lets answer run from within that loop. A separate client process would
            // act at the same point.
            if (*started || !ready())
                return;
            *started = true;
            timer->stop();
            answer();
        });
        timer->start(10);
    }

    // Lets queued work run: clicks and answers happen after their replies.
    template <typename Done>
    void run_until(Done done)
    {
        // Returns silently on timeout. Each caller checks the outcome afterwards with its own
        // expectation.
        QDeadlineTimer deadline(5000);
        while (!done() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

TEST_F(ControlChannel, AnswersPing) { EXPECT_EQ(value("ping").toString(), "pong"); }

TEST_F(ControlChannel, ReadsTextsAndStates)
{
    struct Case {
        QString command;
        QJsonValue expected;
    };
    // A tile's enabled state and an action's text are read through the same "get" command as a
    // button's. "log" returns the memo's full text.
    const Case cases[] = {
        {"get cmdplay text", "收看"},
        {"get cmdencoder enabled", false},
        {"get cmdplay enabled", true},
        {"get cmdmonitor checked", false},
        {"get Menushutdown text", "远程关机"},
        {"get stu1 enabled", false},
        {"log", "\n\n\nmy guid: {X}"},
    };
    // The command is attached to the failure message to identify the failing case.
    for (const Case& c : cases)
        EXPECT_EQ(value(c.command), c.expected) << c.command.toStdString();
}

TEST_F(ControlChannel, ListsTheFourSeatLists)
{
    // The reply's value is an object keyed by list name, each entry an array of item texts.
    const QJsonObject lists = value("lists").toObject();
    EXPECT_EQ(lists["lbip"].toArray(), QJsonArray({"10.77.0.11", "10.77.0.12"}));
    EXPECT_EQ(lists["lbonline"].toArray(), QJsonArray({"10", "6", "0"}));
    EXPECT_EQ(lists["lbstname"].toArray(), QJsonArray());
    EXPECT_EQ(lists["lbteacher"].toArray(), QJsonArray());
}

TEST_F(ControlChannel, ClicksAfterReplying)
{
    // The reply arrives before the click is performed. The count is therefore checked only after
    // run_until lets the queued click run.
    value("click cmdplay");
    run_until([&] { return plays == 1; });
    EXPECT_EQ(plays, 1);
    // Clicking a checkable button toggles it, so the checked state flips from false to true.
    value("click cmdmonitor");
    run_until([&] { return monitor->isChecked(); });
    EXPECT_TRUE(monitor->isChecked());
}

TEST_F(ControlChannel, RefusesDisabledAndUnknownControls)
{
    // A disabled control gets the error "disabled" and no click. An unknown name and an unknown
    // verb both get ok false.
    EXPECT_EQ(send("click cmdencoder")["error"].toString(), "disabled");
    EXPECT_FALSE(send("click nothere")["ok"].toBool());
    EXPECT_FALSE(send("fly away")["ok"].toBool());
}

TEST_F(ControlChannel, AnswersAModalMessageBoxWhileItWaits)
{
    QJsonObject modal;
    // The question box opens inside the queued click, after the click's reply. The timer then
    // reads the box's text over helper and accepts it from within the box's loop, and accept maps
    // to Yes here.
    when([] { return QApplication::activeModalWidget() != nullptr; }, [&] {
        modal = value("modal", &helper).toObject();
        value("accept", &helper);
    });
    value("click cmdshutdown");
    run_until([&] { return !answered.isEmpty(); });
    EXPECT_EQ(modal["text"].toString(), "要给所有学生机关机操作吗？");
    EXPECT_EQ(answered, "yes");
    // Once the box has closed, "modal" reports null.
    EXPECT_TRUE(value("modal").isNull());
}

TEST_F(ControlChannel, RejectsAModalMessageBox)
{
    when([] { return QApplication::activeModalWidget() != nullptr; }, [&] {
        // Rejecting the box maps to No.
        value("reject", &helper);
    });
    value("click cmdshutdown");
    run_until([&] { return !answered.isEmpty(); });
    EXPECT_EQ(answered, "no");
}

TEST_F(ControlChannel, ChoosesAnItemOfATilesMenu)
{
    QJsonObject state;
    // "popup" replies before opening the tile's menu, which then blocks in exec. From inside the
    // menu loop, helper reads the menu state and triggers the action by its object name.
    when([] { return QApplication::activePopupWidget() != nullptr; }, [&] {
        state = value("menustate", &helper).toObject();
        value("menu Menushutdown", &helper);
    });
    // The reply reports whether the tile was enabled. The menu opens only afterwards, during
    // run_until.
    EXPECT_TRUE(value("popup 0").toObject()["enabled"].toBool());
    run_until([&] { return shutdowns == 1; });
    // "menustate" lists the open menu's actions by object name. The fixture's menu has exactly
    // one.
    ASSERT_EQ(state["actions"].toArray().size(), 1);
    EXPECT_EQ(state["actions"].toArray()[0].toObject()["name"].toString(), "Menushutdown");
    EXPECT_EQ(shutdowns, 1);
    // With the menu closed, "menustate" reports null.
    EXPECT_TRUE(value("menustate").isNull());
}

TEST_F(ControlChannel, ADimmedTileOpensNoMenu)
{
    // Twenty rounds of pumping give any queued popup a chance to appear before the test checks
    // that none did. With no open menu, the "menu" command fails.
    EXPECT_FALSE(value("popup 1").toObject()["enabled"].toBool());
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(value("menustate").isNull());
    EXPECT_FALSE(send("menu Menushutdown")["ok"].toBool());
}

TEST_F(ControlChannel, ReportsTheColoursOfAPicture)
{
    // A third tile-named child. Filling it with one uniform colour makes the first entry
    // (250,10,10), written #fa0a0a, with a share of 1.0.
    auto* box = new ImageBox(&window);
    box->setObjectName("stu2");
    QImage red(20, 10, QImage::Format_ARGB32);
    red.fill(QColor(250, 10, 10));
    box->set_bitmap(red);
    const QJsonArray colours = value("colours stu2").toArray();
    ASSERT_FALSE(colours.isEmpty());
    EXPECT_EQ(colours[0].toObject()["colour"].toString(), "#fa0a0a");
    EXPECT_DOUBLE_EQ(colours[0].toObject()["share"].toDouble(), 1.0);
    // The count of three includes both MenuTile widgets as well as this ImageBox.
    EXPECT_EQ(value("tiles").toArray().size(), 3);
}

TEST_F(ControlChannel, QuitClosesTheWindow)
{
    // The window is checked only after run_until, so "quit" acts after its reply too.
    value("quit");
    run_until([&] { return !window.isVisible(); });
    EXPECT_FALSE(window.isVisible());
}

}  // namespace

// ---- on the real main window -------------------------------------------------------

namespace {

// Sets or unsets a variable for one scope and restores it afterwards. had tells "set to empty"
// apart from "unset", since qgetenv returns an empty array for both.
struct EnvironmentVariable {
    QByteArray name, old;
    bool had;
    // Members initialise in declaration order, so old and had are read before the variable is
    // changed.
    EnvironmentVariable(const char* n, const QByteArray& value) : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n))
    {
        // A null QByteArray means the variable should be unset for the scope.
        if (value.isNull())
            qunsetenv(n);
        else
            qputenv(n, value);
    }
    ~EnvironmentVariable()
    {
        if (had)
            qputenv(name.constData(), old);
        else
            qunsetenv(name.constData());
    }
};

// With the variable unset, start_test_control creates no server on the window.
TEST(ControlChannelOnTheMainWindow, IsOffWithoutTheVariable)
{
    EnvironmentVariable unset("ORVANTA_TEST_CONTROL", QByteArray());
    MainWindowFixture fixture;
    Tfrmmain& window = fixture.make();
    start_test_control(&window);
    EXPECT_TRUE(window.findChildren<QLocalServer*>().isEmpty());
}

TEST(ControlChannelOnTheMainWindow, FindsTheWindowsControlsByTheirNames)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("control.sock");
    // The variable carries the socket path, and start_test_control listens there.
    EnvironmentVariable set("ORVANTA_TEST_CONTROL", path.toUtf8());
    MainWindowFixture fixture;
    Tfrmmain& window = fixture.make();
    start_test_control(&window);
    // Exactly one server child shows the channel started once on the real window.
    ASSERT_EQ(window.findChildren<QLocalServer*>().size(), 1);

    QLocalSocket socket;
    socket.connectToServer(path);
    ASSERT_TRUE(socket.waitForConnected(2000));
    // Same request-and-pump loop as the fixture's send, but on a local socket.
    const auto ask = [&](const QByteArray& command) {
        socket.write(command + '\n');
        socket.flush();
        QDeadlineTimer deadline(5000);
        while (!socket.canReadLine() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        return QJsonDocument::fromJson(socket.readLine()).object();
    };
    // What the window's own controls hold, found by their design names.
    EXPECT_EQ(ask("get cmdencoder text")["value"].toString(), window.cmdencoder->text());
    EXPECT_EQ(ask("get cmdexit text")["value"].toString(), window.cmdexit->text());
    // The real window's lbonline starts with three "0" items.
    EXPECT_EQ(ask("lists")["value"].toObject()["lbonline"].toArray(), QJsonArray({"0", "0", "0"}));
    EXPECT_EQ(ask("log")["value"].toString(), window.Memodebug->toPlainText());
}

}  // namespace
