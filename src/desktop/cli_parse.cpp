/*
 * Turns the arguments after the program name into a CommandLine in one pass from left to right. A
 * table gives every accepted spelling, its Opt and, for options that take a value, what that value
 * is called. parse looks each option up and sends flags to apply_flag and valued options to
 * apply_value. apply_value checks and converts values through parse_window, parse_press and
 * parse_seconds, and those read numbers with the locale-independent parse_float. The first failure
 * stops the pass and is returned as text; a repeated option overwrites the earlier value, except
 * --press, which appends.
 */
#include <locale.h>

#include <charconv>
#include <cstdlib>

#include "desktop/cli.hpp"
#include "player/decimal_impl.hpp"

namespace slx::cli {
namespace {

// EndOfOptions stands for "--"; every argument after it is a path.
enum class Opt : uint8_t {
    Help,
    Version,
    Fullscreen,
    NoAudio,
    NoMediaKeys,
    Paused,
    UpdateNow,
    AppServices,
    DataDir,
    Window,
    UpdateManifest,
    Integration,
    ExitAfter,
    Screenshot,
    ScreenshotAfter,
    Report,
    Press,
    EndOfOptions,
};

struct OptionSpec {
    std::string_view name;
    Opt opt;
    // What the option's value is called in "{} needs {}"; empty for flags.
    std::string_view needs;
};

// Lookup is exact and case-sensitive, so "--Help" and "-v" are unknown options. Several spellings
// may share one Opt, as -h and --help do. An entry with a non-empty needs takes a value and must
// have a case in apply_value.
constexpr OptionSpec options[] = {
    {"-h", Opt::Help, ""},
    {"--help", Opt::Help, ""},
    {"-V", Opt::Version, ""},
    {"--version", Opt::Version, ""},
    {"--fullscreen", Opt::Fullscreen, ""},
    {"--no-audio", Opt::NoAudio, ""},
    {"--no-media-keys", Opt::NoMediaKeys, ""},
    {"--paused", Opt::Paused, ""},
    {"--update-now", Opt::UpdateNow, ""},
    {"--app-services", Opt::AppServices, ""},
    {"--data-dir", Opt::DataDir, "a directory"},
    {"--window", Opt::Window, "WxH"},
    {"--update-manifest", Opt::UpdateManifest, "a URL or a path"},
    {"--integration", Opt::Integration, "add, remove or status"},
    {"--exit-after", Opt::ExitAfter, "seconds"},
    {"--screenshot", Opt::Screenshot, "a file name"},
    {"--screenshot-after", Opt::ScreenshotAfter, "seconds"},
    {"--report", Opt::Report, "a file name"},
    {"--press", Opt::Press, "SEC:KEY"},
    {"--", Opt::EndOfOptions, ""},
};

// Linear search in which the first matching spelling wins; nullptr means the option is unknown.
const OptionSpec* find_option(std::string_view name) {
    for (const auto& spec : options)
        if (spec.name == name) return &spec;
    return nullptr;
}

// A decimal float as the whole text: optional sign, digits with fraction and
// exponent, or "inf", "infinity" and "nan" in any case. Independent of the
// locale.
std::optional<double> parse_float(std::string_view text) {
    // from_chars accepts a leading "-" but not a "+", so one "+" is dropped here. For example,
    // "+2.5" becomes "2.5" and reads as 2.5. A second sign is refused, so "+-1" and "++1" fail.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
    }
    // from_chars would also take "nan(…)", which is not a number here.
    if (text.find('(') != std::string_view::npos) return std::nullopt;
    double value = 0;
    // from_chars skips no whitespace and takes no "0x" prefix. " 1" is therefore refused, and
    // "0x10" stops after the "0".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use all of the text: "2.5s" stops before "s", and the empty text is refused
    // outright.
    if (text.empty() || end != text.data() + text.size()) return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // A number beyond the double range reads as an infinity and a tiny
        // one as zero; strtod gives both, in the C locale's decimal syntax.
        static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", nullptr);
        // strtod_l needs a NUL-terminated string, hence the copy. from_chars has already matched
        // the full text, so strtod reads the same characters. "1e999" gives HUGE_VAL and "-1e-999"
        // gives -0.0.
        const std::string whole(text);
        return ::strtod_l(whole.c_str(), nullptr, c_locale);
    }
    // Any other error, such as invalid_argument for text that does not start a number, is "not a
    // number" to the caller.
    if (error != std::errc()) return std::nullopt;
    return value;
}

using Failure = std::unexpected<std::string>;

// The value is split at the first "x" or "X", so "800X600" gives 800 by 600. "abcx600x" splits
// after "abc", which fails as the width, and "800x" leaves an empty height.
std::expected<std::pair<uint32_t, uint32_t>, std::string> parse_window(std::string_view value) {
    const size_t split = value.find_first_of("xX");
    if (split == std::string_view::npos) return Failure("--window needs WxH, for example 1280x720");
    const auto width = decimal::parse_int<uint32_t>(value.substr(0, split));
    if (!width) return Failure("--window: bad width");
    const auto height = decimal::parse_int<uint32_t>(value.substr(split + 1));
    if (!height) return Failure("--window: bad height");
    // The bounds are inclusive: 160 to 16384 wide and 90 to 16384 high. So 159x600 fails and
    // 16384x90 passes.
    if (*width < 160 || *width > 16384 || *height < 90 || *height > 16384)
        return Failure("--window: size out of range");
    return std::pair{*width, *height};
}

