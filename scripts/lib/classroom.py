"""Helpers for the classroom: the machines, driving them, and their screens.

A classroom lives in a run folder (build/classroom/run by default):

  hosts.json           every machine: name, address, class, role, desktop colour
  hosts.txt            "name address" per line, for the shell side
  wire.log             every datagram seen on port 9022 from the bridge, one JSON line each
  hosts/<name>/        one folder per machine:
      work/            its working folder: its copy of orvanta and its config.json
      control.sock     the program's test control channel
      agent.fifo       commands to run inside the machine (its own namespaces)
      shutdown.log     what the `shutdown` stand-in was asked to do, with the time

Run as a script it offers the small commands that scripts/classroom uses:
prepare, listen, ctl, exec, shot, start, pattern.
"""

import colorsys
import json
import os
import socket
import struct
import sys
import time
import zlib

LIB = os.path.dirname(os.path.abspath(__file__))
SUBNET = "10.77.0"
BRIDGE_ADDRESS = SUBNET + ".1"
CONTROL_PORT = 9022
CLASS = "三年二班"
OTHER_CLASS = "四年一班"
SCREEN = (1280, 720)

# The known picture put on the teacher's screen: eight coloured blocks of
# 100 x 100 in two rows, shown at PATTERN_AT.
PATTERN_COLOURS = [
    (230, 30, 30), (30, 200, 30), (30, 30, 230), (240, 220, 20),
    (20, 210, 220), (220, 30, 210), (245, 245, 245), (250, 140, 0),
]
PATTERN_BLOCK = 100
PATTERN_COLUMNS = 4
PATTERN_SIZE = (PATTERN_BLOCK * PATTERN_COLUMNS, PATTERN_BLOCK * 2)
PATTERN_AT = (840, 130)


# ---- the machines --------------------------------------------------------------

def student_colour(i):
    """A desktop colour per student, far from the pattern's saturated colours."""
    hue = (0.58 + i * 0.618034) % 1.0
    r, g, b = colorsys.hsv_to_rgb(hue, 0.55, 0.70)
    return (int(r * 255), int(g * 255), int(b * 255))


def hex_colour(c):
    return "#%02x%02x%02x" % c


