// frayline-render's command line, in-process: what each argument list asks
// for, what each bad one is told, and how parameter keys meet the names the
// plugin gives.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tools/CommandLine.h"
#include "tools/Effect.h"
#include "tools/FramePattern.h"

namespace frayline {
namespace {

using Mode = Options::Mode;
using Arguments = std::vector<std::string>;

// Runs the action and returns the text of the UsageError it throws, or a marker when it returns
// without throwing; any other exception type passes straight through to the calling test.
std::string UsageMessage(const std::function<void()>& action)
{
    try {
        action();
    } catch (const UsageError& error) {
        return error.what();
    }
    // None of the expected messages occurs in this marker, so a case that parses without error
    // fails the substring check in the error test, and the marker is printed there.
    return "(no UsageError)";
}

// Each case pairs an argument list with checks on the parsed Options. The lists start at the first
// option, so they hold no program name, and each check looks only at the fields that matter for
// its case.
TEST(CommandLine, AcceptedArgumentsAndWhatTheyMean)
{
    struct Case {
        Arguments arguments;
        std::function<void(const Options&)> check;
    };
    const Case cases[] = {
        {{"-o", "out.png"},
         [](const Options& o) {
             // With only -o given, the other fields show their defaults: a still picture, no
             // input, no plugin, time 0 and not quiet.
             EXPECT_EQ(o.mode, Mode::Still);
             EXPECT_EQ(o.input, "");
             EXPECT_EQ(o.output, "out.png");
             EXPECT_EQ(o.plugin, "");
             EXPECT_EQ(o.at, 0.0);
             EXPECT_FALSE(o.quiet);
         }},
        {{"in.png", "--output=out.png", "--plugin", "p.so", "--at", "0.5", "-q"},
         [](const Options& o) {
             EXPECT_EQ(o.input, "in.png");
             EXPECT_EQ(o.output, "out.png");
             EXPECT_EQ(o.plugin, "p.so");
             // 0.5 is exact in binary, so exact equality on the double is sound.
             EXPECT_EQ(o.at, 0.5);
             EXPECT_TRUE(o.quiet);
         }},
        // Keys stay as written; values are numbers with blanks allowed.
        {{"--set", " X Distortion=0.8", "--set=4= 1e-1 ", "-o", "o.png"},
         [](const Options& o) {
             ASSERT_EQ(o.settings.size(), 2u);
             // The key keeps its leading blank here; trimming and case are left to
             // Effect::Resolve, as the plugin-name test below shows.
             EXPECT_EQ(o.settings[0].key, " X Distortion");
             EXPECT_EQ(o.settings[0].value, 0.8f);
             EXPECT_EQ(o.settings[1].key, "4");
             // In "--set=4= 1e-1 " the first '=' ends the option name and the next one splits key
             // from value, so the key is "4" and the blank-padded " 1e-1 " parses to the float
             // nearest 0.1.
             EXPECT_EQ(o.settings[1].value, 0.1f);
         }},
        {{"--frames", "12", "--fps", "25", "-o", "f.png"},
         [](const Options& o) {
             EXPECT_EQ(o.mode, Mode::Frames);
             EXPECT_EQ(o.frames, 12u);
             EXPECT_EQ(o.fps, 25.0);
             // fpsGiven records that --fps was written, which the value alone cannot show because
             // the default, as the next case shows, is also a plain number (30).
             EXPECT_TRUE(o.fpsGiven);
         }},
        {{"--frames", "2", "-o", "f.png"},
         [](const Options& o) {
             EXPECT_EQ(o.fps, 30.0);
             EXPECT_FALSE(o.fpsGiven);
         }},
        {{"--raw", "1920x1080"},
         [](const Options& o) {
             // --raw needs no -o; the error cases show that it writes to standard output and
             // rejects both an output file and an input file.
             EXPECT_EQ(o.mode, Mode::Raw);
             EXPECT_EQ(o.rawWidth, 1920u);
             EXPECT_EQ(o.rawHeight, 1080u);
         }},
        {{"--raw=7X5", "--fps", "30"},
         [](const Options& o) {
             // The "--raw=" form and a capital X as separator are both accepted, and --fps may
             // pace --raw.
             EXPECT_EQ(o.rawWidth, 7u);
             EXPECT_EQ(o.rawHeight, 5u);
         }},
        {{"--sweep", "Frequence=0:1:5", "-o", "s.png"},
         [](const Options& o) {
             EXPECT_EQ(o.mode, Mode::Sweep);
             EXPECT_EQ(o.sweep.key, "Frequence");
             // FROM:TO:COUNT gives COUNT evenly spaced values that include both ends: (1 - 0) / (5
             // - 1) = 0.25 per step. Each value is exact in float, so vector equality works.
             EXPECT_EQ(o.sweep.Values(), (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));
         }},
        {{"--sweep", "Random Mode=1:0:2", "-o", "s.png"},
         [](const Options& o) {
             // FROM above TO steps downward; with a count of 2 only the two ends remain, 1 then 0.
             EXPECT_EQ(o.sweep.Values(), (std::vector<float>{1.0f, 0.0f}));
         }},
        {{"--sweep", "3=0.3:9:1", "-o", "s.png"},
         [](const Options& o) { EXPECT_EQ(o.sweep.Values(), (std::vector<float>{0.3f})); }},
        {{"--list", "--set", "0=1"}, [](const Options& o) { EXPECT_EQ(o.mode, Mode::List); }},
        {{"--help", "--whatever"}, [](const Options& o) { EXPECT_EQ(o.mode, Mode::Help); }},
        {{"--version", "-o"}, [](const Options& o) { EXPECT_EQ(o.mode, Mode::Version); }},
        // "-" is standard input or output, not an option.
        {{"-", "-o", "-"},
         [](const Options& o) {
             // "-" is accepted both as the positional input and as the value of -o.
             EXPECT_EQ(o.input, "-");
             EXPECT_EQ(o.output, "-");
         }},
        {{"--set", "0=-3.4e38", "--at", "1000000", "-o", "o.png"},
         [](const Options& o) {
             // -3.4e38 is still within float range and is kept exactly, while -3.5e38 in the error
             // cases is refused. 1e6 is the top of the --at range of 0 to 1000000 seconds.
             EXPECT_EQ(o.settings[0].value, -3.4e38f);
             EXPECT_EQ(o.at, 1e6);
         }},
    };
    for (const Case& c : cases) {
        // Tags every failure inside this iteration with the printed argument list, so the failing
        // row of the table can be told apart.
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        // A UsageError thrown here is not caught, so gtest reports it as a failure of the whole
        // test instead of a failed check.
        c.check(ParseCommandLine(c.arguments));
    }
}

// A case gives only a substring of the message, so it can pin the whole text or just its telling
// part, such as a "did you mean" hint.
TEST(CommandLine, EachMistakeIsNamed)
{
    struct Case {
        Arguments arguments;
        std::string message;
    };
    const Case cases[] = {
        {{}, "no output file: give -o PATH.png"},
        {{"in.png"}, "no output file"},
        {{"-o"}, "-o needs a value"},
        {{"--frobnicate", "-o", "o.png"}, "unknown option '--frobnicate' (see --help)"},
        {{"--fram", "2", "-o", "o.png"},
         "unknown option '--fram' (did you mean --frames? see --help)"},
        {{"-set", "0=1", "-o", "o.png"}, "unknown option '-set' (did you mean --set? see --help)"},
        {{"--ouptut=o.png"}, "unknown option '--ouptut' (did you mean --output?"},
        {{"--sweep=", "-o", "o.png"}, "--sweep '': expected NAME=FROM:TO:COUNT"},
        {{"-o", "o.png", "--at"}, "--at needs a value (see --help)"},
        {{"a.png", "b.png", "-o", "o.png"}, "unexpected argument 'b.png'"},
        {{"--set", "Frequence", "-o", "o.png"}, "--set 'Frequence': expected NAME=VALUE"},
        {{"--set", "=1", "-o", "o.png"}, "expected NAME=VALUE"},
        {{"--set", "X Speed=fast", "-o", "o.png"}, "--set X Speed: 'fast' is not a number"},
        {{"--set", "X Speed=", "-o", "o.png"}, "'' is not a number"},
        {{"--set", "X Speed=0,5", "-o", "o.png"}, "'0,5' is not a number"},
        {{"--set", "X Speed=nan", "-o", "o.png"}, "'nan' is not a number"},
        {{"--set", "X Speed=1e999", "-o", "o.png"}, "'1e999' is not a number"},
        // Finite as a double, infinite as the float the plugin takes.
        {{"--set", "X Speed=1e40", "-o", "o.png"},
         "--set X Speed: '1e40' is not a number a 32-bit float holds"},
        {{"--set", "X Speed=-3.5e38", "-o", "o.png"}, "'-3.5e38' is not a number a 32-bit"},
        {{"--sweep", "0=0:1e39:3", "-o", "o.png"}, "--sweep end: '1e39' is not a number a 32"},
        // Durations that a clock cannot hold.
        {{"--at", "1e10", "-o", "o.png"}, "--at: 1e10 is out of range (0 to 1000000 seconds)"},
        {{"--frames", "2", "--fps", "1e-300", "-o", "o.png"}, "--fps: 1e-300 is out of range"},
        {{"--raw", "8x8", "--fps", "1e-300"}, "--fps: 1e-300 is out of range"},
        {{"--frames", "1000000", "--fps", "0.001", "-o", "o.png"},
         "past the longest wait (1000000 seconds)"},
        {{"--frames", "2", "-o", "-"}, "--frames writes one file per frame"},
        {{"--at", "soon", "-o", "o.png"}, "--at: 'soon' is not a number"},
        {{"--at", "-1", "-o", "o.png"}, "--at: -1 is before set-up"},
        {{"--raw", "1920"}, "bad --raw size '1920': expected WIDTHxHEIGHT"},
        {{"--raw", "1920x"}, "bad --raw size '1920x'"},
        {{"--raw", "-1x5"}, "bad --raw size '-1x5'"},
        {{"--raw", "12.5x5"}, "bad --raw size '12.5x5'"},
        {{"--raw", "0x1080"}, "bad --raw width: 0 is out of range (1 to 16384)"},
        {{"--raw", "1920x99999999999"}, "bad --raw height: 99999999999 is out of range"},
        {{"--raw", "64x64", "in.png"}, "--raw reads its frames from standard input"},
        {{"--raw", "64x64", "-o", "o.png"}, "--raw writes its frames to standard output"},
        {{"--frames", "0", "-o", "f.png"}, "--frames: 0 is out of range"},
        {{"--frames", "many", "-o", "f.png"}, "--frames: 'many' is not a whole number"},
        {{"--frames", "2", "--fps", "0", "-o", "f.png"}, "--fps: 0 is out of range"},
        {{"--fps", "30", "-o", "o.png"}, "--fps paces --frames or --raw"},
        {{"--frames", "2", "-o", "f%x.png"}, "output name 'f%x.png': use %d or %0Nd"},
        {{"--frames", "2", "-o", "f%d-%d.png"}, "more than one frame number"},
        {{"--sweep", "Frequence=0:1", "-o", "s.png"}, "expected NAME=FROM:TO:COUNT"},
        {{"--sweep", "Frequence=0:1:2:3", "-o", "s.png"}, "expected NAME=FROM:TO:COUNT"},
        {{"--sweep", "Frequence=a:1:5", "-o", "s.png"}, "--sweep start: 'a' is not a number"},
        {{"--sweep", "Frequence=0:1:0", "-o", "s.png"},
         "--sweep count: 0 is out of range (1 to 64)"},
        {{"--raw", "8x8", "--frames", "2"}, "--raw and --frames cannot be combined"},
        {{"--sweep", "0=0:1:2", "--list"}, "--sweep and --list cannot be combined"},
        {{"--list", "in.png"}, "--list reads no input and writes no file"},
        {{"--list", "--list"}, "--list is given twice"},
        {{"--frames", "2", "--frames", "3", "-o", "f.png"}, "--frames is given twice"},
        {{"--quiet=maybe", "-o", "o.png"}, "--quiet: 'maybe' is not true or false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        // The parsed Options are thrown away; only the text of the thrown message is compared.
        const std::string message = UsageMessage([&] { ParseCommandLine(c.arguments); });
        // On a mismatch the actual message is streamed, so the failure shows what the parser did
        // say.
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        // Every usage message must fit on one line.
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

// With no % directive, "-" and a zero-padded four-digit index go before the last extension
// ("out.png", 7 gives "out-0007.png"). A dot in a folder name or a file name's leading dot does
// not count as an extension, and wider indexes are not cut off ("12345").
TEST(CommandLine, FramePathNumbersTheFrames)
{
    struct Case {
        std::string pattern;
        uint32_t index;
        std::string path;
    };
    // "%%" gives a single literal %, and "%0Nd" pads to N digits, as in f000042.png.
    const Case cases[] = {
        {"out.png", 7, "out-0007.png"},
        {"dir.v2/out", 12345, "dir.v2/out-12345"},
        {"dir/.png", 3, "dir/.png-0003"},
        {"f%d.png", 42, "f42.png"},
        {"f%06d.png", 42, "f000042.png"},
        {"100%%-%03d.png", 5, "100%-005.png"},
        {"%d", 0, "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FramePath(c.pattern, c.index), c.path) << c.pattern;
}

// Keys against the parameter names the built plugin gives, blanks and all.
TEST(CommandLine, ParameterKeysMatchThePluginsNames)
{
    // Loads the plugin built at FRAYLINE_PLUGIN_PATH; its eleven parameter names appear in the
    // expected miss message below.
    const Effect effect(FRAYLINE_PLUGIN_PATH);
    struct Case {
        std::string key;
        uint32_t index;
    };
    // Resolve trims blanks, tabs included, and ignores case. A key that is only digits, blanks
    // around it allowed, picks a parameter by its index.
    const Case cases[] = {
        {" X Distortion", 0},
        {"X Distortion", 0},
        {"x distortion", 0},
        {"  X DISTORTION\t", 0},
        {"Frequence", 4},
        {"frequence ", 4},
        {"4", 4},
        {" 10 ", 10},
        {"swap x and y", 9},
        {"0", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(effect.Resolve(c.key), c.index) << "'" << c.key << "'";

    // The English spelling too.
    EXPECT_EQ(effect.Resolve(" frequency"), 4u);
    // The English "frequency" reaches index 4 as well as the plugin's own "Frequence".
    EXPECT_EQ(effect.Resolve("FREQUENCY"), 4u);

    // A near miss is named; the list follows all the same.
    struct Miss {
        std::string key;
        std::string guess;
    };
    // A near spelling gets a guess: a dropped blank, a dropped letter, or two letters swapped. A
    // far word, an index past 10, a negative number and the empty key get none.
    const Miss misses[] = {
        {"XDistortion", " (did you mean 'X Distortion'?)"},
        {"x distorton", " (did you mean 'X Distortion'?)"},
        {"Strenght Y", " (did you mean 'Strength Y'?)"},
        {"Wobble", ""},
        {"11", ""},
        {"-1", ""},
        {"", ""},
    };
    for (const Miss& miss : misses) {
        const std::string message = UsageMessage([&] { effect.Resolve(miss.key); });
        // The full message is fixed. Every parameter name follows in index order, then the index
        // range 0 to 10, whether or not a guess came first.
        EXPECT_EQ(message, "unknown parameter '" + miss.key + "'" + miss.guess +
                               "; the parameters are: X Distortion, Y Distortion, Strength X, "
                               "Strength Y, Frequence, Random Strength, X Speed, Y Speed, Random "
                               "Mode, Swap X and Y, Color Influence (or an index, 0 to 10)");
    }
}

TEST(CommandLine, HelpAndVersionText)
{
    const std::string help = UsageText();
    // The fragments include the newline that ends the usage line and the ones that open option
    // lines, so the layout is checked as well as the wording.
    for (const char* line :
         {"usage: frayline-render [OPTIONS] [INPUT.png] -o OUTPUT.png\n",
          "\n  -o, --output PATH    the PNG to write (- for standard output)",
          "\n  --sweep NAME=A:B:N   one contact sheet", "\n  --version            "})
        EXPECT_NE(help.find(line), std::string::npos) << line;
    // rfind from position 0 checks only that the version text begins with "frayline-render 1.".
    EXPECT_EQ(VersionText().rfind("frayline-render 1.", 0), 0u);
}

}  // namespace
}  // namespace frayline
