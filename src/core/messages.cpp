/*
 * Turns a message kind and its sender into the compact JSON text sent between machines.
 * message_cmd maps each kind to its "cmd" word. build_message appends the sender's fields to an
 * ordered object in the layout of the kind's group, then hands the object to write_json; members
 * keep their append order and duplicate keys are kept.
 */
#include "core/messages.h"

#include "core/json_document.h"

const char* message_cmd(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Online: return "online";
    case MessageKind::Offline: return "offline";
    case MessageKind::IamTeacher: return "iamteacher";
    case MessageKind::On: return "on";
    case MessageKind::Off: return "off";
    case MessageKind::OnBroading: return "onbroading";
    case MessageKind::MonitorMode: return "monitormode";
    case MessageKind::Shutdown: return "shutdown";
    case MessageKind::RecorderBegin: return "recorderbegin";
    case MessageKind::RecorderEnd: return "recorderend";
    }
    // Reached only for a value outside the listed enumerators, which then gets an empty "cmd".
    return "";
}

std::string build_message(MessageKind kind, const Sender& from)
{
    JsonValue msg = JsonValue::object();
    switch (kind) {
    case MessageKind::On:
    case MessageKind::Off:
        // "guid" twice and a "count" nobody reads: older receivers expect
        // exactly this layout.
        msg.append("guid", JsonValue::string(from.guid));
        msg.append("count", JsonValue::number(100));
        msg.append("cmd", JsonValue::string(message_cmd(kind)));
        msg.append("guid", JsonValue::string(from.guid));
        msg.append("classname", JsonValue::string(from.classname));
        msg.append("myname", JsonValue::string(from.myname));
        break;
    case MessageKind::Online:
    case MessageKind::Offline:
    case MessageKind::OnBroading:
    case MessageKind::MonitorMode:
        // An "online" from guid g, class c and name m gives
        // {"guid":"g","cmd":"online","classname":"c","myname":"m"}.
        msg.append("guid", JsonValue::string(from.guid));
        msg.append("cmd", JsonValue::string(message_cmd(kind)));
        msg.append("classname", JsonValue::string(from.classname));
        msg.append("myname", JsonValue::string(from.myname));
        break;
    case MessageKind::IamTeacher:
    case MessageKind::Shutdown:
    case MessageKind::RecorderBegin:
    case MessageKind::RecorderEnd:
        msg.append("guid", JsonValue::string(from.guid));
        msg.append("cmd", JsonValue::string(message_cmd(kind)));
        msg.append("classname", JsonValue::string(from.classname));
        break;
    }
    return write_json(msg);
}