def parse_colour(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def distance(a, b):
    return sum((x - y) ** 2 for x, y in zip(a, b)) ** 0.5


def classroom_plan(students):
    """The machines of a classroom: one teacher, the students, and one machine
    of another class on the same bridge."""
    seats = max(8, students)
    rows = 2 if seats <= 8 else 4
    hosts = [dict(name="teacher", ip=SUBNET + ".10", classname=CLASS, teacher=True,
                  myname="王老师", colour=(47, 79, 79), seats=seats, rows=rows)]
    for i in range(students):
        hosts.append(dict(name="student%d" % (i + 1), ip="%s.%d" % (SUBNET, 11 + i), classname=CLASS,
                          teacher=False, myname="学生%02d" % (i + 1), colour=student_colour(i),
                          seats=32, rows=4))
    hosts.append(dict(name="other", ip=SUBNET + ".200", classname=OTHER_CLASS, teacher=False,
                      myname="别班学生", colour=(128, 128, 128), seats=32, rows=4))
    return hosts


def prepare(run, build, students):
    """Writes the run folder: one working folder per machine with its own copy
    of the program and its config.json."""
    program = os.path.join(build, "bin", "orvanta")
    if not os.path.exists(program):
        raise SystemExit("no program at %s: build first (cmake --build %s)" % (program, build))
    hosts = classroom_plan(students)
    os.makedirs(os.path.join(run, "hosts"), exist_ok=True)
    for h in hosts:
        d = os.path.join(run, "hosts", h["name"])
        work = os.path.join(d, "work")
        os.makedirs(os.path.join(work, "recordings"), exist_ok=True)
        # The program and the files that belong beside it.
        for entry in os.listdir(os.path.join(build, "bin")):
            src = os.path.join(build, "bin", entry)
            if os.path.isfile(src):
                dst = os.path.join(work, entry)
                with open(src, "rb") as fi, open(dst, "wb") as fo:
                    fo.write(fi.read())
                os.chmod(dst, os.stat(src).st_mode & 0o777)
        config = {"app": "orvanta", "classname": h["classname"], "iamteacher": h["teacher"],
                  "myname": h["myname"], "totalnumber": h["seats"], "linenumber": h["rows"],
                  "idrecordmp4": False, "mp4folder": os.path.join(work, "recordings") + "/"}
        with open(os.path.join(work, "config.json"), "w", encoding="utf-8") as f:
            json.dump(config, f, ensure_ascii=False, separators=(",", ":"))
        with open(os.path.join(d, "colour"), "w") as f:
            f.write(hex_colour(h["colour"]) + "\n")
    with open(os.path.join(run, "hosts.json"), "w", encoding="utf-8") as f:
        json.dump(hosts, f, ensure_ascii=False, indent=1)
    with open(os.path.join(run, "hosts.txt"), "w") as f:
        for h in hosts:
            f.write("%s %s\n" % (h["name"], h["ip"]))
    write_xwd(os.path.join(run, "pattern.xwd"), *pattern_image(), name="classroom-pattern")


class Host:
    """One machine of the classroom, seen from outside its namespaces."""

    def __init__(self, run, plan):
        run = os.path.abspath(run)
        self.run = run
        self.plan = plan
        self.name = plan["name"]
        self.ip = plan["ip"]
        self.colour = tuple(plan["colour"])
        self.dir = os.path.join(run, "hosts", self.name)
        self.work = os.path.join(self.dir, "work")
        self._control = None
        self._requests = 0

    def __repr__(self):
        return self.name

    # -- running commands inside the machine --------------------------------------

    def exec(self, script, timeout=30):
        """Runs a shell script inside the machine (its network, mounts, process
        list and display) and returns (exit status, output)."""
        self._requests += 1
        rid = "%d-%d-%d" % (os.getpid(), self._requests, int(time.time() * 1000))
        agent = os.path.join(self.dir, "agent")
        path = os.path.join(agent, rid)
        with open(path + ".sh", "w", encoding="utf-8") as f:
            f.write(script)
        with open(os.path.join(self.dir, "agent.fifo"), "w") as f:
            f.write(rid + "\n")
        deadline = time.time() + timeout
        while not os.path.exists(path + ".rc"):
            if time.time() > deadline:
                raise TimeoutError("%s: no answer to %r" % (self.name, script))
            time.sleep(0.01)
        with open(path + ".rc") as f:
            rc = int(f.read().strip() or "1")
        with open(path + ".out", encoding="utf-8", errors="replace") as f:
            out = f.read()
        for ext in (".sh", ".rc", ".out"):
            try:
                os.unlink(path + ext)
            except FileNotFoundError:
                pass
        return rc, out

    def sh(self, script, timeout=30):
        rc, out = self.exec(script, timeout)
        if rc != 0:
            raise RuntimeError("%s: %r failed (%d): %s" % (self.name, script, rc, out))
        return out

    def processes(self, name):
        """Ids of the live processes called `name` (zombies left out)."""
        out = self.sh("ps -eo pid=,stat=,comm=")
        pids = []
        for line in out.splitlines():
            parts = line.split(None, 2)
            if len(parts) == 3 and parts[2] == name and not parts[1].startswith("Z"):
                pids.append(int(parts[0]))
        return pids

    def command_line(self, pid):
        rc, out = self.exec("tr '\\0' ' ' < /proc/%d/cmdline" % pid)
        return out if rc == 0 else ""

    def rss_kib(self, pid):
        rc, out = self.exec("grep VmRSS /proc/%d/status" % pid)
        return int(out.split()[1]) if rc == 0 and out.strip() else None

    def cpu_seconds(self, pid):
        rc, out = self.exec("cat /proc/%d/stat; getconf CLK_TCK" % pid)
        if rc != 0:
            return None
        lines = out.split("\n")
        fields = lines[0].rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / int(lines[1])

    # -- the program ---------------------------------------------------------------

    def start_program(self):
        """Starts this machine's orvanta from its working folder, with the test
        control channel on, once its shutdown stand-in is seen in place."""
        sock = os.path.join(self.dir, "control.sock")
        self.close_control()
        rc, out = self.exec("source %s\nwhy=$(check_shutdown_stand_in /tmp/stubs/shutdown) || { echo \"$why\"; exit 3; }\n"
                            "cd %s\nrm -f %s\nORVANTA_TEST_CONTROL=%s nohup ./orvanta >>%s/orvanta.log 2>&1 </dev/null &\n"
                            "echo $! > %s/orvanta.pid\n"
                            % (q(os.path.join(LIB, "stage-host.sh")), q(self.work), q(sock), q(sock),
                               q(self.dir), q(self.dir)))
        if rc == 3:
            raise SystemExit("classroom: orvanta does not start on %s: %s" % (self.name, out.strip()))
        if rc != 0:
            raise RuntimeError("%s: starting orvanta failed (%d): %s" % (self.name, rc, out))

    def program_pid(self):
        """The program's id inside the machine, or None when it has ended."""
        try:
            with open(os.path.join(self.dir, "orvanta.pid")) as f:
                pid = int(f.read().strip())
        except (FileNotFoundError, ValueError):
            return None
        return pid if pid in self.processes("orvanta") else None

    def control(self, command, timeout=10):
        """Sends one command on the test control channel; returns the reply."""
        for attempt in (0, 1):
            try:
                if self._control is None:
                    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                    s.settimeout(timeout)
                    s.connect(os.path.join(self.dir, "control.sock"))
                    self._control = (s, s.makefile("rb"))
                s, f = self._control
                s.sendall(command.encode("utf-8") + b"\n")
                line = f.readline()
                if not line:
                    raise ConnectionError("channel closed")
                return json.loads(line)
            except (OSError, ConnectionError):
                self.close_control()
                if attempt:
                    raise
        raise ConnectionError("unreachable")

    def value(self, command):
        reply = self.control(command)
        if not reply.get("ok"):
            raise ControlError(self.name, command, reply.get("error"))
        return reply.get("value")

    def try_value(self, command, default=None):
        try:
            return self.value(command)
        except (ControlError, OSError):
            return default

    def reachable(self):
        try:
            return self.value("ping") == "pong"
        except (ControlError, OSError):
            return False

    def close_control(self):
        if self._control:
            try:
                self._control[0].close()
            except OSError:
                pass
        self._control = None

    def log(self):
        return self.try_value("log", "") or ""

    # -- the screen ----------------------------------------------------------------

    def screenshot(self):
        """The whole display, taken inside the machine as one image of the
        root window. (xwd -root also asks for the attributes of every window
        on the screen, and fails when one of them closes meanwhile, as a
        player does when a demonstration ends.)"""
        xwd = os.path.join(self.dir, "screen.xwd")
        self.sh("ffmpeg -nostdin -loglevel error -y -f x11grab -draw_mouse 0 -i :0 -frames:v 1 "
                "-c:v xwd -pix_fmt bgr0 -f image2 %s" % q(xwd))
        with open(xwd, "rb") as f:
            return read_xwd(f.read())

    def show_pattern(self):
        """Puts the known picture on this machine's screen, above every window."""
        self.sh("xwud -in %s -geometry +%d+%d -noclick >/dev/null 2>&1 </dev/null &\necho $! > %s/pattern.pid\n"
                % (q(os.path.join(self.run, "pattern.xwd")), PATTERN_AT[0], PATTERN_AT[1], q(self.dir)))

    def raise_pattern(self):
        self.exec("xdotool search --name classroom-pattern windowraise >/dev/null 2>&1")

    def hide_pattern(self):
        self.exec("kill $(cat %s/pattern.pid) 2>/dev/null; rm -f %s/pattern.pid" % (q(self.dir), q(self.dir)))

    def shutdown_calls(self):
        try:
            with open(os.path.join(self.dir, "shutdown.log")) as f:
                return [line.split() for line in f if line.strip()]
        except FileNotFoundError:
            return []


class ControlError(Exception):
    def __init__(self, host, command, error):
        super().__init__("%s: %s: %s" % (host, command, error))
        self.error = error or ""


def q(text):
    return "'" + str(text).replace("'", "'\\''") + "'"


def load_hosts(run):
    path = os.path.join(run, "hosts.json")
    try:
        with open(path, encoding="utf-8") as f:
            return [Host(run, plan) for plan in json.load(f)]
    except FileNotFoundError:
        raise SystemExit("classroom: no %s: the classroom has not written its run folder (yet), "
                         "or it cannot be seen from here" % path) from None


def wire(run, since=0.0):
    """The datagrams seen on the bridge since the given time."""
    records = []
    try:
        with open(os.path.join(run, "wire.log"), encoding="utf-8") as f:
            for line in f:
                try:
                    r = json.loads(line)
                except ValueError:
                    continue
                if r["t"] >= since:
                    records.append(r)
    except FileNotFoundError:
        pass
    return records


def wait_until(condition, timeout, interval=0.2):
    """Polls `condition` until it gives a true value or the time is up; returns
    the last value."""
    deadline = time.time() + timeout
    while True:
        value = condition()
        if value or time.time() > deadline:
            return value
        time.sleep(interval)


# ---- pictures --------------------------------------------------------------------

class Image:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def mean(self, x, y, w, h):
        """Mean colour of a rectangle."""
        n, r, g, b = 0, 0, 0, 0
        for yy in range(max(0, y), min(self.height, y + h)):
            row = self.rgb[(yy * self.width + max(0, x)) * 3:(yy * self.width + min(self.width, x + w)) * 3]
            r += sum(row[0::3])
            g += sum(row[1::3])
            b += sum(row[2::3])
            n += len(row) // 3
        return (r // n, g // n, b // n) if n else (0, 0, 0)

    def save_png(self, path):
        raw = b"".join(b"\x00" + bytes(self.rgb[y * self.width * 3:(y + 1) * self.width * 3])
                       for y in range(self.height))

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data
                    + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

        png = (b"\x89PNG\r\n\x1a\n"
               + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
               + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
        tmp = path + ".part"
        with open(tmp, "wb") as f:
            f.write(png)
        os.replace(tmp, path)


def read_xwd(data):
    """Decodes an xwd dump of a true-colour screen (24 or 32 bits per pixel)."""
    h = struct.unpack(">25I", data[:100])
    header_size, width, height = h[0], h[4], h[5]
    byte_order, bpp, bytes_per_line, ncolors = h[7], h[11], h[12], h[19]
    masks = h[14:17]
    if bpp not in (24, 32):
        raise ValueError("xwd with %d bits per pixel" % bpp)
    size = bpp // 8
    start = header_size + ncolors * 12
    pixels = data[start:start + bytes_per_line * height]
    if bytes_per_line != width * size:
        pixels = b"".join(pixels[y * bytes_per_line:y * bytes_per_line + width * size] for y in range(height))
    # Byte position of each channel inside a pixel.
    positions = []
    for mask in masks:
        index = ((mask & -mask).bit_length() - 1) // 8
        positions.append(index if byte_order == 0 else size - 1 - index)
    rgb = bytearray(width * height * 3)
    for channel, pos in enumerate(positions):
        rgb[channel::3] = pixels[pos::size]
    return Image(width, height, rgb)


def write_xwd(path, width, height, rgb, name="picture"):
    """Writes a true-colour xwd file (what xwd itself writes for a 24-bit screen)."""
    window_name = name.encode() + b"\x00"
    header_size = 100 + len(window_name)
    header = struct.pack(">25I", header_size, 7, 2, 24, width, height, 0, 0, 32, 0, 32, 32, width * 4,
                         4, 0xFF0000, 0xFF00, 0xFF, 8, 256, 0, width, height, 0, 0, 0)
    pixels = bytearray(width * height * 4)
    pixels[2::4] = rgb[0::3]
    pixels[1::4] = rgb[1::3]
    pixels[0::4] = rgb[2::3]
    with open(path, "wb") as f:
        f.write(header + window_name + bytes(pixels))


def pattern_image():
    w, h = PATTERN_SIZE
    rgb = bytearray(w * h * 3)
    for y in range(h):
        for bx in range(PATTERN_COLUMNS):
            c = PATTERN_COLOURS[(y // PATTERN_BLOCK) * PATTERN_COLUMNS + bx]
            i = (y * w + bx * PATTERN_BLOCK) * 3
            rgb[i:i + PATTERN_BLOCK * 3] = bytes(c) * PATTERN_BLOCK
    return w, h, rgb


def pattern_blocks(image, at=PATTERN_AT):
    """The colour measured in the middle of each block where the pattern should be."""
    measured = []
    for k, expected in enumerate(PATTERN_COLOURS):
        x = at[0] + (k % PATTERN_COLUMNS) * PATTERN_BLOCK + 30
        y = at[1] + (k // PATTERN_COLUMNS) * PATTERN_BLOCK + 30
        measured.append((expected, image.mean(x, y, 40, 40)))
    return measured


def shows_pattern(image, tolerance=70):
    """True when every block of the known picture is where it belongs."""
    return all(distance(e, m) <= tolerance for e, m in pattern_blocks(image))


def dominated_by(image, colour, tolerance=50):
    """True when the screen, away from the top bar, shows the given colour."""
    spots = [(100, 300), (300, 600), (640, 400), (1000, 250), (1150, 620)]
    return all(distance(image.mean(x, y, 30, 30), colour) <= tolerance for x, y in spots)


# ---- the wire ---------------------------------------------------------------------

def listen(run):
    """Logs every datagram that reaches the bridge on the control port."""
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    s.bind(("0.0.0.0", CONTROL_PORT))
    with open(os.path.join(run, "wire.log"), "a", encoding="utf-8") as log:
        while True:
            data, (src, _port) = s.recvfrom(1 << 17)
            t = time.time()
            record = {"t": t, "src": src, "len": len(data)}
            try:
                message = json.loads(data.decode("utf-8"))
                record["kind"] = message.get("cmd") if isinstance(message, dict) else None
                record["text"] = data.decode("utf-8")
            except ValueError:
                record["kind"] = "picture" if data[:8] == b"\x89PNG\r\n\x1a\n" else "other"
            log.write(json.dumps(record, ensure_ascii=False) + "\n")
            log.flush()


# ---- command line -------------------------------------------------------------------

def host_named(run, name):
    for h in load_hosts(run):
        if h.name == name:
            return h
    raise SystemExit("no machine %s (machines: %s)" % (name, " ".join(h.name for h in load_hosts(run))))


def main(argv):
    command, run = argv[1], argv[2]
    if command == "prepare":
        prepare(run, argv[3], int(argv[4]))
    elif command == "listen":
        listen(run)
    elif command == "ctl":
        print(json.dumps(host_named(run, argv[3]).control(" ".join(argv[4:])), ensure_ascii=False))
    elif command == "exec":
        rc, out = host_named(run, argv[3]).exec(" ".join(argv[4:]))
        sys.stdout.write(out)
        return rc
    elif command == "shot":
        host = host_named(run, argv[3])
        out = argv[4] if len(argv) > 4 else os.path.join(os.path.dirname(run), host.name + ".png")
        host.screenshot().save_png(out)
        print(out)
    elif command == "start":
        host_named(run, argv[3]).start_program()
    else:
        raise SystemExit("unknown command " + command)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
