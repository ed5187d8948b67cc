#pragma once
// Control messages: the exact text of each kind, as every machine of the
// class expects it on the wire.
#include <string>

enum class MessageKind {
    Online, Offline, IamTeacher, On, Off, OnBroading, MonitorMode, Shutdown, RecorderBegin, RecorderEnd
};

struct Sender {
    std::string guid;
    std::string classname;
    std::string myname;
};

// "cmd" value of a kind ("online", "iamteacher", ...).
const char* message_cmd(MessageKind kind);

// The compact JSON text of a message of this kind from this sender, with the
// kind's keys in their order ("on"/"off": guid, count 100, cmd, guid,
// classname, myname).
std::string build_message(MessageKind kind, const Sender& from);
