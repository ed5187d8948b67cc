#pragma once
// The main window. It owns all run-time state of the program: the
// configuration, the seat table, the network components, the timers, the
// caption strings that double as button states and this run's identity.
// Its methods are defined in the module files they belong to:
//   app/startup.cpp      creation, showing, closing, the log
//   app/config_io.cpp    reading and writing "config.json"
//   app/processes.cpp    RunProg, StopProg, KillProg, PDelay, OpenHelpFile
//   app/presence.cpp     seat table, announcements, online count, seat files
//   app/roles.cpp        role layout, debug view, resizing, dragging
//   app/settings.cpp     the settings dialog's opening and confirmation
//   app/shutdown.cpp     remote shut-down
//   net/messages.cpp     sending control messages
//   net/receiver.cpp     the datagram handler and its dispatch
//   net/pictures.cpp     monitoring pictures
//   media/demonstration.cpp  demonstrating and watching
//   media/recording.cpp  sound recording and the elapsed-time clock
//   media/help.cpp       help document and recordings folder
//   ui/mainwindow_ui.cpp the window's controls as designed
//   ui/tiles.cpp         the seat tiles
#include "app/context.h"
#include "core/json_document.h"
#include "core/seat_table.h"
#include "media/recording.h"
#include "media/sound_recording.h"
#include "platform/process.h"
#include "ui/widgets.h"

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QAction;
class QAudioSource;
class QFrame;
class QHBoxLayout;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QScrollArea;
class QSplitter;
class QTimer;
class QToolButton;
class UdpServer;
class UdpClient;
struct RecordingState;

class Tfrmmain : public QWidget {
    Q_OBJECT
public:
    explicit Tfrmmain(MainContext context, QWidget* parent = nullptr);
    ~Tfrmmain() override;

    MainContext context;

    // ---- controls (as designed) --------------------------------------------
    QWidget* Layouttop = nullptr;
    ImageBox* Image1 = nullptr;
    QToolButton* lblclass = nullptr;
    QToolButton* cmdmyname = nullptr;
    ImageBox* Imagebase = nullptr;
    QToolButton* cmdonline = nullptr;
    QWidget* Paneltools = nullptr;
    QFrame* Line1 = nullptr;
    QToolButton* cmdencoder = nullptr;
    QToolButton* cmdplay = nullptr;
    QToolButton* cmdshutdown = nullptr;
    QToolButton* cmdrecord = nullptr;
    QToolButton* cmdmedia = nullptr;
    QToolButton* cmdmonitor = nullptr;
    QToolButton* cmdhelp = nullptr;
    QToolButton* cmdexit = nullptr;
    QToolButton* cmdsavescreen = nullptr;
    QSplitter* body = nullptr;          // holds Panelmain above Memodebug
    QWidget* Splitter1 = nullptr;       // the handle between them
    QPlainTextEdit* Memodebug = nullptr;
    QWidget* Panelmain = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QWidget* ScrollBox1Content = nullptr;   // the tiles are its children, in seat order
    QWidget* Paneldebug = nullptr;
    QListWidget* lbip = nullptr;
    QListWidget* lbstname = nullptr;
    QListWidget* lbonline = nullptr;
    QPlainTextEdit* Memotemp = nullptr;
    QListWidget* lbteacher = nullptr;
    ImageBox* ImageViewer1 = nullptr;
    ImageBox* Image2 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Menutitle = nullptr;
    QAction* MenuItem4 = nullptr;
    QAction* Menushutdown = nullptr;
    QAction* Menubroad = nullptr;
    QWidget* PopupMenu1_component = nullptr;   // the control the menu was last opened on
    QTimer* Timeronline = nullptr;
    QTimer* Timermp3 = nullptr;
    QTimer* Timer1 = nullptr;
    QString StyleBook1;                  // the style sheet of the main window and the settings dialog
    QList<QIcon> ImageList1;             // the 13 icons
    UdpServer* IdUDPServer1 = nullptr;
    UdpClient* IdUDPClient1 = nullptr;

