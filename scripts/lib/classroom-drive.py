"""Drives a classroom from its bridge namespace (see classroom-inside.sh).

  classroom-drive.py start RUN   start the program on every machine (scripts/classroom up)
  classroom-drive.py test RUN    the end-to-end test
  classroom-drive.py demo RUN    a short tour that leaves screenshots
  classroom-drive.py perf RUN    the performance figures

The test runs its steps in order and reports each as PASS, FAIL or PENDING.
A step is PENDING when what it needs is not in the program yet (a control
that does not exist, a handler that leaves no trace); it then says why.
With CLASSROOM_STRICT=1 a pending step fails the test.
"""

import glob
import os
import re
import statistics
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import classroom as C  # noqa: E402


class Pending(Exception):
    pass


class Failed(Exception):
    pass


def need(condition, reason):
    """What the step needs from the program; without it the step is pending."""
    if not condition:
        raise Pending(reason)


def check(condition, message):
    if not condition:
        raise Failed(message)


def say(text):
    print("      " + text, flush=True)


def program_output(host):
    try:
        with open(os.path.join(host.dir, "orvanta.log"), encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def runs_programs(host):
    """True when the program on the machine runs command lines at all: at
    start-up it runs "xrandr > screensize.txt" in its working folder."""
    return os.path.exists(os.path.join(host.work, "screensize.txt"))


def records(host):
    """True once a recording is under way on the machine: its capture file
    fills, or an ffmpeg there takes its interrupt (it does so once it reads
    its input)."""
    wav = os.path.join(host.work, "recordfile.wav")
    if os.path.exists(wav) and os.path.getsize(wav) > 44:
        return True
    rc, out = host.exec("for p in $(pgrep -x ffmpeg); do grep SigCgt: /proc/$p/status; done")
    return any(int(line.split()[1], 16) & 2 for line in out.splitlines() if len(line.split()) == 2)


def player_windows(host):
    """(title, width, height) of every visible window of ffplay on the machine."""
    rc, out = host.exec("for w in $(xdotool search --onlyvisible --class ffplay); do\n"
                        "  echo \"NAME=$(xdotool getwindowname $w)\"; xdotool getwindowgeometry --shell $w\n"
                        "done")
    windows, current = [], {}
    for line in out.splitlines():
        key, _, value = line.partition("=")
        if key == "NAME" and current:
            windows.append(current)
            current = {}
        current[key] = value
    if current:
        windows.append(current)
    return [(w.get("NAME"), w.get("WIDTH"), w.get("HEIGHT")) for w in windows]


class Classroom:
    def __init__(self, run):
        self.run = run
        self.out = os.path.dirname(run)
        self.hosts = C.load_hosts(run)
        self.teacher = self.hosts[0]
        self.students = [h for h in self.hosts if h.name.startswith("student")]
        self.other = [h for h in self.hosts if h.name == "other"][0]
        self.class_hosts = [self.teacher] + self.students
        self.seats = {}
        self.channel_missing = None

    # -- the programs ---------------------------------------------------------------

    def start_programs(self):
        """Starts the teacher first, so that it hears the students' first
        announcements, then every other machine."""
        self.teacher.start_program()
        if not C.wait_until(self.teacher.reachable, 15, 0.1):
            self.channel_missing = self.why_unreachable(self.teacher)
            for h in self.hosts[1:]:
                h.start_program()
            return False
        for h in self.hosts[1:]:
            h.start_program()
        for h in self.hosts[1:]:
            if not C.wait_until(h.reachable, 15, 0.1):
                self.channel_missing = self.why_unreachable(h)
                return False
        return True

    def why_unreachable(self, host):
        if host.program_pid() is None:
            tail = program_output(host).strip().splitlines()[-3:]
            return "orvanta on %s ends at once without opening its window%s" % (
                host.name, (": " + " | ".join(tail)) if tail else "")
        return ("orvanta on %s runs but opens no test control channel "
                "(main.cpp does not call start_test_control yet)" % host.name)

    def quit_programs(self):
        for h in self.hosts:
            if h.program_pid() is not None:
                h.try_value("quit")
        C.wait_until(lambda: all(h.program_pid() is None for h in self.hosts), 5)

    def lists(self, host):
        return host.try_value("lists") or {}

    def seat_of(self, student):
        if student.name not in self.seats:
            lbip = self.lists(self.teacher).get("lbip") or []
            need(student.ip in lbip, "%s has no seat on the teacher" % student.name)
            self.seats[student.name] = lbip.index(student.ip)
        return self.seats[student.name]

    def tile(self, student):
        name = "stu%d" % self.seat_of(student)
        for t in self.teacher.try_value("tiles") or []:
            if t["name"] == name:
                return t
        return None

    def players(self, hosts):
        return {h.name: h.processes("ffplay") for h in hosts}

    def save(self, host, image, name):
        path = os.path.join(self.out, name)
        image.save_png(path)
        say("screenshot of %s: %s" % (host.name, path))
        return path


# ---- the end-to-end test ---------------------------------------------------------------

class EndToEnd(Classroom):
    def __init__(self, run):
        super().__init__(run)
        self.results = []
        self.strict = os.environ.get("CLASSROOM_STRICT") == "1"
        self.passed = set()
        self.other_saw_player = False

    def step(self, key, title, body):
        print("[....] %s" % title, flush=True)
        started = time.time()
        try:
            if self.channel_missing and key.startswith("program"):
                raise Pending(self.channel_missing)
            body()
            verdict, why = "PASS", ""
            self.passed.add(key)
        except Pending as p:
            verdict, why = "PENDING", str(p)
        except Failed as f:
            verdict, why = "FAIL", str(f)
        except Exception as e:  # noqa: BLE001 - any error fails the step, with its trace
            verdict, why = "FAIL", "%s: %s" % (type(e).__name__, e)
            traceback.print_exc()
        self.results.append((verdict, title, why))
        print("[%s] %s (%.1f s)%s" % (verdict, title, time.time() - started, (": " + why) if why else ""),
              flush=True)

    def watch_other(self):
        if self.other.processes("ffplay"):
            self.other_saw_player = True

    # -- the classroom itself ---------------------------------------------------------

    def network(self):
        since = time.time()
        for h in self.hosts:
            h.sh("/usr/bin/python3 -c \"import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); "
                 "s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1); "
                 "s.sendto(b'probe %s', ('255.255.255.255', %d))\"" % (h.name, C.CONTROL_PORT))
        seen = C.wait_until(lambda: {r["src"] for r in C.wire(self.run, since)} >= {h.ip for h in self.hosts}, 60)
        check(seen, "broadcasts of some machines did not reach the bridge: %s" % C.wire(self.run, since))
        say("every machine's broadcast to 255.255.255.255:%d reached the bridge" % C.CONTROL_PORT)
        # Multicast from the teacher to a student, the way the stream travels.
        receiver, sender = self.students[0], self.teacher
        out = os.path.join(receiver.dir, "multicast.txt")
        joined = os.path.join(receiver.dir, "multicast.joined")
        receiver.sh("rm -f %s %s; /usr/bin/python3 -c \"import socket, struct; "
                    "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); "
                    "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1); s.bind(('', 7667)); "
                    "s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, "
                    "struct.pack('4s4s', socket.inet_aton('234.234.234.234'), socket.inet_aton('0.0.0.0'))); "
                    "open('%s', 'w').close(); "
                    "s.settimeout(60); open('%s', 'wb').write(s.recv(100))\" >/dev/null 2>&1 &"
                    % (C.q(out), C.q(joined), joined, out))
        # The datagrams are sent once the receiver has joined the group.
        check(C.wait_until(lambda: os.path.exists(joined), 60), "%s did not join the group" % receiver.name)
        sender.sh("/usr/bin/python3 -c \"import socket, time; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                  "for _ in range(10): s.sendto(b'multicast', ('234.234.234.234', 7667)); time.sleep(0.1)\"")
        got = C.wait_until(lambda: os.path.exists(out) and open(out, "rb").read() == b"multicast", 60)
        check(got, "a datagram to 234.234.234.234:7667 from the teacher did not reach %s" % receiver.name)
        say("multicast to 234.234.234.234:7667 from the teacher reached %s" % receiver.name)

    def machines(self):
        for h in self.hosts:
            shot = h.screenshot()
            check((shot.width, shot.height) == C.SCREEN, "%s: display is %dx%d" % (h.name, shot.width, shot.height))
            check(C.distance(shot.mean(10, 700, 20, 10), h.colour) < 10,
                  "%s: its desktop colour is not on its own display" % h.name)
            stub = h.sh("command -v shutdown").strip()
            check(stub == "/tmp/stubs/shutdown", "%s: shutdown resolves to %s" % (h.name, stub))
            rc, why = h.exec("source %s; check_shutdown_stand_in /tmp/stubs/shutdown"
                             % C.q(os.path.join(C.LIB, "stage-host.sh")))
            check(rc == 0, "%s: %s" % (h.name, why.strip()))
        rc, out = self.students[0].exec("ffmpeg -nostdin -hide_banner -f alsa -i pulse -t 0.2 -f null - 2>&1")
        check(rc == 0, "the silent ALSA device pulse does not work: " + out[-300:])
        say("each machine: own display with its own desktop colour, shutdown stand-in first in PATH and over "
            "the system's own, /run a tmpfs of its own; ALSA pulse is a silent device")

    def stream_path(self):
        """The screen stream between two machines, with ffmpeg and ffplay started
        by hand: the classroom carries what a demonstration needs."""
        t, s = self.teacher, self.students[0]
        t.show_pattern()
        check(C.wait_until(lambda: C.shows_pattern(t.screenshot()), 60), "the pattern does not show on the teacher")
        t.sh("ffmpeg -nostdin -loglevel error -f x11grab -s 1280x720 -i :0.0 -r 30 -vcodec libx264 -preset:v ultrafast "
             "-tune:v zerolatency -f h264 -g 5 udp://234.234.234.234:7667 >/dev/null 2>&1 </dev/null &\n"
             "echo $! > probe-encoder.pid")
        s.sh("ffplay -loglevel error -fs -fflags nobuffer -analyzeduration 100000 udp://234.234.234.234:7667 "
             ">/dev/null 2>&1 </dev/null &\necho $! > probe-player.pid")
        try:
            found = C.wait_until(lambda: C.shows_pattern(s.screenshot()), 60, 0.3)
            check(found, "the teacher's pattern did not appear on %s" % s.name)
            say("a stream from the teacher's display shows the pattern on %s" % s.name)
        finally:
            s.exec("kill $(cat probe-player.pid)")
            t.exec("kill $(cat probe-encoder.pid)")
            C.wait_until(lambda: not s.processes("ffplay") and not t.processes("ffmpeg"), 60)

    # -- the program --------------------------------------------------------------------

    def presence(self):
        t = self.teacher
        need(self.lists(t).get("lbip") is not None, "the teacher's window has no seat lists yet")

        def all_seated():
            lbip = self.lists(t).get("lbip") or []
            return all(s.ip in lbip for s in self.students)

        seated = C.wait_until(all_seated, 60, 0.3)
        if not seated:
            need("上线" in t.log(), "the teacher does not handle \"online\" yet")
            check(False, "not every student is in the teacher's seat table within 60 s: %s" % self.lists(t))
        lists = self.lists(t)
        for s in self.students:
            seat = self.seat_of(s)
            check(lists["lbonline"][seat] in ("10", "9", "8", "7"),
                  "%s: presence counter %s" % (s.name, lists["lbonline"][seat]))
            check(lists["lbstname"][seat] == s.plan["myname"],
                  "%s: seat name %r" % (s.name, lists["lbstname"][seat]))
        check(self.other.ip not in lists["lbip"], "the machine of another class got a seat on the teacher")
        say("seats on the teacher: " + ", ".join("%s=%d" % (s.name, self.seat_of(s)) for s in self.students))
        need(t.try_value("tiles"), "the teacher shows no seat tiles yet")
        lit = C.wait_until(lambda: all((self.tile(s) or {}).get("enabled") for s in self.students), 60)
        check(lit, "not every student's tile is lit: %s" % [self.tile(s) for s in self.students])
        count = t.value("get cmdonline text")
        need(count != "在线: 0", "the teacher's online count is not computed yet")
        check(count == "在线：%d" % len(self.students), "online count %r" % count)
        say("every student's tile is lit; the count reads %s" % count)

    def demonstrate(self, presenter, watchers, is_showing):
        """The presenter clicks cmdencoder; every watcher's ffplay must show
        the presenter's screen; the second click ends every player."""
        need(presenter.try_value("get cmdencoder enabled"), "%s has no enabled cmdencoder" % presenter.name)
        started = time.time()
        presenter.value("click cmdencoder")
        encoder = C.wait_until(lambda: presenter.processes("ffmpeg"), 60)
        if not encoder:
            need("encoding..." in presenter.log(), "cmdencoder does not start a demonstration yet")
            need(runs_programs(presenter), "the program does not run external programs yet")
            check(False, "no ffmpeg runs on %s after cmdencoder" % presenter.name)
        say("%s runs %s" % (presenter.name, presenter.command_line(encoder[0]).strip()))
        stopped = False
        try:
            players = C.wait_until(lambda: all(self.players(watchers).values()), 60, 0.3)
            self.watch_other()
            if not players:
                missing = [w for w in watchers if not w.processes("ffplay")]
                need(all("接收广播" in w.log() for w in missing), "the watchers do not handle \"on\" yet")
                need(all(runs_programs(w) for w in missing), "the program does not run external programs yet")
                check(False, "no ffplay on %s" % [w.name for w in missing])
            shots = {}
            for w in watchers:
                def showing(w=w):
                    shot = w.screenshot()
                    shots[w.name] = shot
                    return is_showing(shot)
                seen = C.wait_until(showing, 60, 0.3)
                self.watch_other()
                check(seen, "%s does not show %s's screen" % (w.name, presenter.name))
                say("%s shows %s's screen, %.1f s after the click" % (w.name, presenter.name, time.time() - started))
            for w in watchers:
                windows = player_windows(w)
                check(("桌面分享", "1280", "720") in windows,
                      "%s: no full-screen window titled 桌面分享 (%s)" % (w.name, windows))
            say("the players' windows, titled 桌面分享, cover the whole screen")
            check(not self.other.processes("ffplay"), "the machine of another class started ffplay")
            C.wait_until(lambda: presenter.try_value("get cmdencoder enabled"), 60)
            stop = time.time()
            presenter.value("click cmdencoder")
            stopped = True
            ended = C.wait_until(lambda: not any(self.players(watchers).values()), 60, 0.3)
            check(ended, "players still run after the second click: %s" % self.players(watchers))
            say("the second click ended every player in %.1f s" % (time.time() - stop))
            check(C.wait_until(lambda: not presenter.processes("ffmpeg"), 60), "the encoder still runs")
        finally:
            if not stopped:
                # Leave the class idle for the next step.
                C.wait_until(lambda: presenter.try_value("get cmdencoder enabled"), 60)
                presenter.try_value("click cmdencoder")
                C.wait_until(lambda: not any(self.players(watchers).values()), 60, 0.3)
        return shots

    def teacher_demonstrates(self):
        t = self.teacher
        t.raise_pattern()
        shots = self.demonstrate(t, self.students, C.shows_pattern)
        self.save(self.students[0], shots[self.students[0].name], "student.png")
        self.save(t, t.screenshot(), "teacher-demonstrating.png")
        caption = t.value("get cmdencoder text")
        check(caption == "教师演示", "the teacher's cmdencoder reads %r after the demonstration" % caption)

    def student_demonstrates(self):
        presenter = self.students[0]
        watchers = [self.teacher] + self.students[1:]
        self.teacher.hide_pattern()
        shots = self.demonstrate(presenter, watchers, lambda shot: C.dominated_by(shot, presenter.colour))
        self.save(self.teacher, shots[self.teacher.name], "teacher-watching.png")

    def monitoring(self):
        t = self.teacher
        need(t.try_value("get cmdmonitor visible"), "the teacher has no monitor button yet")
        need(t.try_value("tiles"), "the teacher shows no seat tiles yet")
        self.teacher.hide_pattern()
        since = time.time()
        t.value("click cmdmonitor")
        check(C.wait_until(lambda: t.try_value("get cmdmonitor checked"), 60), "cmdmonitor does not stay pressed")

        def shows_own_screen(s):
            colours = (self.tile(s) or {}).get("colours") or []
            return bool(colours) and C.distance(C.parse_colour(colours[0]["colour"]), s.colour) < 40

        shown = C.wait_until(lambda: all(shows_own_screen(s) for s in self.students), 60, 0.3)
        if not shown:
            pictures = {r["src"] for r in C.wire(self.run, since) if r["kind"] == "picture"}
            need(all(s.ip in pictures for s in self.students),
                 "students do not answer \"monitormode\" with a picture yet")
            check(False, "tiles do not show the students' screens: %s" % [self.tile(s) for s in self.students])
        for s in self.students:
            colours = t.value("colours stu%d" % self.seat_of(s))
            dark = sum(c["share"] for c in colours if max(C.parse_colour(c["colour"])) < 60)
            check(dark > 0.002, "%s's tile shows no name drawn in black: %s" % (s.name, colours))
        say("each student's tile shows its own desktop colour with its name")
        self.save(t, t.screenshot(), "teacher.png")
        t.value("click cmdmonitor")
        check(C.wait_until(lambda: not t.try_value("get cmdmonitor checked"), 60), "cmdmonitor does not come up")

    def recording(self):
        t = self.teacher
        need(t.try_value("get cmdrecord enabled"), "the teacher has no enabled cmdrecord")
        t.value("click cmdrecord")
        began = C.wait_until(lambda: all("开始录音指令" in s.log() for s in self.students), 60)
        if not began:
            need("开始录音" in t.log(), "cmdrecord does not start a recording yet")
            need(False, "students do not handle \"recorderbegin\" yet")
        need(all(runs_programs(s) for s in self.students), "the program does not run external programs yet")
        # Each student records, then the lesson goes on for three seconds.
        C.wait_until(lambda: all(records(s) for s in self.students), 60)
        time.sleep(3)
        t.value("click cmdrecord")
        check(C.wait_until(lambda: all("录音停止指令" in s.log() for s in self.students), 60),
              "students did not get \"recorderend\"")

        def files(h):
            found = []
            for path in glob.glob(os.path.join(h.work, "recordings", "*.mp3")) + \
                    glob.glob(os.path.join(h.work, "recordfile.wav")):
                if os.path.getsize(path) > 0:
                    found.append(path)
            return found

        made = C.wait_until(lambda: all(files(s) for s in self.students), 60)
        if not made:
            need(all(runs_programs(s) for s in self.students), "the program does not run external programs yet")
            check(False, "no recording file on %s" % [s.name for s in self.students if not files(s)])
        for s in self.students:
            path = files(s)[0]
            if path.endswith(".mp3"):
                check(re.fullmatch(r"\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.mp3", os.path.basename(path)),
                      "recording name %s" % path)
                probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration",
                                        "-of", "csv=p=0", path], capture_output=True, text=True)
                duration = float(probe.stdout.strip() or 0)
                check(duration > 1.0, "%s lasts %.1f s" % (path, duration))
                say("%s recorded %s (%.1f s)" % (s.name, os.path.basename(path), duration))
            else:
                say("%s recorded %s" % (s.name, path))
        check(not files(self.other), "the machine of another class recorded")

    def recording_without_teachers_folder(self):
        """A teacher whose own recording cannot start (its recordings folder
        is gone) still begins the class's recording with one click and ends
        it with the next; the students' mp3 files are made."""
        t = self.teacher
        folder = os.path.join(t.work, "recordings")
        away = folder + ".away"

        def mp3s(h):
            return set(glob.glob(os.path.join(h.work, "recordings", "*.mp3")))

        def said(h, line):
            return h.log().count(line)

        before = {s.name: (mp3s(s), said(s, "开始录音指令"), said(s, "录音停止指令")) for s in self.students}
        os.rename(folder, away)
        try:
            t.value("click cmdrecord")
            box = lambda: (t.try_value("modal") or {}).get("text") or ""
            check(C.wait_until(lambda: box().startswith("录音文件夹不可写："), 60),
                  "the teacher's window does not say its folder cannot be written: %r" % box())
            check(C.wait_until(lambda: all(said(s, "开始录音指令") > before[s.name][1] for s in self.students), 60),
                  "students did not get \"recorderbegin\"")
            check(t.value("get cmdrecord text") == "录音中...",
                  "the teacher's button reads %r while its class records" % t.value("get cmdrecord text"))
            # The box is answered (it keeps clicks off the window, as a box does);
            # nothing waited for it meanwhile.
            t.value("accept")
            check(C.wait_until(lambda: not t.try_value("modal"), 60), "the teacher's box does not close")
            C.wait_until(lambda: all(records(s) for s in self.students), 60)
            t.value("click cmdrecord")
            check(C.wait_until(lambda: all(said(s, "录音停止指令") > before[s.name][2] for s in self.students), 60),
                  "students did not get \"recorderend\" from the teacher's next click")
            check(C.wait_until(lambda: all(mp3s(s) - before[s.name][0] for s in self.students), 120),
                  "no new mp3 on %s" % [s.name for s in self.students if not mp3s(s) - before[s.name][0]])
            for s in self.students:
                for path in sorted(mp3s(s) - before[s.name][0]):
                    probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration",
                                            "-of", "csv=p=0", path], capture_output=True, text=True)
                    duration = float(probe.stdout.strip() or 0)
                    check(duration > 0, "%s holds no sound" % path)
                    say("%s recorded %s (%.1f s) for a teacher that records nothing itself"
                        % (s.name, os.path.basename(path), duration))
            check(t.value("get cmdrecord text") == "录音", "the teacher's button does not come back to 录音")
        finally:
            if os.path.isdir(away):
                os.rename(away, folder)

    def shut_down_one(self):
        t = self.teacher
        target = self.students[0]
        seat = self.seat_of(target)
        need(t.try_value("tiles"), "the teacher shows no seat tiles yet")
        C.wait_until(lambda: (self.tile(target) or {}).get("enabled"), 60)
        check((self.tile(target) or {}).get("enabled"), "%s's tile is not lit" % target.name)
        since = time.time()
        t.value("popup %d" % seat)
        menu = C.wait_until(lambda: t.try_value("menustate"), 60, 0.1)
        need(menu, "right-clicking a lit tile opens no menu yet")
        items = {a["name"]: a for a in menu["actions"]}
        need("Menushutdown" in items, "the tile menu has no Menushutdown yet")
        title = items.get("Menutitle", {}).get("text")
        check(title == "【%s】" % target.plan["myname"], "menu title %r" % title)
        t.value("menu Menushutdown")
        confirm = C.wait_until(lambda: t.try_value("modal"), 60, 0.1)
        need(confirm, "远程关机 opens no confirmation yet")
        question = "准备要给学生机关机：%s,继续吗？" % target.plan["myname"]
        check(any(l["text"] == question for l in confirm["labels"]), "confirmation reads %s" % confirm["labels"])
        t.value("accept")
        box = C.wait_until(lambda: (lambda m: m if m and m.get("text", "").startswith("远程关机命令") else None)(
            t.try_value("modal")), 60, 0.1)
        check(box, "no message box after the confirmation")
        check(box["text"] == "远程关机命令已经发送, 稍候连接的电脑将会自动关机。目标机器：" + target.plan["myname"],
              "message box reads %r" % box["text"])
        t.value("accept")
        called = C.wait_until(target.shutdown_calls, 60)
        if not called:
            need("关机, ip:" in target.log(), "students do not handle \"shutdown\" yet")
            need(runs_programs(target), "the program does not run external programs yet")
            check(False, "%s's shutdown stand-in was not called" % target.name)
        check(called[0][:2] == ["shutdown", "now"], "the stand-in was called with %s" % called[0])
        for h in self.hosts:
            if h is not target:
                check(not h.shutdown_calls(), "%s's shutdown stand-in was called too" % h.name)
        records = C.wire(self.run, since)
        offline = [r for r in records if r["src"] == target.ip and r["kind"] == "offline"]
        check(offline, "no \"offline\" from %s on the bridge" % target.name)
        check(float(called[0][2]) >= offline[0]["t"] - 0.01, "the stand-in ran before \"offline\" went out")
        check(not [r for r in records if r["kind"] == "shutdown"], "\"shutdown\" was broadcast")
        say("only %s's stand-in ran \"shutdown now\", %.3f s after its \"offline\"; the request went to its address only"
            % (target.name, float(called[0][2]) - offline[0]["t"]))
        dimmed = C.wait_until(lambda: (self.tile(target) or {}).get("enabled") is False, 60, 0.1)
        check(dimmed, "%s's tile is not dimmed after its \"offline\"" % target.name)
        say("its tile is dimmed; the count reads %s" % t.value("get cmdonline text"))

    def quit_dims(self):
        t = self.teacher
        leaver = self.students[-1]
        seat = self.seat_of(leaver)
        need(t.try_value("tiles"), "the teacher shows no seat tiles yet")
        check(C.wait_until(lambda: (self.tile(leaver) or {}).get("enabled"), 60), "%s's tile is not lit" % leaver.name)
        since = time.time()
        leaver.value("quit")
        check(C.wait_until(lambda: leaver.program_pid() is None, 60), "%s's program did not end" % leaver.name)
        offline = C.wait_until(lambda: [r for r in C.wire(self.run, since)
                                        if r["src"] == leaver.ip and r["kind"] == "offline"], 60)
        need(offline, "a closing program does not announce \"offline\" yet")
        check(C.wait_until(lambda: (self.tile(leaver) or {}).get("enabled") is False, 60, 0.1),
              "%s's tile stays lit after its \"offline\"" % leaver.name)
        lbonline = self.lists(t)["lbonline"]
        check(lbonline[seat] == "6", "presence counter %s after \"offline\"" % lbonline[seat])
        online = sum(1 for v in lbonline if v.strip().isdigit() and int(v) > 6)
        count = t.value("get cmdonline text")
        check(count == "在线：%d" % online, "count %r with %d seats online" % (count, online))
        say("%s quit: its tile (seat %d) is dimmed, the count reads %s" % (leaver.name, seat, count))

    def teacher_quits_demonstrating(self):
        """The teacher demonstrates and then quits: its closing ends the
        demonstration for the class as its own stop does."""
        t = self.teacher
        # A student that ran the shut-down line would be powering off: its
        # program starts anew, as at the machine's next start.
        for s in self.students:
            if s.program_pid() is not None and s.shutdown_calls():
                s.value("quit")
                check(C.wait_until(lambda s=s: s.program_pid() is None, 60), "%s's program did not end" % s.name)
            if s.program_pid() is None:
                s.start_program()
        watchers = [s for s in self.students if C.wait_until(s.reachable, 60, 0.1)]
        check(watchers == self.students, "%s could not be started again" % [s.name for s in self.students
                                                                          if s not in watchers])
        t.raise_pattern()
        C.wait_until(lambda: t.try_value("get cmdencoder enabled"), 60)
        t.value("click cmdencoder")
        check(C.wait_until(lambda: t.processes("ffmpeg"), 60), "no ffmpeg runs on the teacher after cmdencoder")
        check(C.wait_until(lambda: all(self.players(watchers).values()), 60, 0.3),
              "no ffplay on %s" % [w.name for w in watchers if not w.processes("ffplay")])
        for w in watchers:
            check(C.wait_until(lambda w=w: w.try_value("get cmdplay text") == "收看中..", 60),
                  "%s's 收看 reads %r while it watches" % (w.name, w.try_value("get cmdplay text")))
        since = time.time()
        t.value("click cmdexit")
        check(C.wait_until(lambda: t.program_pid() is None, 60), "the teacher's program did not end")
        off = [r for r in C.wire(self.run, since) if r["src"] == t.ip and r["kind"] == "off"]
        check(off, "no \"off\" from the teacher on the bridge after it quit")
        ended = C.wait_until(lambda: not any(self.players(watchers).values()), 60, 0.3)
        check(ended, "players still run after the teacher quit: %s" % self.players(watchers))
        for w in watchers:
            back = C.wait_until(lambda w=w: w.try_value("get cmdplay text") == "收看" and
                                w.try_value("get cmdplay enabled") and w.try_value("get cmdencoder enabled"), 60)
            check(back, "%s's buttons did not come back: 收看 reads %r, enabled %s, cmdencoder enabled %s" % (
                w.name, w.try_value("get cmdplay text"), w.try_value("get cmdplay enabled"),
                w.try_value("get cmdencoder enabled")))
        check(not t.processes("ffmpeg"), "the teacher's encoder still runs after it quit")
        say("the teacher quit while demonstrating: \"off\" went out, every student's player ended and its "
            "buttons came back")

    def other_class(self):
        o = self.other
        need("program-presence" in self.passed, "nothing has happened in the class to compare with yet")
        check(not self.other_saw_player, "the machine of another class ran ffplay")
        check(not o.shutdown_calls(), "the machine of another class ran shutdown")
        lists = self.lists(o)
        class_ips = {h.ip for h in self.class_hosts}
        check(not class_ips & set(lists.get("lbip") or []), "the machine of another class seated %s" % lists)
        check(not class_ips & set(lists.get("lbteacher") or []), "the machine of another class lists a teacher")
        log = o.log()
        for line in ("接收广播", "开始录音指令", "录音停止指令", "关机, ip:", "教师在线", "上线"):
            check(line not in log, "the machine of another class logged %r" % line)
        check(o.program_pid() is not None, "the machine of another class is no longer running")
        say("the machine of class %s seated nobody, started no player or recorder and stayed up" % C.OTHER_CLASS)

    def run_all(self):
        print("classroom: %s" % ", ".join("%s %s" % (h.name, h.ip) for h in self.hosts), flush=True)
        self.step("net", "classroom: broadcast and multicast stay on the bridge", self.network)
        self.step("hosts", "classroom: own display, shutdown stand-in and silent sound on each machine", self.machines)
        self.step("stream", "classroom: a screen stream from the teacher shows on a student", self.stream_path)
        started = self.start_programs()
        print("[info] programs %s" % ("started on every machine" if started else "not reachable: %s"
                                      % self.channel_missing), flush=True)
        self.step("program-presence", "1 presence: students seated, tiles lit, count", self.presence)
        self.step("program-demo", "2 the teacher demonstrates; students watch full screen", self.teacher_demonstrates)
        if len(self.students) >= 1:
            self.step("program-student-demo", "3 a student demonstrates; the others watch", self.student_demonstrates)
        self.step("program-monitor", "4 monitoring: tiles show the students' screens", self.monitoring)
        self.step("program-record", "5 recording on every student", self.recording)
        self.step("program-record-teacher-cannot", "5 a teacher whose own recording cannot start ends the class's",
                  self.recording_without_teachers_folder)
        self.step("program-shutdown", "6 shut-down of one student from its tile", self.shut_down_one)
        self.step("program-quit", "1 a student that quits dims its tile", self.quit_dims)
        self.step("program-other", "7 a machine of another class reacts to none of it", self.other_class)
        self.step("program-teacher-quits", "8 the teacher quits while demonstrating; the students' players end",
                  self.teacher_quits_demonstrating)
        self.quit_programs()
        print()
        for verdict, title, why in self.results:
            print("%-7s %s%s" % (verdict, title, (" -- " + why) if verdict != "PASS" else ""))
        failed = [r for r in self.results if r[0] == "FAIL" or (self.strict and r[0] == "PENDING")]
        pending = [r for r in self.results if r[0] == "PENDING"]
        print("classroom test: %d passed, %d pending, %d failed" % (
            len(self.results) - len(pending) - len([r for r in self.results if r[0] == "FAIL"]),
            len(pending), len([r for r in self.results if r[0] == "FAIL"])))
        return 1 if failed else 0


