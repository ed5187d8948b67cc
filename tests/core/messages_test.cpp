/*
 * Tests the exact text build_message sends for each message kind and the cmd name of each kind.
 * Online, Offline, OnBroading and MonitorMode carry guid, cmd, classname and myname. On and Off
 * add "count":100 after the first guid and repeat guid after cmd. IamTeacher, Shutdown and the two
 * recorder kinds carry only guid, cmd and classname. Text is escaped with '/' as "\/", while
 * Chinese stays raw.
 */
#include "core/messages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A guid in braces, sent unchanged as text.
const std::string g = "{0123ABCD-4567-89EF-0123-456789ABCDEF}";

// from is given as guid, classname, myname, in the order the wire texts show them.
struct Case {
    MessageKind kind;
    Sender from;
    std::string wire;
};

const Case cases[] = {
    {MessageKind::Online, {g, "三班", "张三"},
     R"({"guid":"{0123ABCD-4567-89EF-0123-456789ABCDEF}","cmd":"online","classname":"三班","myname":"张三"})"},
    {MessageKind::Offline, {g, "A", "B"},
     R"({"guid":"{0123ABCD-4567-89EF-0123-456789ABCDEF}","cmd":"offline","classname":"A","myname":"B"})"},
    {MessageKind::OnBroading, {g, "A", "B"},
     R"({"guid":"{0123ABCD-4567-89EF-0123-456789ABCDEF}","cmd":"onbroading","classname":"A","myname":"B"})"},
    {MessageKind::MonitorMode, {g, "A", "B"},
     R"({"guid":"{0123ABCD-4567-89EF-0123-456789ABCDEF}","cmd":"monitormode","classname":"A","myname":"B"})"},
    {MessageKind::On, {g, "A", "B"},
     R"({"guid":"{0123ABCD-4567-89EF-0123-456789ABCDEF}","count":100,"cmd":"on","guid":"{0123ABCD-4567-89EF-0123-456789ABCDEF}","classname":"A","myname":"B"})"},
    {MessageKind::Off, {g, "A", "B"},
     R"({"guid":"{0123ABCD-4567-89EF-0123-456789ABCDEF}","count":100,"cmd":"off","guid":"{0123ABCD-4567-89EF-0123-456789ABCDEF}","classname":"A","myname":"B"})"},
    {MessageKind::IamTeacher, {g, "A", "B"},
     R"({"guid":"{0123ABCD-4567-89EF-0123-456789ABCDEF}","cmd":"iamteacher","classname":"A"})"},
    {MessageKind::Shutdown, {g, "A", "B"},
     R"({"guid":"{0123ABCD-4567-89EF-0123-456789ABCDEF}","cmd":"shutdown","classname":"A"})"},
    {MessageKind::RecorderBegin, {g, "A", "B"},
     R"({"guid":"{0123ABCD-4567-89EF-0123-456789ABCDEF}","cmd":"recorderbegin","classname":"A"})"},
    {MessageKind::RecorderEnd, {g, "A", "B"},
     R"({"guid":"{0123ABCD-4567-89EF-0123-456789ABCDEF}","cmd":"recorderend","classname":"A"})"},
    // Empty texts stay as empty strings; slashes and quotes are escaped,
    // Chinese stays raw UTF-8.
    {MessageKind::Online, {"", "", ""}, R"({"guid":"","cmd":"online","classname":"","myname":""})"},
    {MessageKind::On, {"", "", ""}, R"({"guid":"","count":100,"cmd":"on","guid":"","classname":"","myname":""})"},
    {MessageKind::Offline, {g, "1/2", "王/\"五\"\\"},
     R"({"guid":"{0123ABCD-4567-89EF-0123-456789ABCDEF}","cmd":"offline","classname":"1\/2","myname":"王\/\"五\"\\"})"},
    {MessageKind::Shutdown, {g, "a\tb\n", "ignored"},
     R"({"guid":"{0123ABCD-4567-89EF-0123-456789ABCDEF}","cmd":"shutdown","classname":"a\tb\n"})"},
};

// message_cmd in the failure message names the kind being checked.
TEST(Messages, WireBytesOfEveryKind)
{
    for (const auto& c : cases)
        EXPECT_EQ(build_message(c.kind, c.from), c.wire) << message_cmd(c.kind);
}

// Each of the ten kinds maps to the lower-case text that appears as "cmd" in its wire message.
TEST(Messages, CmdNames)
{
    const std::pair<MessageKind, std::string> table[] = {
        {MessageKind::Online, "online"},         {MessageKind::Offline, "offline"},
        {MessageKind::IamTeacher, "iamteacher"}, {MessageKind::On, "on"},
        {MessageKind::Off, "off"},               {MessageKind::OnBroading, "onbroading"},
        {MessageKind::MonitorMode, "monitormode"}, {MessageKind::Shutdown, "shutdown"},
        {MessageKind::RecorderBegin, "recorderbegin"}, {MessageKind::RecorderEnd, "recorderend"},
    };
    for (const auto& [kind, name] : table)
        EXPECT_EQ(message_cmd(kind), name);
}

}  // namespace
