/*
 * Implements the host's commands: info prints what a host sees of the plug-in, render sends one
 * channel of a sound file through it into a new file, spectrogram draws one or two files with the
 * band limits a configured instance reports, and demo renders a generated signal under four
 * settings into WAVs and pictures. Each command splits its words with parseCommandLine and checks
 * option values with parseWhole or parseRate. It then opens an instance through loadPlugin, sets
 * the synthesis mode before applying the --set values, and for audio drives the instance through
 * renderThrough, which reports to a Progress. Every failure is thrown as a HostError.
 */
#include "host/commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/audio_file.h"
#include "host/demo_signal.h"
#include "host/host_error.h"
#include "host/parameter_settings.h"
#include "host/plugin_instance.h"
#include "host/spectrogram_picture.h"
#include "host/spectrum.h"
#include "host/synthesis_mode.h"

// The help text; the options it lists for render and spectrogram are exactly the ones runRender
// and runSpectrogram pass to parseCommandLine as allowed.
const char* const kUsage =
    "usage: corvane-host [--plugin PATH] COMMAND ...\n"
    "\n"
    "  info                              what a host sees of the plug-in\n"
    "  render IN OUT [options]           IN through the plug-in into OUT (IN's format and rate)\n"
    "      --set P=V      parameter P (index or name, e.g. \"Shift 1\", \"Tap 2\", \"DISC\")\n"
    "                     to V: normalised 0..1, or +5st (shift), 1200Hz (band limit), -6dB (volume)\n"
    "      --block N      block length (default 512)\n"
    "      --rate R       sample rate told to the plug-in (default: the file's)\n"
    "      --channel N    channel of a multi-channel IN to process (default 1)\n"
    "      --compensate   drop the plug-in's latency so OUT lines up with IN\n"
    "      --mode M       synthesis: classic (the default) or clean\n"
    "  spectrogram IN [IN2] OUT.png      picture of IN (and IN2 beside it as the output),\n"
    "      [--set P=V]... [--channel N]  with the band limits the settings give\n"
    "      [--mode M]                    and the synthesis named in the title\n"
    "  demo [OUTDIR]                     the demo: generated signal, three settings (one\n"
    "                                    in both syntheses),\n"
    "                                    WAVs and pictures in OUTDIR (default out)\n"
    "  screenshot OUT.png [--set P=V]... the editor with those settings (and that synthesis),\n"
    "      [--mode M]                    drawn without a display\n"
    "  gui [--set P=V]... [--mode M]     the editor in a window; prints every request the\n"
    "                                    plug-in makes of the host, one per line (automate\n"
    "                                    INDEX VALUE, beginEdit INDEX, endEdit INDEX,\n"
    "                                    updateDisplay, idle ...);\n"
    "                                    ends when the window is closed, or on Ctrl-C;\n"
    "                                    a line \"set P=V\" on standard input sets a parameter\n"
    "                                    from the host's side, as automation does, \"mode M\"\n"
    "                                    the synthesis through the program, as a restored\n"
    "                                    project does, and \"mode\" prints the program's synthesis\n"
    "\n"
    "Without --plugin, corvane.so is looked for beside this program, then in\n"
    "$VST_PATH, $LXVST_PATH, ~/.vst, /usr/local/lib/vst and /usr/lib/vst.\n"
    "Errors exit with status 2 and leave no output file.\n";

namespace {

// Used when --block is absent, and always by demo.
constexpr int32_t kDefaultBlock = 512;
// The largest block parseWhole accepts for --block; it is also the size of the feed and out
// buffers in renderThrough.
constexpr int32_t kMaxBlock = 65536;

// Each call opens a new instance, so demo's settings never carry over from one rendering to the
// next.
std::unique_ptr<PluginInstance> loadPlugin(const HostOptions& options) {
    const std::string path = options.pluginPath.empty() ? PluginInstance::findDefaultLibrary() : options.pluginPath;
    return std::make_unique<PluginInstance>(path);
}

// The whole text must be a base-10 number: "12x" stops strtol at 'x', and an overflow sets errno,
// which is cleared first because strtol sets it only on error. For example, "--block 0" with a
// range of 1 to 65536 throws "--block 0: expected a whole number from 1 to 65536".
long parseWhole(const std::string& option, const std::string& text, long low, long high) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high) {
        throw HostError(option + " " + text + ": expected a whole number from " + std::to_string(low) + " to " +
                        std::to_string(high));
    }
    return value;
}

