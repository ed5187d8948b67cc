// Creating, showing and closing the main window, and the diagnostic log.
#include "app/tfrmmain.h"
#include "core/captions.h"
#include "core/config.h"
#include "core/error_line.h"
#include "core/messages.h"
#include "core/time_stamp.h"
#include "media/recording.h"
#include "platform/guid.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <ctime>

namespace {
// How often a stop under way looks at its programs, and how long closing
// waits for them at most (the stops themselves kill within two seconds).
constexpr int stop_watch_interval_ms = 20;
constexpr int closing_wait_ms = 5000;
}  // namespace

Tfrmmain* frmmain = nullptr;
Tfrmclass* frmclass = nullptr;
Tfrmconfirm* frmconfirm = nullptr;

Tfrmmain::Tfrmmain(MainContext ctx, QWidget* parent) : QWidget(parent), context(std::move(ctx))
{
    if (!context.processes)
        context.processes = make_system_process_control();
    context.processes->set_log([this](const std::string& line) { log(QString::fromStdString(line)); });
    stop_watch_ = new QTimer(this);
    stop_watch_->setInterval(stop_watch_interval_ms);
    connect(stop_watch_, &QTimer::timeout, this, [this] { settle_stops(); });
    // A run that was killed or crashed could not end what it started: its
    // encoder would stream on beside this run's, its player stay on screen.
    try {
        context.processes->end_leftovers();
        if (context.processes->settle_stops())
            stop_watch_->start();
    } catch (const std::exception& e) {
        print_error_line(e);
    }
    build_design();
    bind_events();
    FormCreate(this);
}

Tfrmmain::~Tfrmmain()
{
    // The process control may outlive the window (the program finishes its
    // stops after the window has gone): its log lines no longer come here.
    if (context.processes)
        context.processes->set_log({});
}

void Tfrmmain::FormCreate(QObject* Sender)
{
    cmdmedia->setText("我的\r\n媒体..");
    Line1->setStyleSheet("background: #FFFFFFFF;");
    isplaying = false;
    IsDrag = false;
    sound = SoundRecording{};   // isRecording() false
    isMp4Recording = false;
    onlinemini = 6;
    iddebug = false;
    Imagebase->setVisible(false);
    tempwavfile = "recordfile.wav";
    idteacher = false;
    idrecordmp4 = false;
    QCoreApplication::setApplicationName("《Tamsel》ArdenvaQorin版");
    classname.clear();
    jcfg = JsonValue::object();
    jsonfile = program_folder() + "config.json";
    if (this_build == Build::Linux)
        RunProg("xrandr > screensize.txt");
    setStyleSheet(StyleBook1);
    read_configuration();
    load_seat_files();
    myguid = new_guid_text();
    control_port = 9022;
    log("my guid: " + myguid);
    online(Sender);

    const Captions c = captions_for(this_build);
    recording = QString::fromStdString(c.recording);
    recordstr = QString::fromStdString(c.recordstr);
    playstr = QString::fromStdString(c.playstr);
    playing = QString::fromStdString(c.playing);
    encodestr = QString::fromStdString(c.encodestr);
    encoding = QString::fromStdString(c.encoding);
    cmdexit->setText(cmdexit->text() + QString::fromStdString(c.exit_suffix));
    encode_mp4_str = QString::fromStdString(c.encode_mp4_str);
    cmdplay->setText(playstr);
    cmdencoder->setText(encodestr);
    if (idrecordmp4)
        cmdencoder->setText(encode_mp4_str);
    cmdrecord->setText(recordstr);

    if (!activate_udp_server()) {
        set_cmd_enabled(false);
        QMessageBox::information(this, windowTitle(), "端口已经被占用，可能程序已经启动j");
    }

    updateconfig(Sender);

    const QScreen* screen = this->screen();
    const int screen_width = screen ? int(std::trunc(screen->geometry().width())) : width();
    move((screen_width - frameGeometry().width()) / 2, 0);
}

void Tfrmmain::FormShow(QObject* Sender)
{
    if (!classname.isEmpty())
        return;
    // The settings dialog opens once the window is on the screen.
    QTimer::singleShot(0, this, [this, Sender] { lblclassClick(Sender); });
}

void Tfrmmain::FormClose(QObject*)
{
    save_seat_files();
    tell_class_it_ends();
    offline(this);
    // A recording still running is not lost: it ends as its stop ends it,
    // and its conversion goes on after the program has ended.
    record_end_now(*this, this_build);
    StopProg("ffplay");
    StopProg("ffmpeg");
    // The program does not end while a player, encoder or recorder it started
    // still runs: one that ignored its interrupt is killed within the grace.
    finish_stops(closing_wait_ms);
}

