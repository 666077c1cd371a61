/*
 * Turns "P=V" assignments into parameter writes on a loaded plug-in, and reads settings back as
 * text or as a tap layout. Each assignment is first resolved to an index and a value with an
 * optional unit. Units are accepted only when the plug-in matches the 13-parameter tap layout. For
 * a value with a unit, normalisedFor inverts the plug-in's own conversion by searching nearby
 * floats, and applyOne writes the result and reads it back to confirm it. applySettings orders the
 * writes: the switch first, because it decides whether semitones must be whole, then other values,
 * then band limits in Hz, because a limit's allowed range depends on its neighbours' current
 * values.
 */
#include "host/parameter_settings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>

#include "host/host_error.h"
#include "host/plugin_instance.h"

namespace {

// The pitch shifter's layout: 0-3 shifts, 4-7 volumes, 8-11 band limits, 12
// the whole-semitone switch; the last limit's range ends at 20000 Hz.
constexpr int32_t kPitchShifterId = fourCharacters('P', 'F', 'u', 'V');
constexpr int32_t kFirstShift = 0;
constexpr int32_t kFirstVolume = 4;
constexpr int32_t kFirstLimit = 8;
constexpr int32_t kSwitch = 12;
constexpr int32_t kTopHz = 20000;

// Groups by index alone: for example 9 is a limit, while 12, any index above it and any negative
// index are other.
enum class Kind { shift, volume, limit, other };

Kind kindOf(int32_t index) {
    if (index >= kFirstShift && index < kFirstVolume) {
        return Kind::shift;
    }
    if (index >= kFirstVolume && index < kFirstLimit) {
        return Kind::volume;
    }
    if (index >= kFirstLimit && index < kSwitch) {
        return Kind::limit;
    }
    return Kind::other;
}

// The unit the user wrote; normalised means no suffix, and the 0 to 1 value is passed through
// unchanged.
enum class Unit { normalised, semitones, hertz, decibels };

struct Value {
    double number = 0.0;
    Unit unit = Unit::normalised;
};

struct Assignment {
    std::string text;  // as the user wrote it, for messages
    int32_t index = 0;
    std::string name;  // as the plug-in reports it
    Value value;
};

std::string trimmed(const std::string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) {
        ++first;
    }
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) {
        --last;
    }
    return text.substr(first, last - first);
}

