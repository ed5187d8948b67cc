// Reading "config.json" at start-up and writing it back.
#include "app/tfrmmain.h"
#include "core/config.h"

#include <QFile>
#include <QMessageBox>
#include <QSaveFile>

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

void Tfrmmain::read_configuration()
{
    std::optional<std::string> bytes;
    QFile file(jsonfile);
    if (file.exists()) {
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray all = file.readAll();
            bytes = std::string(all.constData(), size_t(all.size()));
        } else {
            // An unreadable file counts as one that holds no JSON.
            log("config.json: " + file.errorString());
            bytes = std::string();
        }
    }

    const ConfigRead r = read_config(bytes, jsonfile.toStdString());
    for (const auto& line : r.log)
        log(qs(line));
    jcfg = r.jcfg;
    jip = r.has_ip_array;
    classname = qs(r.fields.classname);
    myname = qs(r.fields.myname);
    totalnumber = r.fields.totalnumber;
    linenumber = r.fields.linenumber;
    idteacher = r.fields.idteacher;
    idrecordmp4 = r.fields.idrecordmp4;
    mp4folder = qs(r.fields.mp4folder);
    iddebug = r.fields.iddebug;

    for (const auto& seat : r.seats)
        seats.add_config_seat(seat.ip, seat.name);
    mirror_seat_lists();
}

bool Tfrmmain::write_configuration()
{
    if (!jcfg)
        return true;
    const std::string text = write_json(*jcfg);
    const QByteArray bytes(text.data(), qsizetype(text.size()));

    // A temporary file renamed over the old one: a crash or a full disk never
    // leaves a half-written configuration behind.
    QSaveFile safe(jsonfile);
    if (safe.open(QIODevice::WriteOnly) && safe.write(bytes) == bytes.size() && safe.commit())
        return true;
    QString reason = safe.errorString();
    safe.cancelWriting();

    // A folder that allows no new file may still allow rewriting this one.
    QFile direct(jsonfile);
    if (direct.exists() && direct.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
        direct.write(bytes) == bytes.size() && direct.flush())
        return true;
    if (direct.isOpen())
        reason = direct.errorString();

    QMessageBox::warning(this, windowTitle(),
                         "无法保存设置文件 " + jsonfile + "：" + reason + "\n本次运行中新的设置仍然有效。");
    return false;
}