namespace {

// A message to the class under the name it knows this machine by.
void tell_class(Tfrmmain& w, MessageKind kind)
{
    const Sender me{w.myguid.toStdString(), w.classname.toStdString(), w.myname.toStdString()};
    w.sendcmdudp(QString(), QString::fromStdString(build_message(kind, me)));
}

}  // namespace

void Tfrmmain::tell_class_it_ends()
{
    // Closing stops the encoder and every recording itself: the class is
    // only told, so its players and recordings end with this machine's.
    if (isMp4Recording)
        tell_class(*this, MessageKind::Off);
    if (sound.class_records)
        tell_class(*this, MessageKind::RecorderEnd);
}

void Tfrmmain::leave_class()
{
    // The stops below pause, and the class's messages are handled meanwhile.
    leaving_class = true;
    struct Leaving {
        bool& flag;
        ~Leaving() { flag = false; }
    } leaving{leaving_class};
    // What this machine started for its class ends as its own stop ends it:
    // the demonstration (its stop sends "off") and the class recording its
    // teacher's click began.
    if (isMp4Recording && cmdencoder)
        cmdplayClick(cmdencoder);
    end_class_recording(*this);
    // What the class asked of this machine: its "recorderend" and "off"
    // would no longer reach it.
    if (isRecording() && sound.for_class)
        mp3recordend();
    if (cmdplay && (isplaying || cmdplay->text() == playing)) {
        cmdplay->setText(playing);   // the button's stop, whatever its caption says
        cmdplayClick(cmdplay);
    }
}

void Tfrmmain::close_for_good()
{
    if (closed_)
        return;
    closed_ = true;
    exiting_ = true;
    FormClose(this);
}

void Tfrmmain::cmdexitClick(QObject*)
{
    close();
    QApplication::quit();
}

QString Tfrmmain::new_guid_text() { return QString::fromStdString(new_system_guid_text()); }

QString Tfrmmain::program_folder() const
{
    if (this_build == Build::Windows) {
        // The full path of the running program file, as the system reports it.
        QString dir = QCoreApplication::applicationDirPath();
        return QDir::toNativeSeparators(dir.endsWith('/') ? dir : dir + '/');
    }
    // Argument zero as given: a bare program name means the current directory.
    return QString::fromStdString(folder_of_program_path(context.argv0.toStdString()));
}

void Tfrmmain::log(const QString& line)
{
    // An empty document has one empty block but holds no line yet.
    if (Memodebug->document()->isEmpty())
        Memodebug->setPlainText(line);
    else
        Memodebug->appendPlainText(line);
}

void Tfrmmain::log_stamped(const QString& line) { log(date_time_text() + line); }

QString Tfrmmain::date_time_text() const
{
    const QDateTime now = context.now();
    const QLocale locale = QLocale::system();
    QString time_format = locale.timeFormat(QLocale::LongFormat);
    time_format.remove(QLatin1String(" t")).remove(QLatin1Char('t'));
    return locale.toString(now.date(), QLocale::ShortFormat) + " " + locale.toString(now.time(), time_format.trimmed());
}

QString Tfrmmain::file_time_stamp() const
{
    // Built from the fields, not by the locale's formatting: a recording
    // ended as the program ends without its event loop (a lost display) is
    // named after the GUI framework's own state is gone.
    DateFields when;
    const QDateTime now = context.now();
    if (now.isValid()) {
        when = {now.date().year(), now.date().month(), now.date().day(),
                now.time().hour(), now.time().minute(), now.time().second()};
    } else {
        const std::time_t t = std::time(nullptr);
        const std::tm* local = std::localtime(&t);
        if (local)
            when = {local->tm_year + 1900, local->tm_mon + 1, local->tm_mday,
                    local->tm_hour, local->tm_min, local->tm_sec};
    }
    return QString::fromStdString(recording_time_stamp(when));
}

void Tfrmmain::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (shown_once_ || e->spontaneous())
        return;
    shown_once_ = true;
    FormShow(this);
}

void Tfrmmain::closeEvent(QCloseEvent* e)
{
    // Every way of closing (close box, window manager, exit button) runs this once.
    if (!closed_) {
        closed_ = true;
        FormClose(this);
    }
    e->accept();
}

void Tfrmmain::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    FormResize(this);
}

void Tfrmmain::mousePressEvent(QMouseEvent* e)
{
    FormMouseDown(this, e->buttons(), int(e->position().x()), int(e->position().y()));
    QWidget::mousePressEvent(e);
}

void Tfrmmain::mouseMoveEvent(QMouseEvent* e)
{
    FormMouseMove(this, int(e->position().x()), int(e->position().y()));
    QWidget::mouseMoveEvent(e);
}

void Tfrmmain::mouseReleaseEvent(QMouseEvent* e)
{
    FormMouseUp(this, e->button(), int(e->position().x()), int(e->position().y()));
    QWidget::mouseReleaseEvent(e);
}