    // ---- run-time state ------------------------------------------------------
    QString runExe;
    QString DLCMDSTR;
    int control_port = 9022;
    QString encode_mp4_str;
    QString recordstr;
    QString recording;
    QString playstr;
    QString playing;
    QString encoding;
    QString encodestr;
    QString myguid;
    bool iddebug = false;
    bool idteacher = false;
    bool idrecordmp4 = false;
    QString myname;
    QString classname;
    std::optional<JsonValue> jcfg;
    bool jip = false;                    // start-up read an "ip" array
    QString tempwavfile;
    QString tempmp3file;
    QString jsonfile;
    int onlinemini = 6;
    int totalnumber = 0;
    int linenumber = 0;
    bool IsDrag = false;
    // A sound recording runs on this machine (sound.stage, below).
    bool isRecording() const { return sound.recording(); }
    bool isMp4Recording = false;
    bool isplaying = false;
    QString mp4folder;
    SeatTable seats;                     // mirrored in lbip, lbstname, lbonline, lbteacher
    std::unique_ptr<RecordingState> FMicrophone;   // the audio capture of a running recording

    // ---- start-up, showing, closing (app/startup.cpp) ------------------------
    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void FormClose(QObject* Sender);
    // Closing: tells the class, under the name it knows this machine by,
    // what ends with it: its demonstration ("off") and the class recording
    // its teacher's click began ("recorderend").
    void tell_class_it_ends();
    // A new class name: ends, under the old name, what the machine started
    // for its class or does for it. The demonstration, the class recording
    // its teacher's click began and a recording begun by the class's
    // "recorderbegin" end as their stops end them, and a player stops as its
    // button stops it: a machine that leaves its class leaves nothing of it
    // running.
    void leave_class();
    // Set while leave_class ends what ran for the class (its stops pause
    // and handle datagrams meanwhile): what that class asks to start then is
    // not started, for nobody of it could end it once the new name counts.
    bool leaving_class = false;
    void cmdexitClick(QObject* Sender);
    QString new_guid_text();
    // The executable's folder, ending with the path delimiter.
    QString program_folder() const;
    // Appends one whole line to the diagnostic log.
    void log(const QString& line);
    // The same, after the local date and time (short date, a blank, long time).
    void log_stamped(const QString& line);
    QString date_time_text() const;
    // "yyyy-mm-dd_HH-MM-ss" of the current time, for recording names.
    QString file_time_stamp() const;

    // ---- configuration (app/config_io.cpp) -----------------------------------
    void read_configuration();
    // Writes `jcfg` to `jsonfile`; false (with a message box) when it could not.
    bool write_configuration();

    // ---- external programs (app/processes.cpp) -------------------------------
    void RunProg(const QString& prog, ProgRole role = ProgRole::Other);
    void StopProg(const QString& p, ProgRole role = ProgRole::Any);
    void KillProg(const QString& p, ProgRole role = ProgRole::Any);
    void PDelay(int ms);
    void OpenHelpFile(const QString& docs);
    // One step of the stops under way (stop_watch_ runs it while any is).
    void settle_stops();
    // Waits, without handling events, until every stop has ended its programs,
    // for at most `ms`; false when some were still running then. An encoder
    // that got its interrupt and finishes its mp4 is not waited for here
    // (finish_stops_without_window).
    bool finish_stops(int ms);
    // True from the moment the window begins to close.
    bool closing() const { return closed_; }
    // Closing when the program ends without its window closing (the display
    // connection was lost, app/ending.h): every step of closing that needs
    // no events. Nothing once the window has closed.
    void close_for_good();
    // True while close_for_good runs.
    bool exiting() const { return exiting_; }

    // ---- seat table and presence (app/presence.cpp) --------------------------
    void online(QObject* Sender);
    void cal_online();
    void online_action(const QString& peer, const QString& name);
    void offline_action(const QString& peer, const QString& guid);
    void teacher_update(const QString& peer);
    void load_seat_files();
    void save_seat_files();
    // Shows `seats` in the four list boxes.
    void mirror_seat_lists();

    // ---- role layout and debug view (app/roles.cpp) --------------------------
    void updateconfig(QObject* Sender);
    void set_cmd_enabled(bool id);
    void FormResize(QObject* Sender);
    void Image1Click(QObject* Sender);
    void cmdonlineClick(QObject* Sender);
    void FormMouseDown(QObject* Sender, Qt::MouseButtons buttons, int X, int Y);
    void FormMouseMove(QObject* Sender, int X, int Y);
    void FormMouseUp(QObject* Sender, Qt::MouseButton button, int X, int Y);

    // ---- seat tiles (ui/tiles.cpp) -------------------------------------------
    void cmdresetlocationClick(QObject* Sender);
    void clear_scrollbox_images();
    void set_image_online(int i, bool idonline);
    void PopupMenu1Popup(QObject* Sender);
    QList<ImageBox*> tiles() const;