// Accepts any form strtod reads, such as "48000" or "4.8e4", but rejects "nan", "inf", trailing
// text, and rates outside 1000 to 768000.
double parseRate(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value) || value < 1000.0 || value > 768000.0) {
        throw HostError("--rate " + text + ": expected a sample rate from 1000 to 768000 Hz");
    }
    return value;
}

// Words of a command: positional arguments and options with their values.
struct CommandLine {
    // Each --set is kept in the order given. For the single-valued options a later occurrence
    // overwrites an earlier one, and an empty string means the option was not given.
    std::vector<std::string> positional;
    std::vector<std::string> settings;
    std::string block;
    std::string rate;
    std::string channel;
    std::string mode;
    bool compensate = false;
};

// A word is an option only if it starts with "--"; "-5" or "x.wav" is positional. A bare "--" is
// read as an option named "--", which no command allows, so it throws. Option names are checked
// against `allowed` before their values, so an unknown option fails even without a value.
CommandLine parseCommandLine(const std::string& command, const std::vector<std::string>& words,
                             const std::vector<std::string>& allowed) {
    CommandLine line;
    auto permitted = [&allowed](const std::string& option) {
        for (const std::string& name : allowed) {
            if (name == option) {
                return true;
            }
        }
        return false;
    };
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string word = words[i];
        if (word.size() < 2 || word[0] != '-' || word[1] != '-') {
            line.positional.push_back(word);
            continue;
        }
        std::string value;
        bool hasValue = false;
        // The split is at the first '=', so "--set=Tap 2=1500Hz" gives the value "Tap 2=1500Hz".
        if (const std::size_t equals = word.find('='); equals != std::string::npos) {
            value = word.substr(equals + 1);
            word = word.substr(0, equals);
            hasValue = true;
        }
        if (!permitted(word)) {
            throw HostError(command + ": unknown option " + word + " (see corvane-host --help)");
        }
        if (word == "--compensate") {
            if (hasValue) {
                throw HostError(command + ": --compensate takes no value");
            }
            line.compensate = true;
            continue;
        }
        // The next word is taken as the value even if it looks like an option: "--block --rate"
        // sets block to "--rate", which parseWhole rejects later.
        if (!hasValue) {
            if (i + 1 >= words.size()) {
                throw HostError(command + ": " + word + " needs a value");
            }
            value = words[++i];
        }
        if (word == "--set") {
            line.settings.push_back(value);
        } else if (word == "--block") {
            line.block = value;
        } else if (word == "--rate") {
            line.rate = value;
        } else if (word == "--channel") {
            line.channel = value;
        } else if (word == "--mode") {
            line.mode = value;
        }
    }
    return line;
}

// Channels count from 1. The upper bound can only be checked against a file already read, so this
// runs once per input file with the same --channel.
int chooseChannel(const CommandLine& line, const AudioData& audio, const std::string& path) {
    if (line.channel.empty()) {
        return 1;
    }
    const long channel = parseWhole("--channel", line.channel, 1, INT_MAX);
    if (channel > audio.channels) {
        throw HostError("--channel " + line.channel + ": " + path + " has " + std::to_string(audio.channels) +
                        (audio.channels == 1 ? " channel" : " channels"));
    }
    return static_cast<int>(channel);
}

// The fixed buffer truncates a very long path rather than overflowing.
std::string describeInput(const std::string& path, const AudioData& audio) {
    char text[512];
    std::snprintf(text, sizeof text, "%s (%s, %d Hz, %d %s, %lld frames, %.2f s)", path.c_str(),
                  describeFormat(audio.format).c_str(), audio.sampleRate, audio.channels,
                  audio.channels == 1 ? "channel" : "channels", static_cast<long long>(audio.frames), audio.seconds());
    return text;
}

