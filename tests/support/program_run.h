#pragma once
// The installed program run by a test in the sandbox: started in its folder,
// driven through its test control channel, and ended however the test leaves.
#include "system_support.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QLocalSocket>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

// The program installed in `folder` as a student "s1" of class "c1" that
// keeps its recordings in `recordings`; `extra_config` adds to its settings.
inline void install_student(const QString& folder, const QString& recordings, const QByteArray& extra_config = "")
{
    const QByteArray config =
        R"({"classname":"c1","myname":"s1","mp4folder":")" + recordings.toUtf8() + "\"" + extra_config + "}";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(install_program(QDir(folder), config));
}

// Asks the program (ours, by its id) to end, and makes sure it has.
inline void end_program(QProcess& program)
{
    if (program.state() == QProcess::NotRunning)
        return;
    program.terminate();
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished(5000);
    }
}

// Ends whatever a failed test left running in the sandbox.
struct EndsLeftovers {
    QStringList names{"ffmpeg", "ffplay"};
    ~EndsLeftovers()
    {
        for (const QString& name : names)
            for (const QString& pid : sandbox_processes(name))
                ::kill(pid.toInt(), SIGKILL);
    }
};

// A run of the installed program in its own folder, driven through its test
// control channel (and by datagrams from a teacher).
class ProgramRun {
public:
    explicit ProgramRun(const QString& folder, const QString& control = "control")
        : folder_(folder), control_path_(folder + "/" + control)
    {
    }
    ~ProgramRun() { end(); }

    // Starts the program in the folder (installed there already), as the
    // leader of a process group of its own when `own_group` (as a terminal
    // starts it), and waits for its window and then its control channel;
    // `extra` variables are added to its environment.
    bool start(const QList<QPair<QString, QString>>& extra = {}, bool own_group = false)
    {
        QList<QPair<QString, QString>> variables = extra;
        variables.append({"ORVANTA_TEST_CONTROL", control_path_});
        // As from a desktop's launcher: what it starts holds no pipe of ours.
        program.setStandardOutputFile(QProcess::nullDevice());
        program.setStandardErrorFile(QProcess::nullDevice());
        if (own_group)
            program.setChildProcessModifier([] { ::setpgid(0, 0); });
        // A window of that title may be another's (a window a test before
        // left behind): its control channel answers once its own is made.
        return start_installed_program(program, folder_, variables) && answers();
    }
    // Starts it without waiting for anything.
    void launch(const QList<QPair<QString, QString>>& extra = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : extra)
            env.insert(name, value);
        env.insert("ORVANTA_TEST_CONTROL", control_path_);
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(folder_);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.setStandardErrorFile(QProcess::nullDevice());
        program.start(folder_ + "/orvanta", {});
    }
    // Waits until its control channel answers, as it does once the window is made.
    bool answers() { return pump_until([&] { return control("ping") == R"({"ok":true,"value":"pong"})"; }, 60000); }
    // One command of the test control channel; its reply line.
    QByteArray control(const QByteArray& command)
    {
        QLocalSocket s;
        s.connectToServer(control_path_);
        if (!s.waitForConnected(30000))
            return {};
        s.write(command + "\n");
        s.flush();
        QByteArray reply;
        while (!reply.contains('\n') && s.waitForReadyRead(30000))
            reply += s.readAll();
        return reply.trimmed();
    }
    pid_t pid() const { return pid_t(program.processId()); }
    bool finished(int ms) { return program.state() == QProcess::NotRunning || program.waitForFinished(ms); }
    void signal(int sig) { ::kill(pid(), sig); }
    // Ends the program (ours, by its id) however the test leaves.
    void end() { end_program(program); }

    QProcess program;

private:
    QString folder_;
    QString control_path_;
};