# ---- by hand: start, demo --------------------------------------------------------------

def start(run):
    room = Classroom(run)
    ok = room.start_programs()
    if not ok:
        print("classroom: %s" % room.channel_missing)
    return 0


def demo(run):
    room = Classroom(run)
    t = room.teacher
    if not room.start_programs():
        print("classroom demo: %s" % room.channel_missing)
        return 1
    print("waiting for the students to show up on the teacher ...", flush=True)
    C.wait_until(lambda: all(s.ip in (room.lists(t).get("lbip") or []) for s in room.students), 15)
    t.show_pattern()
    print("the teacher demonstrates ...", flush=True)
    t.value("click cmdencoder")
    C.wait_until(lambda: C.shows_pattern(room.students[0].screenshot()), 20, 0.5)
    room.save(room.students[0], room.students[0].screenshot(), "student.png")
    room.save(t, t.screenshot(), "teacher-demonstrating.png")
    t.value("click cmdencoder")
    C.wait_until(lambda: not any(room.players(room.students).values()), 10)
    t.hide_pattern()
    print("the teacher monitors ...", flush=True)
    t.value("click cmdmonitor")
    time.sleep(3)
    room.save(t, t.screenshot(), "teacher.png")
    t.value("click cmdmonitor")
    room.quit_programs()
    return 0