// Progress on standard error, for long files and only when a person watches.
class Progress {
public:
    // Shown only when standard error is a terminal and the file is longer than kLongFileSeconds,
    // so piped runs and short files print nothing.
    Progress(const std::string& name, std::size_t frames, double seconds)
        : label(name), total(frames), shown(::isatty(STDERR_FILENO) == 1 && seconds > kLongFileSeconds) {}
    ~Progress() {
        // `last` stays -1 until something has been printed, so no stray newline follows a silent
        // run.
        if (shown && last >= 0) {
            std::fputc('\n', stderr);
        }
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void update(std::size_t done) {
        // The total of 0 check keeps the percentage below from dividing by zero.
        if (!shown || total == 0) {
            return;
        }
        const int percent = static_cast<int>(done * 100 / total);
        // Prints only when the whole percentage changes, rewriting one line with '\r' instead of
        // writing one line per block.
        if (percent != last) {
            std::fprintf(stderr, "\r%s: %3d%%", label.c_str(), percent);
            std::fflush(stderr);
            last = percent;
        }
    }

    // demo passes 4.0 seconds, so its renderings never show progress.
    static constexpr double kLongFileSeconds = 60.0;

private:
    std::string label;
    std::size_t total;
    bool shown;
    int last = -1;
};

// Sends the samples through the plug-in as a DAW plays a track: mains on,
// blocks of processReplacing, mains off. With `compensate` the reported
// latency is dropped from the start and as many samples of silence are fed
// at the end, so the result lines up with the input; either way it is as
// long as the input.
std::vector<float> renderThrough(PluginInstance& plugin, const std::vector<float>& input, int32_t block,
                                 bool compensate, Progress& progress, int32_t& latency) {
    plugin.resume();
    // A negative reported delay is treated as none.
    latency = std::max(plugin.record()->initialDelay, 0);  // read after mains on: it may change with the settings
    // Example: a latency of 256, 1000 input samples and a block of 512 give a total of 1256, fed
    // as blocks of 512, 512 and 232. The first 256 outputs are dropped, leaving exactly 1000
    // samples.
    const std::size_t skip = compensate ? static_cast<std::size_t>(latency) : 0;
    const std::size_t total = input.size() + skip;
    std::vector<float> feed(static_cast<std::size_t>(block));
    std::vector<float> out(static_cast<std::size_t>(block));
    std::vector<float> result;
    result.reserve(input.size());
    for (std::size_t done = 0; done < total;) {
        const std::size_t count = std::min(static_cast<std::size_t>(block), total - done);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = done + i;
            // Past the end of the input the plug-in is fed zeros, which flush out the delayed
            // tail.
            feed[i] = at < input.size() ? input[at] : 0.0f;
        }
        plugin.process(feed.data(), out.data(), static_cast<int32_t>(count));
        for (std::size_t i = 0; i < count; ++i) {
            // Without compensate, skip is 0 and every output is kept; either way the result has
            // input.size() samples.
            if (done + i >= skip) {
                result.push_back(out[i]);
            }
        }
        done += count;
        progress.update(done);
    }
    plugin.suspend();
    return result;
}

void printSettings(PluginInstance& plugin) {
    std::printf("settings as the plug-in displays them:\n");
    for (const std::string& line : describeSettings(plugin)) {
        std::printf("  %s\n", line.c_str());
    }
}

// Without a tap layout, the marks are returned without present set, and the spectrogram and demo
// band reports rely on that flag to skip band drawing.
BandMarks marksOf(PluginInstance& plugin) {
    BandMarks marks;
    if (!hasTapLayout(plugin)) {
        return marks;
    }
    const TapLayout layout = readTapLayout(plugin);
    marks.present = true;
    for (int tap = 0; tap < 4; ++tap) {
        marks.limitsHz[tap] = layout.limitsHz[tap];
        marks.semitones[tap] = layout.semitones[tap];
        marks.volumes[tap] = layout.volumes[tap];
    }
    return marks;
}

