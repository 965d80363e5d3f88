/*
 * Turns the arguments of frayline-render into an Options value. ParseCommandLine answers -h/--help
 * and --version before anything else. It then has Declare register every option on a CLI11 app
 * whose callbacks write straight into the Options as each argument is met, so the first conflict
 * or mistake on the line is the one reported. After CLI11 finishes, leftover arguments, each
 * mode's input and output rules, --fps and the frame range are checked in that order, and each
 * failure is thrown as a UsageError. UsageText builds the same app a second time, only to render
 * its help.
 */
#include "tools/CommandLine.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include <sys/stat.h>

#include <CLI/CLI.hpp>

#include "tools/FramePattern.h"
#include "tools/NearestName.h"

namespace frayline {
namespace {

// Largest picture side and sweep length accepted; GL's own texture limit is
// checked once there is a context.
constexpr uint32_t MaximumSide = 16384;
constexpr uint32_t MaximumSweep = 64;
// These bound --frames N and the lowest --fps; at 0.001 frames per second, one frame follows
// another every 1000 seconds.
constexpr uint32_t MaximumFrames = 1000000;
constexpr double MinimumFps = 0.001;

// Splits "NAME=VALUE" at its first '='.
void SplitAssignment(const std::string& text, const std::string& option, const std::string& form,
                     std::string& name, std::string& value)
{
    // Only the first '=' splits, so "a=b=c" gives the name "a" and the value "b=c". The name must
    // hold something besides blanks but is stored untrimmed. The value may be empty, so "Mix="
    // hands "" to the value's own parser.
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || Trim(text.substr(0, equals)).empty())
        throw UsageError(option + " '" + text + "': expected " + form);
    name = text.substr(0, equals);
    value = text.substr(equals + 1);
}

// A number as a person writes it: 0.001, 30, 1e+09.
std::string Shown(double value)
{
    char text[32];
    // %g drops trailing zeros and uses an exponent for large or tiny values, so 30.0 prints as 30
    // and 1e9 as 1e+09; 32 bytes hold any double in this form.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

std::vector<float> Options::Sweep::Values() const
{
    std::vector<float> values;
    for (uint32_t i = 0; i < count; ++i)
        values.push_back(count == 1 ? float(from) : float(from + (to - from) * i / (count - 1)));
    return values;
}

namespace {

// CLI11's help, with the usage lines and paragraph of this tool in place of
// its one-line usage, and option names as a reader writes them ("-o,
// --output PATH"). Descriptions start in one column, line by line as written.
class HelpFormatter : public CLI::Formatter {
public:
    // Option names fit in the first 23 columns, so every description begins in the same column.
    HelpFormatter() { column_width(23); }

    // This replaces CLI11's generated usage line entirely; the app and the name passed in are
    // ignored.
    std::string make_usage(const CLI::App*, std::string) const override
    {
        return "usage: frayline-render [OPTIONS] [INPUT.png] -o OUTPUT.png\n"
               "       frayline-render [OPTIONS] [INPUT.png] --frames N [--fps F] -o "
               "FRAME-%04d.png\n"
               "       frayline-render [OPTIONS] --raw WxH [--fps F] <in.rgba >out.rgba\n"
               "       frayline-render [OPTIONS] [INPUT.png] --sweep NAME=FROM:TO:COUNT -o "
               "SHEET.png\n"
               "       frayline-render [--plugin PATH] [--set NAME=VALUE]... --list\n"
               "\n"
               "Draws a picture through the Frayline plugin, headless, as a host would,\n"
               "and writes the result with its alpha. Without INPUT (a PNG of any kind,\n"
               "or - for standard input) it draws the built-in 640x360 test card.\n";
    }

    // Short names come first, then long ones: "-o,--output" shows as "-o, --output", and
    // "--plugin" as "--plugin".
    std::string make_option_name(const CLI::Option* option, bool) const override
    {
        std::string names;
        for (const std::string& name : option->get_snames())
            names += (names.empty() ? "-" : ", -") + name;
        for (const std::string& name : option->get_lnames())
            names += (names.empty() ? "--" : ", --") + name;
        return names;
    }
};

}  // namespace

// Declares every option on `app`, each storing into `options` as it is met.
// `modes` gathers the options that chose a mode, for conflicts; it must
// outlive the parse.
void Declare(CLI::App& app, Options& options, std::vector<std::string>& modes)
{
    // Every mode option calls this before storing anything, so the second mode option on a line
    // fails. The same one again reads "--frames is given twice"; a different one reads "--frames
    // and --raw cannot be combined", naming the first as written.
    auto chooseMode = [&options, &modes](Options::Mode mode, const std::string& option) {
        if (!modes.empty())
            throw UsageError(modes[0] == option
                                 ? option + " is given twice"
                                 : modes[0] + " and " + option + " cannot be combined");
        modes.push_back(option);
        options.mode = mode;
    };

    // set_help_flag with no name removes CLI11's own help flag. -h and --help are declared further
    // down as plain flags for the help text, and ParseCommandLine answers them before parsing.
    app.set_help_flag();  // answered before any other argument is judged
    app.allow_extras();   // unknown options and extra inputs are named below
    app.formatter(std::make_shared<HelpFormatter>());

    // Each option's callback runs as it is met, so that conflicts and
    // mistakes are named in the order they were written.
    auto valued = [&app](const std::string& names, const std::string& value,
                         const std::string& description,
                         std::function<void(const std::string& option, const std::string&)> take) {
        // The name after the last comma labels errors: "-o,--output" gives "--output". For
        // "--plugin", rfind finds no comma, npos + 1 wraps to 0, and the whole name is kept.
        const std::string shown = names.substr(names.rfind(',') + 1);
        // trigger_on_parse runs the callback once per occurrence, as it is parsed, and TakeAll
        // stops CLI11 from rejecting repeats. As a result --set accumulates, while a repeated -o
        // or --plugin keeps the last value given.
        app.add_option_function<std::string>(
               names, [take, shown](const std::string& v) { take(shown, v); }, description)
            ->option_text(value)
            ->trigger_on_parse()
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    };
    valued("-o,--output", "PATH",
           "the PNG to write (- for standard output); for --frames\n"
           "a name with %d or %04d for the frame number (else -0000\n"
           "is added)",
           [&options](const std::string&, const std::string& v) { options.output = v; });
    valued("--plugin", "PATH", "the plugin binary (default: the one beside this program)",
           [&options](const std::string&, const std::string& v) { options.plugin = v; });
    valued("--set", "NAME=VALUE",
           "a parameter by name (any case, blanks at the ends\n"
           "ignored) or by index; repeat for more. Keyframes,\n"
           "NAME=V@T,V@T,... (T in seconds after set-up), change\n"
           "it from frame to frame: linear between them, held\n"
           "before the first and after the last",
           [&options](const std::string& o, const std::string& v) {
               std::string name, value;
               SplitAssignment(v, o, "NAME=VALUE", name, value);
               Options::Setting setting{name, 0.0f, {}};
               if (IsKeyframes(value)) {
                   setting.keyframes = ParseKeyframes(value, o + " " + Trim(name));
                   // Setting::ValueAt reads the keyframes when there are any; `value` still holds
                   // the first keyframe's value for code that reads it directly.
                   setting.value = setting.keyframes.front().value;
               } else {
                   setting.value = ParseFloat(value, o + " " + Trim(name));
               }
               options.settings.push_back(std::move(setting));
           });
    valued("--at", "SECONDS",
           "draw at this time after the plugin's set-up (default\n"
           "0); the tool sets the plugin's clock, so nothing waits",
           [&options](const std::string& o, const std::string& v) {
               options.at = ParseNumber(v, o);
               if (options.at < 0)
                   throw UsageError(o + ": " + v + " is before set-up (give 0 or more seconds)");
               if (options.at > MaximumSeconds)
                   throw UsageError(o + ": " + v + " is out of range (0 to " +
                                    std::to_string(uint32_t(MaximumSeconds)) + " seconds)");
           });
    valued("--frames", "N",
           "N frames, numbered from 0, frame k drawn at exactly\n"
           "--at + k/F, as fast as the machine allows",
           [&options, chooseMode](const std::string& o, const std::string& v) {
               chooseMode(Options::Mode::Frames, o);
               options.frames = ParseCount(v, o, 1, MaximumFrames);
           });
    valued("--fps", "F",
           "frames per second of --frames and --raw (default 30):\n"
           "frame k shows the time --at + k/F",
           [&options](const std::string& o, const std::string& v) {
               options.fps = ParseNumber(v, o);
               options.fpsGiven = true;
               // The check is written as !(fps >= minimum) so that a NaN, which fails every
               // comparison, is also rejected; 0.0005 and 2000 are both out of range.
               if (!(options.fps >= MinimumFps) || options.fps > 1000)
                   throw UsageError(o + ": " + v + " is out of range (0.001 to 1000)");
           });
    valued("--raw", "WxH",
           "RGBA8 frames of WxH on standard input, top row first,\n"
           "drawn and written to standard output, as in\n"
           "ffmpeg ... -f rawvideo -pix_fmt rgba - | frayline-render\n"
           "--raw 1920x1080 | ffmpeg -f rawvideo -pix_fmt rgba\n"
           "-s 1920x1080 -i - ...",
           [&options, chooseMode](const std::string& o, const std::string& v) {
               chooseMode(Options::Mode::Raw, o);
               // Either case of x separates the sides: "1920x1080" splits into "1920" and "1080".
               // "1920" alone has no separator and is refused before any number is read.
               const std::size_t x = v.find_first_of("xX");
               const std::string width = v.substr(0, x),
                                 height = x == std::string::npos ? "" : v.substr(x + 1);
               if (x == std::string::npos || !IsDigits(width) || !IsDigits(height))
                   throw UsageError("bad " + o + " size '" + v +
                                    "': expected WIDTHxHEIGHT, such as 1920x1080");
               options.rawWidth = ParseCount(width, "bad " + o + " width", 1, MaximumSide);
               options.rawHeight = ParseCount(height, "bad " + o + " height", 1, MaximumSide);
           });
    valued("--sweep", "NAME=A:B:N",
           "one contact sheet: the input under N values of one\n"
           "parameter, from A to B, each labelled",
           [&options, chooseMode](const std::string& o, const std::string& v) {
               chooseMode(Options::Mode::Sweep, o);
               std::string name, range;
               SplitAssignment(v, o, "NAME=FROM:TO:COUNT", name, range);
               // Exactly two colons are required. For "0:1:5", first is 1 and second is 3, giving
               // from 0, to 1 and count 5. "0:1" has no second colon and "0:1:5:6" has a third,
               // and both are refused.
               const std::size_t first = range.find(':');
               const std::size_t second =
                   first == std::string::npos ? first : range.find(':', first + 1);
               if (second == std::string::npos || range.find(':', second + 1) != std::string::npos)
                   throw UsageError(o + " '" + v +
                                    "': expected NAME=FROM:TO:COUNT, such as Frequence=0:1:5");
               options.sweep.key = name;
               options.sweep.from = ParseFloat(range.substr(0, first), o + " start");
               options.sweep.to =
                   ParseFloat(range.substr(first + 1, second - first - 1), o + " end");
               options.sweep.count =
                   ParseCount(range.substr(second + 1), o + " count", 1, MaximumSweep);
           });
    // --list takes no value, so it is a flag whose callback only chooses the mode.
    app.add_flag_callback(
           "--list", [chooseMode] { chooseMode(Options::Mode::List, "--list"); },
           "the plugin's parameters: index, name, type, default\n"
           "and display text, as the plugin gives them (the\n"
           "display text after --set, keyframes at --at)")
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    // These two flags are converted by CLI11 itself, which is what lets ParseCommandLine read a
    // ConversionError as a bad value given to --quiet or --realtime.
    app.add_flag("--realtime", options.realtime,
                 "the plugin reads the machine's clock, as in a live\n"
                 "host: frames wait for their time and show when they\n"
                 "were drawn; --raw without --fps draws frames as they\n"
                 "arrive. Runs differ from one another");
    app.add_flag("-q,--quiet", options.quiet,
                 "no progress line (shown for --frames and --raw when\n"
                 "standard error is a terminal)");
    // These are declared only so that the help text lists them; their values are never read.
    app.add_flag("-h,--help", "this text");
    app.add_flag("--version", "the version of this program");
    // This is the one positional argument; an empty group keeps it out of the options list.
    app.add_option("input", options.input)->group("");  // named in the usage lines
}

Options ParseCommandLine(const std::vector<std::string>& arguments)
{
    Options options;
    // Help and the version win over everything else on the line, right or
    // wrong.
    for (const std::string& argument : arguments)
        if (argument == "-h" || argument == "--help") {
            options.mode = Options::Mode::Help;
            return options;
        }
    // This scan comes after the help scan, so help wins when both are given. Both scans run before
    // any parsing, so "--frames x --version" prints the version instead of an error.
    for (const std::string& argument : arguments)
        if (argument == "--version") {
            options.mode = Options::Mode::Version;
            return options;
        }

    std::vector<std::string> modes;
    CLI::App app("", "frayline-render");
    Declare(app, options, modes);

    // "--name=" is an empty value, not a request for the next argument.
    std::vector<std::string> tokens;
    // Only arguments longer than "--=" are split: "--output=" becomes "--output" followed by an
    // empty argument, which the option's own callback then judges.
    for (const std::string& argument : arguments)
        if (argument.size() > 3 && argument.compare(0, 2, "--") == 0 && argument.back() == '=') {
            tokens.push_back(argument.substr(0, argument.size() - 1));
            tokens.push_back("");
        } else {
            tokens.push_back(argument);
        }
    std::reverse(tokens.begin(), tokens.end());  // CLI11 takes them last first
    // The last argument is kept before parsing so that a missing value can be blamed on what the
    // user wrote last.
    const std::string lastArgument = arguments.empty() ? "" : arguments.back();
    try {
        app.parse(tokens);
    } catch (const CLI::ArgumentMismatch&) {
        // Only an option at the very end can go without its value.
        throw UsageError(lastArgument + " needs a value (see --help)");
    } catch (const CLI::ConversionError&) {
        // The flags are the only options CLI11 converts itself.
        for (const std::string& argument : arguments) {
            // This searches the original arguments for "--quiet=VALUE" or "--realtime=VALUE", to
            // name the flag and the value it could not take.
            const std::size_t equals = argument.find('=');
            const std::string name = argument.substr(0, equals);
            if (equals != std::string::npos && (name == "--quiet" || name == "--realtime"))
                throw UsageError(name + ": '" + argument.substr(equals + 1) +
                                 "' is not true or false (or give " + name + " alone)");
        }
        throw UsageError("a flag was given a value it cannot take (see --help)");
    } catch (const CLI::ParseError& error) {
        throw UsageError(std::string(error.what()) + " (see --help)");
    }

    for (const std::string& extra : app.remaining()) {
        // A leftover that starts with '-' (but not "-" alone, which means standard input) is an
        // unknown option. Its name is cut at '=' and compared with every declared short and long
        // name to suggest the nearest one.
        if (extra.size() > 1 && extra[0] == '-') {
            const std::string name = extra.substr(0, extra.find('='));
            std::vector<std::string> known;
            for (const CLI::Option* option : app.get_options()) {
                for (const std::string& s : option->get_snames())
                    known.push_back("-" + s);
                for (const std::string& l : option->get_lnames())
                    known.push_back("--" + l);
            }
            const std::string nearest = NearestName(name, known);
            throw UsageError("unknown option '" + name + "' (" +
                             (nearest.empty() ? "" : "did you mean " + nearest + "? ") +
                             "see --help)");
        }
        // Any other leftover is a second positional argument after the input.
        throw UsageError("unexpected argument '" + extra + "': one input file at most");
    }
    const bool hasInput = app.count("input") > 0;

    // Help and Version returned earlier, so only the drawing modes and List reach this switch.
    // Still, Frames and Sweep share the default branch, and all three need -o.
    switch (options.mode) {
    case Options::Mode::List:
        if (hasInput || !options.output.empty())
            throw UsageError("--list reads no input and writes no file");
        break;
    case Options::Mode::Raw:
        if (hasInput)
            throw UsageError("--raw reads its frames from standard input: give no input file");
        if (!options.output.empty())
            throw UsageError("--raw writes its frames to standard output: give no -o");
        break;
    default:
        if (options.output.empty())
            throw UsageError("no output file: give -o PATH.png");
        break;
    }
    // fpsGiven decides, not the value: --fps 30 given with a still is refused even though it
    // equals the default.
    if (options.fpsGiven && options.mode != Options::Mode::Frames &&
        options.mode != Options::Mode::Raw)
        throw UsageError("--fps paces --frames or --raw: give one of them");
    if (options.mode == Options::Mode::Frames) {
        // FramePath is called here for its checks only; its result is discarded.
        FramePath(options.output, 0);  // throws for a malformed pattern
        if (options.output == "-")
            throw UsageError("--frames writes one file per frame: give a file name, not -");
        // Numbered files beside a device or a pipe would be plain files
        // where they do not belong (/dev/null-0000).
        struct stat existing {};
        // Only a name without a frame number is checked, since the file it names is then the one
        // the frames would be written beside. A name that does not exist yet passes.
        if (!HasFrameNumber(options.output) && stat(options.output.c_str(), &existing) == 0 &&
            !S_ISREG(existing.st_mode))
            throw UsageError("--frames writes one file per frame: '" + options.output +
                             "' is not a plain file; give a name with %d");
        // This is the last frame's time: --at 2 --frames 91 --fps 30 gives 2 + 90/30 = 5 seconds.
        // Earlier frames come sooner, so if this one is in range, every frame is.
        const double last = options.at + (options.frames - 1) / options.fps;
        if (last > MaximumSeconds)
            throw UsageError("--frames " + std::to_string(options.frames) + " at --fps " +
                             Shown(options.fps) + " would end " + Shown(last) +
                             " seconds after set-up, past the longest wait (" +
                             std::to_string(uint32_t(MaximumSeconds)) + " seconds)");
    }
    return options;
}

std::string UsageText()
{
    Options options;
    std::vector<std::string> modes;
    CLI::App app("", "frayline-render");
    Declare(app, options, modes);
    std::string text = app.help();
    // If the text held only newlines, find_last_not_of would give npos, and npos + 1 wraps to 0,
    // erasing it all before the single newline is added.
    text.erase(text.find_last_not_of('\n') + 1);  // CLI11 ends with blank lines
    return text + "\n";
}

std::string VersionText()
{
    // Adjacent string literals join at compile time, so FRAYLINE_VERSION must expand to a string
    // literal.
    return "frayline-render " FRAYLINE_VERSION "\n";
}

}  // namespace frayline