// Lower-cases the text and drops all whitespace, including inner spaces, so " k Hz " and "khz"
// compare equal; used for both units and parameter names.
std::string folded(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

// Six significant digits, so 4500 prints as "4500" and 0.1234567 as "0.123457".
std::string formatNumber(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    return buffer;
}

// strtod reads the leading number and the remainder is folded into a unit. For example " 4.5 kHz"
// gives 4500 in hertz, and "-inf dB" gives silence.
Value parseValue(const std::string& text, const std::string& context) {
    const std::string value = trimmed(text);
    if (value.empty()) {
        throw HostError(context + ": no value after '='");
    }
    const char* begin = value.c_str();
    char* end = nullptr;
    const double number = std::strtod(begin, &end);
    if (end == begin) {
        throw HostError(context + ": '" + value + "' is not a number");
    }
    const std::string unit = folded(end);
    Value parsed;
    parsed.number = number;
    if (unit.empty()) {
        parsed.unit = Unit::normalised;
    } else if (unit == "st" || unit == "semitone" || unit == "semitones") {
        parsed.unit = Unit::semitones;
    } else if (unit == "hz") {
        parsed.unit = Unit::hertz;
    } else if (unit == "khz") {
        parsed.unit = Unit::hertz;
        // Converted here, so later code sees only hertz.
        parsed.number = number * 1000.0;
    } else if (unit == "db") {
        parsed.unit = Unit::decibels;
    } else {
        throw HostError(context + ": unknown unit '" + trimmed(end) + "' (use st, Hz, kHz or dB)");
    }
    // Only a volume may be minus infinity (silence); no value may be NaN.
    const bool silence = parsed.unit == Unit::decibels && number == -std::numeric_limits<double>::infinity();
    // Tests the scaled number, so "1e306 kHz", which overflows to infinity once multiplied by
    // 1000, is refused.
    if (!std::isfinite(parsed.number) && !silence) {
        throw HostError(context + ": '" + value + "' is not a finite number");
    }
    return parsed;
}

// The float next to `value` in the given direction, a step at a time.
float stepped(float value, int steps) {
    // Moves |steps| representable floats away from value; a steps value of 0 returns value
    // unchanged.
    const float toward = steps > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    for (int i = 0; i < std::abs(steps); ++i) {
        value = std::nextafter(value, toward);
    }
    return value;
}

// The normalised value near `guess` whose stored result, as the plug-in forms
// it (`model`), equals `target`; failing an exact match, the closest one. The
// conversion from a normalised float to a stored setting rounds and cuts, so
// the plain quotient can land one step short (a limit of 4499 Hz for 4500).
float nearestNormalised(float guess, double target, const std::function<double(float)>& model) {
    // Scans the 64 floats on either side of guess and skips any outside 0 to 1. On equal error the
    // candidate nearest guess wins, and guess itself, at distance 0, wins every tie.
    float best = guess;
    double bestError = std::abs(model(guess) - target);
    int bestDistance = 0;
    for (int steps = -64; steps <= 64; ++steps) {
        const float candidate = stepped(guess, steps);
        if (candidate < 0.0f || candidate > 1.0f) {
            continue;
        }
        const double error = std::abs(model(candidate) - target);
        if (error < bestError || (error == bestError && std::abs(steps) < bestDistance)) {
            best = candidate;
            bestError = error;
            bestDistance = std::abs(steps);
        }
    }
    return best;
}

double truncToInt(double value) { return std::trunc(value); }

// Reads the limit from the plug-in's displayed text, not from its normalised value, taking the
// leading decimal integer: "4500" gives 4500. The result is clamped into the int32 range.
int32_t limitHz(PluginInstance& plugin, int32_t k) {
    const std::string display = plugin.parameterDisplay(kFirstLimit + k);
    char* end = nullptr;
    const long hz = std::strtol(display.c_str(), &end, 10);
    if (end == display.c_str()) {
        throw HostError("the plug-in displays band limit " + std::to_string(k + 1) + " as '" + display +
                        "', not as a frequency");
    }
    return static_cast<int32_t>(
        std::clamp<long>(hz, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Inclusive bounds in Hz.
struct LimitRange {
    int32_t low = 0;
    int32_t high = 0;
};

// Band limit k moves between its neighbours: the first from 0 Hz, the last up
// to 20000 Hz.
LimitRange rangeOf(PluginInstance& plugin, int32_t k) {
    LimitRange range;
    // Neighbours are read from the display at call time, so the range reflects any limit written
    // earlier.
    range.low = k == 0 ? 0 : limitHz(plugin, k - 1);
    range.high = k == 3 ? kTopHz : limitHz(plugin, k + 1);
    return range;
}

// Prefers the displayed text as an integer, where nonzero means on. When the display is not
// numeric, it falls back to a normalised value of at least 0.5.
bool switchIsOn(PluginInstance& plugin) {
    const std::string display = plugin.parameterDisplay(kSwitch);
    char* end = nullptr;
    const long value = std::strtol(display.c_str(), &end, 10);
    if (end == display.c_str()) {
        return plugin.getParameter(kSwitch) >= 0.5f;
    }
    return value != 0;
}

// Converts the value to the 0 to 1 float the plug-in takes. It throws when the unit does not suit
// the parameter's kind or when the value is out of range.
float normalisedFor(PluginInstance& plugin, const Assignment& a) {
    const double number = a.value.number;
    const Kind kind = kindOf(a.index);
    switch (a.value.unit) {
        case Unit::normalised:
            if (!(number >= 0.0 && number <= 1.0)) {
                throw HostError(a.text + ": " + formatNumber(number) +
                                " is out of range (normalised values go from 0 to 1)");
            }
            return static_cast<float>(number);
        case Unit::semitones: {
            if (kind != Kind::shift) {
                throw HostError(a.text + ": semitones apply to the shifts only, not to " + a.name);
            }
            if (!(number >= -12.0 && number <= 12.0)) {
                throw HostError(a.text + ": " + formatNumber(number) +
                                " st is out of range (shifts go from -12 to +12 st)");
            }
            const bool discrete = switchIsOn(plugin);
            if (discrete && number != std::floor(number)) {
                throw HostError(a.text + ": " + formatNumber(number) +
                                " st is not a whole semitone while DISC is on (add --set DISC=0 for fractions)");
            }
            // Stored shift: whole semitones -12 - trunc(-24 v) with the switch
            // on, v × 24 - 12 otherwise, each rounded to float.
            auto model = [discrete](float v) {
                const double stored = discrete ? -12.0 - truncToInt(-24.0 * static_cast<double>(v))
                                               : static_cast<double>(v) * 24.0 - 12.0;
                return static_cast<double>(static_cast<float>(stored));
            };
            // With the switch on, a guess a hair below 19/24 for 7 st makes -24 v just above -19.
            // trunc then gives -18 and a stored shift of 6, so the search steps to a neighbouring
            // float that yields 7.
            return nearestNormalised(static_cast<float>((number + 12.0) / 24.0), number, model);
        }
        case Unit::decibels: {
            if (kind != Kind::volume) {
                throw HostError(a.text + ": dB apply to the volumes only, not to " + a.name);
            }
            if (!(number <= 0.0)) {
                throw HostError(a.text + ": " + formatNumber(number) +
                                " dB is out of range (volumes go from -inf dB to 0 dB, a gain of 0 to 1)");
            }
            // A volume is stored as the linear gain itself.
            return static_cast<float>(std::pow(10.0, number / 20.0));
        }
        case Unit::hertz: {
            if (kind != Kind::limit) {
                throw HostError(a.text + ": Hz apply to the band limits only, not to " + a.name);
            }
            // Only whole numbers are allowed, because the modelled stored limit is truncated to an
            // integer.
            if (number != std::floor(number)) {
                throw HostError(a.text + ": " + formatNumber(number) + " Hz is not a whole number of Hz");
            }
            const int32_t k = a.index - kFirstLimit;
            const LimitRange range = rangeOf(plugin, k);
            if (number < range.low || number > range.high) {
                throw HostError(a.text + ": " + formatNumber(number) + " Hz is out of range (" + a.name +
                                " lies between its neighbours, now " + std::to_string(range.low) + " to " +
                                std::to_string(range.high) + " Hz)");
            }
            const double width = static_cast<double>(range.high) - static_cast<double>(range.low);
            if (width == 0.0) {
                return 0.0f;  // an empty range: the limit equals both neighbours whatever the value
            }
            // Stored limit: trunc(width × v + low).
            auto model = [&range, width](float v) { return truncToInt(width * static_cast<double>(v) + range.low); };
            // For neighbours 1000 and 5000, 4500 Hz gives a guess of (4500 − 1000) / 4000 = 0.875.
            return nearestNormalised(static_cast<float>((number - range.low) / width), number, model);
        }
    }
    return 0.0f;
}

// Sets the value and checks that the plug-in stored what was meant.
void applyOne(PluginInstance& plugin, const Assignment& a) {
    const float normalised = normalisedFor(plugin, a);
    plugin.setParameter(a.index, normalised);
    const double number = a.value.number;
    bool stored = true;
    switch (a.value.unit) {
        case Unit::semitones:
            // Reads the value back through getParameter, decodes it as (v − 0.5) × 24, and
            // requires it to lie within 1e-4 of the requested shift.
            stored = std::abs((static_cast<double>(plugin.getParameter(a.index)) - 0.5) * 24.0 - number) < 1e-4;
            break;
        case Unit::hertz:
            // Checks the displayed limit, the same text that rangeOf reads.
            stored = limitHz(plugin, a.index - kFirstLimit) == static_cast<int32_t>(number);
            break;
        case Unit::decibels:
            // The float read back must equal the one written exactly. A plain normalised value is
            // not read back at all.
            stored = plugin.getParameter(a.index) == normalised;
            break;
        case Unit::normalised:
            break;
    }
    if (!stored) {
        throw HostError(a.text + ": the plug-in did not store the value (it displays " +
                        plugin.parameterDisplay(a.index) + " " + plugin.parameterLabel(a.index) + ")");
    }
}

}  // namespace

bool hasTapLayout(PluginInstance& plugin) {
    // Both the unique id and exactly 13 parameters must match; this gates every unit.
    return plugin.record()->uniqueID == kPitchShifterId && plugin.parameterCount() == 13;
}

// After folding, an all-digit name is an index, and more than six digits count as out of range
// without reaching strtol. Any other name is matched against each reported name, also folded, with
// the first match winning, so "band 2" finds a reported "Band2". An empty name matches nothing,
// and the error lists every name.
int32_t findParameter(PluginInstance& plugin, const std::string& name) {
    const std::string wanted = folded(name);
    const int32_t count = plugin.parameterCount();
    if (!wanted.empty() &&
        std::all_of(wanted.begin(), wanted.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        const long index = wanted.size() > 6 ? -1 : std::strtol(wanted.c_str(), nullptr, 10);
        if (index >= 0 && index < count) {
            return static_cast<int32_t>(index);
        }
        throw HostError("unknown parameter " + trimmed(name) + ": indices go from 0 to " + std::to_string(count - 1));
    }
    std::string known;
    for (int32_t index = 0; index < count; ++index) {
        const std::string reported = plugin.parameterName(index);
        if (!wanted.empty() && folded(reported) == wanted) {
            return index;
        }
        known += (index == 0 ? "" : ", ") + reported;
    }
    throw HostError("unknown parameter '" + trimmed(name) + "' (the plug-in has " + known + ")");
}

void applySettings(PluginInstance& plugin, const std::vector<std::string>& assignments) {
    std::vector<Assignment> parsed;
    // Every assignment is parsed and resolved before any is applied, so a malformed one leaves the
    // plug-in unchanged.
    for (const std::string& text : assignments) {
        const std::size_t equals = text.find('=');
        if (equals == std::string::npos) {
            throw HostError("--set " + text + ": expected P=V (a parameter index or name, then a value)");
        }
        Assignment a;
        a.text = "--set " + text;
        a.index = findParameter(plugin, text.substr(0, equals));
        a.name = plugin.parameterName(a.index);
        a.value = parseValue(text.substr(equals + 1), a.text);
        if (a.value.unit != Unit::normalised && !hasTapLayout(plugin)) {
            throw HostError(a.text + ": units are known for the Lumivox pitch shifter only; give a normalised value");
        }
        parsed.push_back(a);
    }
    const bool layout = hasTapLayout(plugin);
    // Without the layout, index 12 is an ordinary parameter applied in the second pass.
    auto isSwitch = [layout](const Assignment& a) { return layout && a.index == kSwitch; };
    // Limits in Hz wait for their neighbours; Hz given for anything else is
    // refused by applyOne in its turn.
    auto isLimitInHz = [](const Assignment& a) {
        return a.value.unit == Unit::hertz && kindOf(a.index) == Kind::limit;
    };

    // The switch goes first, so the semitone checks and the model in later writes see its new
    // state.
    for (const Assignment& a : parsed) {
        if (isSwitch(a)) {
            applyOne(plugin, a);
        }
    }
    std::vector<Assignment> limits;
    for (const Assignment& a : parsed) {
        if (isLimitInHz(a)) {
            limits.push_back(a);
        } else if (!isSwitch(a)) {
            applyOne(plugin, a);
        }
    }
    // Each pass applies every limit whose target already fits between its current neighbours.
    // Start from limits 1000, 2000, 3000 and 4000, and set the second to 3500 and the third to
    // 3800. The first pass skips 3500, whose range is 1000 to 3000, and applies 3800. The next
    // pass finds the range 1000 to 3800 and applies 3500.
    while (!limits.empty()) {
        bool moved = false;
        for (auto it = limits.begin(); it != limits.end();) {
            const LimitRange range = rangeOf(plugin, it->index - kFirstLimit);
            if (it->value.number >= range.low && it->value.number <= range.high) {
                applyOne(plugin, *it);
                it = limits.erase(it);
                moved = true;
            } else {
                ++it;
            }
        }
        if (!moved) {
            // Nothing moved, so this call throws its out-of-range error and the loop cannot spin.
            applyOne(plugin, limits.front());  // reports why it does not fit
        }
    }
}

// Produces one line per parameter: the name padded to eight characters, the display text and
// label, and the raw normalised value in parentheses. snprintf cuts any line beyond 255
// characters.
std::vector<std::string> describeSettings(PluginInstance& plugin) {
    std::vector<std::string> lines;
    for (int32_t index = 0; index < plugin.parameterCount(); ++index) {
        char line[256];
        std::snprintf(line, sizeof line, "%-8s = %s %s (%s)", plugin.parameterName(index).c_str(),
                      plugin.parameterDisplay(index).c_str(), plugin.parameterLabel(index).c_str(),
                      formatNumber(plugin.getParameter(index)).c_str());
        lines.emplace_back(line);
    }
    return lines;
}

TapLayout readTapLayout(PluginInstance& plugin) {
    TapLayout layout;
    for (int32_t tap = 0; tap < 4; ++tap) {
        // Shifts are decoded from the normalised value and volumes are the linear gain itself,
        // while limits come from the display.
        layout.semitones[tap] = (static_cast<double>(plugin.getParameter(kFirstShift + tap)) - 0.5) * 24.0;
        layout.volumes[tap] = plugin.getParameter(kFirstVolume + tap);
        layout.limitsHz[tap] = limitHz(plugin, tap);
    }
    return layout;
}