// Splits at the last '/': "dir/a.wav" gives "a.wav", a path without '/' comes back whole, and a
// trailing '/' gives an empty name.
std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Names the set bits in table order, joined by ", ". Bits outside the table are left out here but
// still appear in the hex value runInfo prints.
std::string flagNames(int32_t flags) {
    static const struct {
        int32_t bit;
        const char* name;
    } names[] = {{effFlagsHasEditor, "has editor"},           {effFlagsCanReplacing, "can replace"},
                 {effFlagsProgramChunks, "program chunks"},   {effFlagsIsSynth, "synth"},
                 {effFlagsNoSoundInStop, "no sound in stop"}, {effFlagsCanDoubleReplacing, "can double replace"}};
    std::string text;
    for (const auto& entry : names) {
        if (flags & entry.bit) {
            text += (text.empty() ? "" : ", ") + std::string(entry.name);
        }
    }
    return text;
}

// The most significant byte comes first, so 0x41424344 reads "ABCD". Any byte outside printable
// ASCII, including those that go negative as a signed char, becomes '?'.
std::string fourCharacterText(int32_t id) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((static_cast<uint32_t>(id) >> shift) & 0xff);
        text += c >= 32 && c <= 126 ? c : '?';
    }
    return text;
}

// An empty list means the analysis found nothing, reported as silence; otherwise each peak is
// rounded to whole hertz.
std::string joinPeaks(const std::vector<SpectralPeak>& peaks) {
    if (peaks.empty()) {
        return "none (silence)";
    }
    std::string text;
    for (const SpectralPeak& peak : peaks) {
        char item[32];
        std::snprintf(item, sizeof item, "%.0f Hz", peak.hz);
        text += (text.empty() ? "" : ", ") + std::string(item);
    }
    return text;
}

}  // namespace

void runInfo(const HostOptions& options, const std::vector<std::string>& arguments) {
    if (!arguments.empty()) {
        throw HostError("info takes no arguments");
    }
    auto plugin = loadPlugin(options);
    AEffect* record = plugin->record();
    std::printf("plug-in: %s\n", plugin->libraryPath().c_str());
    std::printf("effect name: %s\n", plugin->text(effGetEffectName).c_str());
    std::printf("vendor: %s\n", plugin->text(effGetVendorString).c_str());
    std::printf("product: %s\n", plugin->text(effGetProductString).c_str());
    std::printf("vendor version: %ld\n", static_cast<long>(plugin->dispatch(effGetVendorVersion)));
    std::printf("vst version: %ld\n", static_cast<long>(plugin->dispatch(effGetVstVersion)));
    std::printf("unique id: %s (0x%08X)\n", fourCharacterText(record->uniqueID).c_str(),
                static_cast<uint32_t>(record->uniqueID));
    std::printf("inputs: %d\n", record->numInputs);
    std::printf("outputs: %d\n", record->numOutputs);
    std::printf("flags: 0x%X (%s)\n", static_cast<uint32_t>(record->flags), flagNames(record->flags).c_str());
    std::printf("initial delay: %d\n", record->initialDelay);
    std::printf("programs: %d\n", record->numPrograms);
    std::printf("program name: %s\n", plugin->text(effGetProgramName).c_str());
    // An empty string means the instance offers no synthesis mode.
    const std::string mode = readSynthesisMode(*plugin);
    std::printf("synthesis mode: %s\n", mode.empty() ? "none offered" : mode.c_str());
    std::printf("parameters: %d\n", record->numParams);
    // The loop uses parameterCount(), while the line above prints the record's numParams as the
    // host reads it.
    for (int32_t index = 0; index < plugin->parameterCount(); ++index) {
        std::printf("parameter %d: name \"%s\", label \"%s\", display \"%s\", value %.6g\n", index,
                    plugin->parameterName(index).c_str(), plugin->parameterLabel(index).c_str(),
                    plugin->parameterDisplay(index).c_str(), static_cast<double>(plugin->getParameter(index)));
    }
}

