/*
 * Checks the caption strings of both builds and the braced text form of GUIDs.
 */
#include "core/captions.h"
#include "core/guid_text.h"

#include <gtest/gtest.h>

TEST(Captions, BothBuilds)
{
    const Captions w = captions_for(Build::Windows);
    const Captions l = captions_for(Build::Linux);
    struct Case {
        std::string Captions::*field;
        const char* windows;
        const char* linux_;
    };
    // Each row pairs a Captions member pointer with its Windows and Linux text. Only the Windows
    // captions carry & shortcut markers, and Linux has no exit suffix.
    const Case cases[] = {
        {&Captions::playstr, "收看(&S)", "收看"},
        {&Captions::playing, "接收中...", "收看中.."},
        {&Captions::encodestr, "教师演示(&D)", "教师演示"},
        {&Captions::encoding, "演示中(&Q)...", "演示中.."},
        {&Captions::encode_mp4_str, "演示录屏", "演示录屏"},
        {&Captions::recordstr, "录音", "录音"},
        {&Captions::recording, "录音中...", "录音中..."},
        {&Captions::exit_suffix, "(&X)", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(w.*c.field, c.windows);
        EXPECT_EQ(l.*c.field, c.linux_);
    }
}

TEST(GuidText, RegistryFormFromFields)
{
    GuidFields g{0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
    EXPECT_EQ(guid_text(g), "{0123ABCD-4567-89EF-FEDC-BA9876543210}");
    // The sixteen bytes in order yield the same text, so the first three fields are read most
    // significant byte first.
    const std::array<std::uint8_t, 16> uuid = {0x01, 0x23, 0xAB, 0xCD, 0x45, 0x67, 0x89, 0xEF,
                                               0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    EXPECT_EQ(guid_text(guid_fields_from_uuid_bytes(uuid)), "{0123ABCD-4567-89EF-FEDC-BA9876543210}");
}