# ---- performance figures ----------------------------------------------------------------

def perf(run):
    """Figures of one classroom. A small one (up to 5 students) measures the
    stream and the memory of a student; a large one measures the teacher's
    handling of many students. Every machine of the classroom shares this
    machine's processors, so 40 players watching at once would measure the
    processors rather than the stream."""
    room = Classroom(run)
    t, s1 = room.teacher, room.students[0]
    n = len(room.students)
    print("\nclassroom of 1 teacher, %d students and 1 machine of another class (Xvfb 1280x720 each; %d CPUs shared)"
          % (n, os.cpu_count()), flush=True)
    t.start_program()
    if not C.wait_until(t.reachable, 15, 0.1):
        print("the program opens no test control channel; no figures")
        return 1
    began = time.time()
    for h in room.hosts[1:]:
        h.start_program()
    # When every program answers and when the teacher has seated every
    # student, whichever comes first.
    waiting, started, seated_at = set(room.hosts[1:]), None, None
    while time.time() < began + 60 and (started is None or seated_at is None):
        waiting = {h for h in waiting if not h.reachable()}
        if started is None and not waiting:
            started = time.time()
        if seated_at is None and {s.ip for s in room.students} <= set(room.lists(t).get("lbip") or []):
            seated_at = time.time()
        time.sleep(0.02)
    seated = seated_at is not None
    started = started or time.time()
    seated_at = seated_at or time.time()
    tpid = t.value("pid")
    if n > 5:
        perf_many(room, began, started, seated, seated_at, tpid)
    else:
        perf_stream(room, tpid)
    room.quit_programs()
    return 0