void runRender(const HostOptions& options, const std::vector<std::string>& arguments) {
    const CommandLine line =
        parseCommandLine("render", arguments, {"--set", "--block", "--rate", "--channel", "--compensate", "--mode"});
    if (line.positional.size() != 2) {
        throw HostError("render needs an input and an output file: render IN.wav OUT.wav [options]");
    }
    const std::string& inPath = line.positional[0];
    const std::string& outPath = line.positional[1];
    // All option values are checked before any file is read or the plug-in is loaded, so a bad
    // option fails fast.
    const int32_t block =
        line.block.empty() ? kDefaultBlock : static_cast<int32_t>(parseWhole("--block", line.block, 1, kMaxBlock));
    const double givenRate = line.rate.empty() ? 0.0 : parseRate(line.rate);

    // The input is read and its channel checked before the plug-in is loaded.
    const AudioData audio = readAudio(inPath);
    const int channel = chooseChannel(line, audio, inPath);
    auto plugin = loadPlugin(options);
    // --rate changes only what the plug-in is told; the output below is still written at the
    // file's own rate.
    const double rate = givenRate > 0.0 ? givenRate : audio.sampleRate;
    plugin->configure(rate, block);
    // The mode is set before the --set values, so the values are applied on top of the chosen
    // synthesis.
    if (!line.mode.empty())
        setSynthesisMode(*plugin, line.mode);
    applySettings(*plugin, line.settings);

    std::printf("input: %s\n", describeInput(inPath, audio).c_str());
    std::printf("channel: %d of %d\n", channel, audio.channels);
    std::printf("plug-in: %s (%s)\n", plugin->text(effGetEffectName).c_str(), plugin->libraryPath().c_str());
    std::printf("sample rate told to the plug-in: %g Hz, block %d\n", rate, block);
    printSettings(*plugin);
    if (const std::string mode = readSynthesisMode(*plugin); !mode.empty())
        std::printf("synthesis mode: %s\n", mode.c_str());
    std::fflush(stdout);

    Progress progress("rendering " + baseName(inPath), static_cast<std::size_t>(audio.frames), audio.seconds());
    int32_t latency = 0;
    const std::vector<float> output =
        renderThrough(*plugin, audio.channel(channel), block, line.compensate, progress, latency);
    // The instance is closed before the output file is written.
    plugin.reset();
    // The output keeps the input's format and rate but has one channel, the processed one.
    writeAudio(outPath, audio.format, audio.sampleRate, output);
    if (line.compensate) {
        std::printf("latency: %d samples compensated\n", latency);
    } else {
        std::printf("latency: not compensated (the plug-in reports %d samples)\n", latency);
    }
    std::printf("output: %s (%s, %d Hz, 1 channel, %zu frames)\n", outPath.c_str(),
                describeFormat(audio.format).c_str(), audio.sampleRate, output.size());
}

void runSpectrogram(const HostOptions& options, const std::vector<std::string>& arguments) {
    const CommandLine line = parseCommandLine("spectrogram", arguments, {"--set", "--channel", "--mode"});
    // The last positional word is the picture; the one or two before it are sound files.
    if (line.positional.size() != 2 && line.positional.size() != 3) {
        throw HostError("spectrogram needs one or two sound files and a picture: spectrogram IN.wav [IN2.wav] OUT.png");
    }
    const std::string& pngPath = line.positional.back();
    std::vector<AudioData> audio;
    std::vector<std::vector<float>> samples;
    for (std::size_t i = 0; i + 1 < line.positional.size(); ++i) {
        audio.push_back(readAudio(line.positional[i]));
        // The same --channel is checked against each file in turn.
        samples.push_back(audio.back().channel(chooseChannel(line, audio.back(), line.positional[i])));
    }
    auto plugin = loadPlugin(options);
    if (!line.mode.empty())
        setSynthesisMode(*plugin, line.mode);
    applySettings(*plugin, line.settings);
    const BandMarks marks = marksOf(*plugin);
    // The synthesis is named in the heading only when --mode was given.
    const std::string mode = line.mode.empty() ? std::string() : readSynthesisMode(*plugin);
    // Only the marks and mode are needed from the instance, so it is closed before the drawing.
    plugin.reset();

    std::vector<PicturePanel> panels;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        PicturePanel panel;
        const std::string name = baseName(line.positional[i]);
        char details[96];
        std::snprintf(details, sizeof details, " (%d Hz, %.2f s)", audio[i].sampleRate, audio[i].seconds());
        // The "Input: " and "Output: " prefixes are used only when two files are drawn side by
        // side.
        panel.title = (samples.size() == 1 ? "" : i == 0 ? "Input: " : "Output: ") + name + details;
        // It points into `samples`, which is not resized after this loop, so the pointer stays
        // valid through writeSpectrogramPicture.
        panel.samples = &samples[i];
        panel.sampleRate = audio[i].sampleRate;
        // Only the second panel is the output, whose bands appear shifted.
        panel.shifted = i == 1;
        panels.push_back(panel);
    }
    std::string heading = "Spectrogram of " + baseName(line.positional[0]);
    if (samples.size() == 2) {
        heading += " and " + baseName(line.positional[1]);
    }
    if (!mode.empty()) {
        heading += " (" + mode + " synthesis)";
    }
    writeSpectrogramPicture(pngPath, heading, panels, marks);
    std::printf("picture: %s\n", pngPath.c_str());
}

