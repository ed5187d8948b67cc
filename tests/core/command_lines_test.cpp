/*
 * Tests the command lines built for ffmpeg, ffplay and helper tools on both builds, along with the
 * shell quoting they use. Also covers the check for an mp4 output, recording time stamps and the
 * delay step count. Linux lines end in " &:" and quote anything the shell could read as syntax,
 * while Windows lines double-quote file names.
 */
#include "core/command_lines.h"
#include "core/delay_steps.h"
#include "core/time_stamp.h"

#include <gtest/gtest.h>

namespace {

// These are the fixed parts around the size; each expected line is head, size, tail and an
// optional mp4 output.
const std::string win_head =
    "ffmpeg -threads 4 -f dshow -i audio=virtual-audio-capturer:video=screen-capture-recorder: -r 30 -c:v libx264 -s ";
const std::string win_tail = "  -b:v 2000k -f mpegts -tune zerolatency -preset ultrafast udp://234.234.234.234:7667";
const std::string lin_head = "ffmpeg -f alsa -i pulse -f x11grab -s ";
const std::string lin_tail =
    " -i :0.0 -r 30 -vcodec libx264  -b:v 2000k -preset:v ultrafast -tune:v zerolatency -f h264 -max_delay 1 -g 5 "
    "-b 7000000 udp://234.234.234.234:7667";

struct EncoderCase {
    Build build;
    double width, height;
    std::string mp4folder;     // recording when not "-"
    std::string expected;
};

TEST(CommandLines, EncoderLinesOfBothBuilds)
{
    const std::string stamp = "2024-06-30_14-05-09";
    // Widths like 1536.8 become 1536, and an empty folder gives a bare file name. A Linux path
    // with a space stays double-quoted, since it holds no character that needs single quotes.
    const EncoderCase cases[] = {
        {Build::Windows, 1920, 1080, "-", win_head + "1920x1080" + win_tail},
        {Build::Windows, 1536.8, 864.4, "-", win_head + "1536x864" + win_tail},
        {Build::Windows, 1920, 1080, "D:\\media\\",
         win_head + "1920x1080" + win_tail + " -f mp4 \"D:\\media\\2024-06-30_14-05-09.mp4\""},
        {Build::Windows, 1536.8, 864.4, "", win_head + "1536x864" + win_tail + " -f mp4 \"2024-06-30_14-05-09.mp4\""},
        {Build::Linux, 1920, 1080, "-", lin_head + "1920x1080" + lin_tail + " &:"},
        {Build::Linux, 1536.8, 864.4, "-", lin_head + "1536x864" + lin_tail + " &:"},
        {Build::Linux, 1920, 1080, "/home/t/录屏/",
         lin_head + "1920x1080" + lin_tail + " -f mp4 \"/home/t/录屏/2024-06-30_14-05-09.mp4\" &:"},
        {Build::Linux, 1536.8, 864.4, "/home/t/my videos/",
         lin_head + "1536x864" + lin_tail + " -f mp4 \"/home/t/my videos/2024-06-30_14-05-09.mp4\" &:"},
    };
    for (const auto& c : cases) {
        const std::string size = size_text(screen_dimension(c.width), screen_dimension(c.height));
        // The mp4 file name comes already quoted for the build, and encoder_command_line appends
        // it after -f mp4.
        const std::string file = c.mp4folder == "-" ? "" : mp4_recording_file(c.build, c.mp4folder, stamp);
        EXPECT_EQ(encoder_command_line(c.build, size, file), c.expected) << c.width << " " << c.mp4folder;
    }
}

TEST(CommandLines, PlayerLineEndsWithItsBlankAndTheLinuxEnding)
{
    const std::string line = "ffplay -window_title \"桌面分享\" -fs udp://234.234.234.234:7667 -fflags nobuffer "
                             "-analyzeduration 100000 ";
    // Both lines keep the trailing blank; Linux adds " &:" after it, which leaves two spaces.
    EXPECT_EQ(player_command_line(Build::Windows), line);
    EXPECT_EQ(player_command_line(Build::Linux), line + " &:");
}

TEST(CommandLines, ScreenDimensionsAreTruncatedNotRounded)
{
    EXPECT_EQ(screen_dimension(1536.8), 1536);
    EXPECT_EQ(screen_dimension(864.4), 864);
    EXPECT_EQ(screen_dimension(1919.999), 1919);
    EXPECT_EQ(screen_dimension(0), 0);
    // Negative sizes clamp to zero rather than truncating toward it.
    EXPECT_EQ(screen_dimension(-3.5), 0);
}

struct QuoteCase {
    std::string value;
    std::string word;            // shell_word
    std::string double_quoted;   // shell_double_quoted
};

TEST(CommandLines, ShellQuotingLeavesPlainPathsAloneAndDisarmsTheRest)
{
    // shell_word leaves words of plain characters bare, including UTF-8 text and a leading ~. It
    // single-quotes everything else, writing an inner ' as '\''. shell_double_quoted uses double
    // quotes unless the value holds $, a backtick, a double quote or a backslash, in which case it
    // falls back to the single-quoted form. An empty value becomes "".
    const QuoteCase cases[] = {
        {"", "", "\"\""},
        {"/home/t/media/", "/home/t/media/", "\"/home/t/media/\""},
        {"1920x1080", "1920x1080", "\"1920x1080\""},
        {"/home/老师/录屏/", "/home/老师/录屏/", "\"/home/老师/录屏/\""},
        {"/home/t/my videos/", "'/home/t/my videos/'", "\"/home/t/my videos/\""},
        {"/tmp/a;reboot", "'/tmp/a;reboot'", "\"/tmp/a;reboot\""},
        {"/tmp/$(reboot)/", "'/tmp/$(reboot)/'", "'/tmp/$(reboot)/'"},
        {"/tmp/`reboot`", "'/tmp/`reboot`'", "'/tmp/`reboot`'"},
        {"/tmp/a\"; reboot; \"", "'/tmp/a\"; reboot; \"'", "'/tmp/a\"; reboot; \"'"},
        {"/tmp/it's", "'/tmp/it'\\''s'", "\"/tmp/it's\""},
        {"/tmp/x'$(reboot)'", "'/tmp/x'\\''$(reboot)'\\'''", "'/tmp/x'\\''$(reboot)'\\'''"},
        {"D:\\media\\", "'D:\\media\\'", "'D:\\media\\'"},
        {"1920x1080&reboot", "'1920x1080&reboot'", "\"1920x1080&reboot\""},
        {"~/视频/", "~/视频/", "\"~/视频/\""},
        {"~/my videos/", "'~/my videos/'", "\"~/my videos/\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell_word(c.value), c.word) << c.value;
        EXPECT_EQ(shell_double_quoted(c.value), c.double_quoted) << c.value;
    }
}

TEST(CommandLines, LinuxLinesQuoteWhatCouldStartACommand)
{
    // The size text itself is quoted, and so is the whole mp4 path together with its name.
    EXPECT_EQ(encoder_command_line(Build::Linux, "1920x1080;reboot", ""),
              lin_head + "'1920x1080;reboot'" + lin_tail + " &:");
    EXPECT_EQ(mp4_recording_file(Build::Linux, "/tmp/$(reboot)/", "2024-06-30_14-05-09"),
              "'/tmp/$(reboot)/2024-06-30_14-05-09.mp4'");
    // The Windows build hands parameters to the program, not to a shell.
    EXPECT_EQ(mp4_recording_file(Build::Windows, "C:\\a $b\\", "s"), "\"C:\\a $b\\s.mp4\"");
}

TEST(CommandLines, HelperLines)
{
    // On Linux, quoted_file_name double-quotes a plain path, and recorder_command_line takes that
    // text as it is.
    const std::string mp3 = quoted_file_name(Build::Linux, "/home/t/media/2024-06-30_14-05-09.mp3");
    EXPECT_EQ(recorder_command_line(mp3), "nohup ffmpeg -f alsa -i pulse -codec:a libmp3lame -b:a 128k -f mp3 "
                                          "\"/home/t/media/2024-06-30_14-05-09.mp3\" -y  &:");
    EXPECT_EQ(mp3_conversion_command_line("recordfile.wav", "D:\\m e\\2024-06-30_14-05-09.mp3"),
              "ffmpeg -i recordfile.wav -codec:a libmp3lame -qscale:a 3 -f mp3 \"D:\\m e\\2024-06-30_14-05-09.mp3\"");
    // The help viewer line ends in a bare &, while the folder line ends in " &:". An empty folder
    // leaves two blanks after nautilus.
    EXPECT_EQ(help_viewer_command_line("/opt/orvanta/手册.pdf"), "evince /opt/orvanta/手册.pdf &");
    EXPECT_EQ(help_viewer_command_line("/opt/my app/a.pdf"), "evince '/opt/my app/a.pdf' &");
    EXPECT_EQ(folder_command_line("/home/t/media/"), "nautilus /home/t/media/ &:");
    EXPECT_EQ(folder_command_line(""), "nautilus  &:");
    EXPECT_EQ(folder_command_line("~/视频/"), "nautilus ~/视频/ &:");
    EXPECT_EQ(folder_command_line("/tmp/a&&reboot"), "nautilus '/tmp/a&&reboot' &:");
    EXPECT_EQ(chmod_command_line("/home/t/Desktop/orvanta.desktop"), "chmod u+x /home/t/Desktop/orvanta.desktop");
    EXPECT_EQ(chmod_command_line("/home/t/桌面 x/orvanta.desktop"), "chmod u+x '/home/t/桌面 x/orvanta.desktop'");
    // capture_size_command_line is a fixed string that writes xrandr's output to screensize.txt.
    EXPECT_STREQ(capture_size_command_line, "xrandr > screensize.txt");
}

TEST(CommandLines, OnlyALineWithAnMp4OutputWritesAnMp4)
{
    struct Case {
        std::string line;
        bool mp4;
    };
    // Only a separate -f followed by the word mp4 counts, wherever it stands among the arguments;
    // -fmp4 or an mp3 output does not.
    const Case cases[] = {
        {encoder_command_line(Build::Linux, "1920x1080", mp4_recording_file(Build::Linux, "/m/", "s")), true},
        {encoder_command_line(Build::Windows, "1920x1080", mp4_recording_file(Build::Windows, "D:\\m\\", "s")), true},
        {encoder_command_line(Build::Linux, "1920x1080", ""), false},
        {encoder_command_line(Build::Windows, "1920x1080", ""), false},
        {recorder_command_line("\"/m/a.mp3\""), false},
        {player_command_line(Build::Linux), false},
        // A program's arguments, as the process list joins them.
        {"ffmpeg -f x11grab -i :0.0 -f h264 udp://234.234.234.234:7667 -f mp4 /m/a b.mp4", true},
        {"ffmpeg -i a.mp4 -f mp3 b.mp3", false},
        {"ffmpeg -f mp4", true},
        {"ffmpeg -fmp4 x", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(writes_mp4(c.line), c.mp4) << c.line;
}

TEST(TimeStamp, NamesRecordingsByDateAndTime)
{
    // Each part is zero-padded, the year to four digits, as 999 shows.
    EXPECT_EQ(recording_time_stamp({2024, 6, 30, 14, 5, 9}), "2024-06-30_14-05-09");
    EXPECT_EQ(recording_time_stamp({2031, 12, 1, 0, 0, 0}), "2031-12-01_00-00-00");
    EXPECT_EQ(recording_time_stamp({999, 1, 2, 23, 59, 59}), "0999-01-02_23-59-59");
}

TEST(PDelaySteps, TenMillisecondStepsNeverFewerThanOne)
{
    struct Case { int ms; int steps; };
    // Gives one step per whole 10 ms plus one, and anything below 10 ms gives one: 109 gives 10 +
    // 1 = 11, and 110 gives 12.
    const Case cases[] = {{0, 1}, {-1, 1}, {-500, 1}, {9, 1}, {10, 2}, {100, 11}, {109, 11}, {110, 12},
                          {200, 21}, {300, 31}, {500, 51}};
    for (const auto& c : cases)
        EXPECT_EQ(pdelay_steps(c.ms), c.steps) << c.ms;
}

}  // namespace