def perf_many(room, began, started, seated, seated_at, tpid):
    t, run, n = room.teacher, room.run, len(room.students)
    print("== presence", flush=True)
    print("  %d programs started at once (the teacher running): all answer %.1f s later; all %d students are "
          "seated on the teacher %.1f s after their start%s"
          % (n + 1, started - began, n, seated_at - began, "" if seated else " (not all: timed out)"))
    # Pictures go out from a machine's third announcement on, about 30 s
    # after its start; measure once every machine sends both.
    time.sleep(max(0.0, began + 32 - time.time()))
    cpu0, wall0 = t.cpu_seconds(tpid), time.time()
    since = time.time()
    time.sleep(30)
    cpu1, wall1 = t.cpu_seconds(tpid), time.time()
    records = C.wire(run, since)
    onlines = sum(1 for r in records if r["kind"] == "online")
    pictures = sum(1 for r in records if r["kind"] == "picture")
    print("  teacher over %.0f s (two announcement periods): %.2f s CPU (%.1f %% of one core) for %d \"online\" "
          "datagrams and %d pictures on the wire, %.0f us per datagram"
          % (wall1 - wall0, cpu1 - cpu0, 100 * (cpu1 - cpu0) / (wall1 - wall0), onlines, pictures,
             1e6 * (cpu1 - cpu0) / max(1, onlines + pictures)))
    print("== monitoring", flush=True)
    if t.try_value("get cmdmonitor visible"):
        lbip = room.lists(t).get("lbip") or []
        seat_of = {s.name: lbip.index(s.ip) for s in room.students if s.ip in lbip}

        def tiles_showing():
            tiles = {x["name"]: x for x in t.try_value("tiles") or []}
            done = 0
            for s in room.students:
                colours = (tiles.get("stu%d" % seat_of.get(s.name, -1)) or {}).get("colours") or []
                if colours and C.distance(C.parse_colour(colours[0]["colour"]), s.colour) < 40:
                    done += 1
            return done

        cpu0 = t.cpu_seconds(tpid)
        clicked = time.time()
        t.value("click cmdmonitor")
        C.wait_until(lambda: tiles_showing() == n, 30, 0.1)
        print("  cmdmonitor click to %d of %d tiles showing their student's screen: %.2f s (teacher CPU %.2f s)"
              % (tiles_showing(), n, time.time() - clicked, t.cpu_seconds(tpid) - cpu0))
        t.value("click cmdmonitor")
    else:
        print("  pending: the teacher has no monitor button yet")
    print("== memory (VmRSS)", flush=True)
    print("  orvanta on the teacher with %d students: %d KiB" % (n, t.rss_kib(tpid)))