void runDemo(const HostOptions& options, const std::vector<std::string>& arguments) {
    if (arguments.size() > 1) {
        throw HostError("demo takes at most one argument, the folder for its files");
    }
    const std::string folder = arguments.empty() ? std::string("out") : arguments[0];
    // An existing entry named like the folder passes mkdir through EEXIST, so stat then makes sure
    // it is really a directory.
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        throw HostError("cannot make the folder " + folder + ": " + std::strerror(errno));
    }
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        throw HostError("cannot write into " + folder + ": not a folder");
    }

    constexpr int kRate = 44100;
    const std::vector<float> input = makeDemoSignal(kRate, 4.0);
    // The demo's input and outputs are all 16-bit PCM WAV files.
    const int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    const std::string inputPath = folder + "/demo_input.wav";
    writeAudio(inputPath, format, kRate, input);
    std::printf("demo signal: %s (4 s at %d Hz: an A minor seventh chord with harmonics,\n"
                "  a melody of eight notes above it, soft noise)\n",
                inputPath.c_str(), kRate);
    std::printf("main frequencies of the input: %s\n", joinPeaks(mainFrequencies(input, kRate, 8)).c_str());

    struct Setting {
        const char* name;
        const char* heading;
        std::vector<std::string> assignments;
        const char* mode = "classic";
        // Matched by name against earlier entries in `settings`; harmonizer_clean uses it to draw
        // the classic harmonizer beside its own output.
        const char* besides = nullptr;  // an earlier setting whose output the picture shows too
    };
    const std::vector<std::string> harmonizer = {"Tap 1=500Hz",  "Tap 2=1500Hz", "Tap 3=6000Hz", "Shift 1=+12st",
                                                 "Shift 2=+7st", "Shift 3=+4st", "Shift 4=-5st", "Vol 4=-6dB"};
    const std::vector<Setting> settings = {
        {"octave_up_highs",
         "Octave up on the highs only: taps 2 to 4 at +12 st, tap 1 as it is",
         {"Shift 2=+12st", "Shift 3=+12st", "Shift 4=+12st"}},
        {"harmonizer", "Harmonizer: each tap at its own interval", harmonizer},
        {"harmonizer_clean", "The same harmonizer with the Clean synthesis", harmonizer, "clean", "harmonizer"},
        {"moved_limits",
         "Band limits moved to 300, 2500, 5000, 9000 Hz; bass down, bands 3 and 4 swapped",
         {"Tap 1=300Hz", "Tap 2=2500Hz", "Tap 3=5000Hz", "Tap 4=9000Hz", "Shift 1=-12st", "Shift 3=+12st",
          "Shift 4=-12st"}},
    };

    std::vector<std::vector<float>> outputs;
    for (const Setting& setting : settings) {
        auto plugin = loadPlugin(options);
        plugin->configure(kRate, kDefaultBlock);
        setSynthesisMode(*plugin, setting.mode);
        applySettings(*plugin, setting.assignments);
        const BandMarks marks = marksOf(*plugin);
        writeEditorPicture(*plugin, folder + "/" + setting.name + "_editor.png");

        std::printf("\n== %s\n", setting.heading);
        std::string command = "   corvane-host render " + inputPath + " " + folder + "/" + setting.name + ".wav";
        for (const std::string& assignment : setting.assignments) {
            command += " --set \"" + assignment + "\"";
        }
        std::printf("%s --mode %s --compensate\n", command.c_str(), setting.mode);
        // The rows read parameters tap, 4+tap and 8+tap, a layout assumed only once hasTapLayout
        // confirms it.
        for (int tap = 0; tap < 4 && hasTapLayout(*plugin); ++tap) {
            std::printf("   %s = %-4s %-8s  %s = %s %s  %s = %s\n", plugin->parameterName(tap).c_str(),
                        plugin->parameterDisplay(tap).c_str(), plugin->parameterLabel(tap).c_str(),
                        plugin->parameterName(4 + tap).c_str(), plugin->parameterDisplay(4 + tap).c_str(),
                        plugin->parameterLabel(4 + tap).c_str(), plugin->parameterName(8 + tap).c_str(),
                        plugin->parameterDisplay(8 + tap).c_str());
        }

        // At 4 seconds this is below kLongFileSeconds, so it never prints.
        Progress progress(setting.name, input.size(), 4.0);
        int32_t latency = 0;
        // Demo renderings are always compensated, so the outputs line up with the input in the
        // pictures.
        const std::vector<float> output = renderThrough(*plugin, input, kDefaultBlock, true, progress, latency);
        plugin.reset();
        const std::string wavPath = folder + "/" + setting.name + ".wav";
        const std::string pngPath = folder + "/" + setting.name + ".png";
        const std::string editorPath = folder + "/" + setting.name + "_editor.png";
        writeAudio(wavPath, format, kRate, output);

        // The output is stored before the panels take pointers into `outputs`. The picture is
        // written before the next push_back can reallocate the vector, so those pointers stay
        // valid.
        outputs.push_back(output);
        std::vector<PicturePanel> panels = {{"Input: demo_input.wav", &input, kRate, false}};
        // Stopping at earlier + 1 < size leaves out the current setting, just added at the back.
        for (std::size_t earlier = 0; setting.besides != nullptr && earlier + 1 < outputs.size(); ++earlier) {
            if (std::string(settings[earlier].name) == setting.besides) {
                panels.push_back({"Classic: " + std::string(setting.besides) + ".wav", &outputs[earlier], kRate, true});
            }
        }
        const std::string label = setting.besides != nullptr ? "Clean: " : "Output: ";
        panels.push_back({label + setting.name + ".wav", &outputs.back(), kRate, true});
        writeSpectrogramPicture(pngPath, setting.heading, panels, marks);

        std::printf("   main frequencies out: %s\n", joinPeaks(mainFrequencies(output, kRate, 8)).c_str());
        // Band by band: the strongest partials a tap reads, and what is
        // strongest where its band lands after the shift.
        for (int tap = 0; tap < 4 && marks.present; ++tap) {
            // Tap 1 starts at 0 Hz and each later tap starts at the previous tap's limit.
            const double low = tap == 0 ? 0.0 : marks.limitsHz[tap - 1];
            const double high = marks.limitsHz[tap];
            // Example: a band of 500 to 1500 Hz at +12 st has a ratio of 2, so it lands at 1000 to
            // 3000 Hz.
            const double ratio = std::pow(2.0, marks.semitones[tap] / 12.0);
            std::printf("   tap %d, %.0f to %.0f Hz, %+.0f st: in %s\n", tap + 1, low, high, marks.semitones[tap],
                        joinPeaks(mainFrequencies(input, kRate, 3, low, high)).c_str());
            const double nyquist = kRate / 2.0;
            // The Nyquist frequency is 22050 Hz here, so a band starting at or above 21950 Hz
            // after the shift is reported as past the top. For example, a 12000 Hz start at +12 st
            // lands at 24000 Hz.
            if (low * ratio >= nyquist - 100.0) {
                std::printf("   %8s lands at %.0f Hz and above, past the top of the file (%.0f Hz)\n", "", low * ratio,
                            nyquist);
            } else {
                // Only the printed upper end is clipped to Nyquist; the peak search gets the
                // unclipped range.
                std::printf("   %8s lands at %.0f to %.0f Hz: out %s\n", "", low * ratio,
                            std::min(high * ratio, nyquist),
                            joinPeaks(mainFrequencies(output, kRate, 3, low * ratio, high * ratio)).c_str());
            }
        }
        std::printf("   wrote %s and %s (latency of %d samples compensated), and the editor in %s\n", wavPath.c_str(),
                    pngPath.c_str(), latency, editorPath.c_str());
    }
}