    // ---- settings (app/settings.cpp) -----------------------------------------
    void lblclassClick(QObject* Sender);
    void processcfgok(QObject* Sender);
    // Linux: copies "orvanta.desktop" to the user's desktop folder (processcfgok
    // step 9); a failed copy is reported in a message box and the rest goes on.
    void place_desktop_entry();

    // ---- remote shut-down (app/shutdown.cpp) ---------------------------------
    void cmdshutdownClick(QObject* Sender);
    void MenushutdownClick(QObject* Sender);
    // A "shutdown" received: ends a running recording, waits (handling
    // events) until every conversion has ended, then announces "offline" and
    // runs the shut-down line. Closing the window meanwhile does not cancel
    // it: the wait goes on after the window has gone.
    void shutdown_action(const QString& peer, const QString& guid);
    // Set from the moment a shut-down is accepted to the end of the run: the
    // machine is powering off, so nothing new (a recording, a demonstration,
    // a player) is started any more. A shut-down line that failed clears it.
    bool shutting_down = false;
    // Set while a shut-down waits for its line: a second "shutdown" meanwhile
    // is not acted on twice. One that comes after the line has run runs it again.
    bool shutdown_waiting = false;

    // ---- control messages (net/messages.cpp) ---------------------------------
    void sendcmdudp(const QString& ip, const QString& str);
    void offline(QObject* Sender);
    void sendbroading();
    void Timer1Timer(QObject* Sender);
    // Opens the UDP server on the control port; false when it could not.
    bool activate_udp_server();
    // One datagram of raw bytes (a picture) to `ip` (empty: broadcast) on the
    // control port, through `IdUDPClient1`; false with the reason in `error`.
    bool send_datagram_once(const QString& ip, const QByteArray& data, QString* error = nullptr);

    // ---- datagram handler (net/receiver.cpp) ---------------------------------
    void IdUDPServer1UDPRead(const QByteArray& AData, const QString& peer);

    // ---- monitoring pictures (net/pictures.cpp) ------------------------------
    void cmdmonitorClick(QObject* Sender);
    void cmdsavescreenClick(QObject* Sender);
    void sendpic_udp(QImage& bmp);
    void show_picture(const QByteArray& AData, const QString& peer);

    // ---- demonstration and watching (media/demonstration.cpp) ----------------
    void cmdplayClick(QObject* Sender);
    // Whether the running demonstration writes an mp4, as decided at its
    // start: its clock and "onbroading" follow it, whatever the setting
    // says meanwhile (a change takes effect at the next demonstration).
    bool demonstration_mp4 = false;

    // ---- sound recording (media/recording.cpp) -------------------------------
    void cmdrecordClick(QObject* Sender);
    void mp3recordbegin(const QString& mp3file);
    void mp3recordend();
    void Timermp3Timer(QObject* Sender);
    // Where a recording takes its audio input from; empty: the platform's
    // default input (default_audio_input in media/recording.h).
    std::function<std::unique_ptr<RecordingState>()> audio_input;
    // Where the sound recording stands, and what the class asked of it.
    SoundRecording sound;
    // The mp3 names this run has handed out: a conversion that has not yet
    // created its file still owns its name.
    std::set<QString> recording_names;
    using PendingConversion = ::PendingConversion;
    // Looks at sound.conversions while there are any.
    QTimer* Timerconversions = nullptr;

    // ---- help and recordings folder (media/help.cpp) -------------------------
    void cmdhelpClick(QObject* Sender);
    void cmdmediaClick(QObject* Sender);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void build_design();        // ui/mainwindow_ui.cpp
    void bind_events();         // ui/mainwindow_ui.cpp
    bool shown_once_ = false;
    bool closed_ = false;
    bool exiting_ = false;
    QTimer* stop_watch_ = nullptr;
};

// Carries the stops under way to their end once the main window has gone
// (an encoder finishing its mp4 after closing), without an event loop.
// False when the program was asked to end meanwhile (a signal).
bool finish_stops_without_window(ProcessControl& processes);

// The application's windows, created in this order at start-up.
class Tfrmclass;
class Tfrmconfirm;
extern Tfrmmain* frmmain;
extern Tfrmclass* frmclass;
extern Tfrmconfirm* frmconfirm;