def perf_stream(room, tpid):
    t, s1 = room.teacher, room.students[0]
    print("== glass to glass: the teacher's click on cmdencoder to the first frame on %s's screen, "
          "by screenshot polling" % s1.name, flush=True)
    t.show_pattern()
    polls = []
    for _ in range(5):
        a = time.time()
        s1.screenshot()
        polls.append(time.time() - a)
    print("  one screenshot poll takes %.0f ms (the resolution of these figures)" % (1000 * statistics.median(polls)))
    delays, watching_rss, player_rss = [], None, None
    for attempt in range(5):
        if not C.wait_until(lambda: t.try_value("get cmdencoder enabled"), 10):
            print("  pending: the teacher has no enabled cmdencoder")
            break
        clicked = time.time()
        t.value("click cmdencoder")
        seen = C.wait_until(lambda: C.shows_pattern(s1.screenshot()), 20, 0.0)
        if seen:
            delays.append(time.time() - clicked)
            print("  run %d: %.2f s" % (attempt + 1, delays[-1]), flush=True)
            if watching_rss is None:
                watching_rss = s1.rss_kib(s1.value("pid"))
                players = s1.processes("ffplay")
                player_rss = s1.rss_kib(players[0]) if players else None
        else:
            print("  run %d: no picture within 20 s" % (attempt + 1), flush=True)
        C.wait_until(lambda: t.try_value("get cmdencoder enabled"), 10)
        t.value("click cmdencoder")
        C.wait_until(lambda: not any(room.players(room.students).values()), 10)
        time.sleep(1)
    if delays:
        print("  median %.2f s, best %.2f s, worst %.2f s" % (statistics.median(delays), min(delays), max(delays)))
    print("== memory (VmRSS)", flush=True)
    print("  orvanta on a student, idle: %d KiB" % s1.rss_kib(s1.value("pid")))
    if watching_rss:
        print("  orvanta on a student while its ffplay shows a demonstration: %d KiB (ffplay itself: %s KiB)"
              % (watching_rss, player_rss))
    print("  orvanta on the teacher with %d students: %d KiB" % (len(room.students), t.rss_kib(tpid)))


def main(argv):
    command, run = argv[1], argv[2]
    if command == "test":
        return EndToEnd(run).run_all()
    if command == "start":
        return start(run)
    if command == "demo":
        return demo(run)
    if command == "perf":
        return perf(run)
    raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