// The split is at the first colon, so the key keeps any later colons and may be empty ("2:" gives
// the key ""). The time is any float parse_float accepts, negative or infinite included.
std::expected<Press, std::string> parse_press(std::string_view value) {
    const size_t colon = value.find(':');
    if (colon == std::string_view::npos) return Failure("--press needs SEC:KEY, for example 2:b");
    const auto at = parse_float(value.substr(0, colon));
    if (!at) return Failure("--press: bad time");
    return Press{*at, std::string(value.substr(colon + 1))};
}

// name is the option's spelling as written in the table, giving for example "--exit-after: not a
// number".
std::expected<double, std::string> parse_seconds(std::string_view name, std::string_view value) {
    if (auto seconds = parse_float(value)) return *seconds;
    return Failure(std::string(name) + ": not a number");
}

// Stores one option's value; the error is the failure text.
std::expected<void, std::string> apply_value(CommandLine& line, const OptionSpec& spec, std::string value) {
    // Only valued options are stored here; flags and "--" fall to the default branch.
    switch (spec.opt) {
        case Opt::DataDir: line.data_dir = std::move(value); break;
        case Opt::UpdateManifest: line.update_manifest = std::move(value); break;
        case Opt::Screenshot: line.screenshot = std::move(value); break;
        case Opt::Report: line.report = std::move(value); break;
        case Opt::Integration:
            // The comparison is exact and case-sensitive, so "Add" is refused.
            if (value != "add" && value != "remove" && value != "status")
                return Failure("--integration needs add, remove or status");
            line.integration = std::move(value);
            break;
        case Opt::Window: {
            auto window = parse_window(value);
            if (!window) return Failure(std::move(window.error()));
            line.window = *window;
            break;
        }
        // Both options share one number check; the conditional below picks which field receives
        // the value.
        case Opt::ExitAfter:
        case Opt::ScreenshotAfter: {
            auto seconds = parse_seconds(spec.name, value);
            if (!seconds) return Failure(std::move(seconds.error()));
            (spec.opt == Opt::ExitAfter ? line.exit_after : line.screenshot_after) = *seconds;
            break;
        }
        case Opt::Press: {
            auto press = parse_press(value);
            if (!press) return Failure(std::move(press.error()));
            line.presses.push_back(std::move(*press));
            break;
        }
        default: break;
    }
    return {};
}

// Flags can only be switched on; a flag given twice stays true, and none can be switched off.
void apply_flag(CommandLine& line, Opt opt) {
    switch (opt) {
        case Opt::Help: line.help = true; break;
        case Opt::Version: line.version = true; break;
        case Opt::Fullscreen: line.fullscreen = true; break;
        case Opt::NoAudio: line.no_audio = true; break;
        case Opt::NoMediaKeys: line.no_media_keys = true; break;
        case Opt::Paused: line.paused = true; break;
        case Opt::UpdateNow: line.update_now = true; break;
        case Opt::AppServices: line.app_services = true; break;
        default: break;
    }
}

}  // namespace

// Options and paths may be mixed in any order. No option ends the pass early, so "--help --bogus"
// still fails on --bogus.
std::expected<CommandLine, std::string> parse(const std::vector<std::string>& args) {
    CommandLine line;
    bool options_ended = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument, one not starting with "-", a lone "-" and everything after "--" are
        // kept as paths, byte for byte.
        if (options_ended || arg.empty() || arg[0] != '-' || arg == "-") {
            line.paths.push_back(arg);
            continue;
        }
        std::string_view name = arg;
        std::optional<std::string> attached;
        // Only long options split at "=", and only at the first one, so "--data-dir=a=b" gives
        // "a=b". "-V=1" is looked up whole and is unknown. "--data-dir=" gives an empty value,
        // which is not the same as a missing one.
        if (arg.starts_with("--")) {
            if (const size_t eq = arg.find('='); eq != std::string::npos) {
                name = std::string_view(arg).substr(0, eq);
                attached = arg.substr(eq + 1);
            }
        }
        const OptionSpec* spec = find_option(name);
        if (!spec) return Failure("unknown option " + std::string(name) + " (try --help)");
        if (spec->opt == Opt::EndOfOptions) {
            options_ended = true;
        } else if (spec->needs.empty()) {
            apply_flag(line, spec->opt);  // a value attached to a flag is ignored
        } else {
            // Without an attached value, the next argument is taken whatever it looks like, so
            // "--report --paused" stores "--paused" as the report file.
            if (!attached) {
                if (i + 1 == args.size())
                    return Failure(std::string(spec->name) + " needs " + std::string(spec->needs));
                attached = args[++i];
            }
            if (auto applied = apply_value(line, *spec, std::move(*attached)); !applied)
                return Failure(applied.error());
        }
    }
    return line;
}

}  // namespace slx::cli
