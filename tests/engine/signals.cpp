/*
 * Builds test signals and measures engine output: sine, seeded uniform noise and an exponential
 * sweep make inputs, while rms, analyseTone, sineFitSnrDb and measurePartials judge results. Both
 * spectral measurements rest on windowedPower, a Blackman-Harris-windowed, zero-padded power
 * spectrum whose sum of window squares turns bin energy back into sine amplitude. analyseTone
 * finds the strongest bin and interpolates its frequency, and sineFitSnrDb starts from that
 * frequency and refines it by least-squares sine fits.
 */
#include "tests/engine/signals.h"

#include <cmath>
#include <complex>
#include <mutex>
#include <numbers>
#include <random>
#include <stdexcept>

#include <fftw3.h>

#include "engine/shared_transforms.h"

namespace signals {

std::vector<float> sine(double frequency, double amplitude, size_t length, double rate, double phase) {
    std::vector<float> x(length);
    // Phase is in radians at sample 0; the angle is computed in double and only the sample is
    // rounded to float.
    for (size_t i = 0; i < length; ++i)
        x[i] = static_cast<float>(amplitude *
                                  std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate + phase));
    return x;
}

std::vector<float> noise(size_t length, double amplitude, uint32_t seed) {
    // The same seed gives the same sequence, uniform in [-amplitude, amplitude).
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> uniform(-amplitude, amplitude);
    std::vector<float> x(length);
    for (float& v : x)
        v = static_cast<float>(uniform(generator));
    return x;
}

std::vector<float> sweep(double f0, double f1, double amplitude, size_t length, double rate) {
    std::vector<float> x(length);
    const double duration = static_cast<double>(length) / rate;
    // Chosen so the instantaneous frequency f0 e^(growth t) would reach f1 at t = length / rate;
    // f1 / f0 must be positive for the logarithm.
    const double growth = std::log(f1 / f0) / duration;
    for (size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / rate;
        // The integral of 2 pi f0 e^(growth t) from 0 to t, so the phase starts at 0.
        const double phase = 2.0 * std::numbers::pi * f0 * (std::exp(growth * t) - 1.0) / growth;
        x[i] = static_cast<float>(amplitude * std::sin(phase));
    }
    return x;
}

double rms(const std::vector<float>& x, size_t start, size_t length) {
    double sum = 0.0;
    // start + length must not exceed x.size(); the sum runs in double.
    for (size_t i = start; i < start + length; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(length));
}

namespace {

// The power spectrum of x[start, start + length) under a 4-term
// Blackman-Harris window, zero-padded to n points; `windowSquares` is the sum
// of the window's squares (for turning energy back into amplitude).
std::vector<double> windowedPower(const std::vector<float>& x, size_t start, size_t length, size_t n,
                                  double& windowSquares) {
    // (Single precision keeps the transform's own noise near -130 dB.)
    std::vector<float> in(n, 0.0f);
    windowSquares = 0.0;
    for (size_t i = 0; i < length; ++i) {
        // The window is periodic over length points, dividing by length rather than length - 1;
        // inputs past length stay zero as padding.
        const double t = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(length);
        const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        windowSquares += w * w;
        in[i] = static_cast<float>(w * x[start + i]);
    }
    std::vector<std::complex<float>> out(n / 2 + 1);
    {
        // Planning and destroying plans are serialised with the engine's planning.
        std::lock_guard<std::mutex> lock(pitch::SharedTransforms::plannerMutex());
        // FFTW_ESTIMATE plans without trial runs, so the input filled above is not overwritten
        // during planning; a fresh plan is made and destroyed on each call.
        fftwf_plan plan = fftwf_plan_dft_r2c_1d(static_cast<int>(n), in.data(),
                                                reinterpret_cast<fftwf_complex*>(out.data()), FFTW_ESTIMATE);
        fftwf_execute(plan);
        fftwf_destroy_plan(plan);
    }
    std::vector<double> power(out.size());
    for (size_t k = 0; k < out.size(); ++k)
        power[k] = std::norm(std::complex<double>(out[k]));
    return power;
}

}  // namespace

Tone analyseTone(const std::vector<float>& x, size_t start, size_t length, double rate) {
    size_t n = 1;
    // Largest power of two not above length, capped at 65536: length 44100 gives n = 32768, and
    // only the first n samples are analysed.
    while (n * 2 <= length && n < 65536)
        n *= 2;
    if (start + n > x.size())
        throw std::invalid_argument("segment outside the signal");
    double windowSquares = 0.0;
    const std::vector<double> power = windowedPower(x, start, n, n, windowSquares);
    // Starting at 1 keeps the DC bin from ever being the peak and keeps peak - 1 a valid index
    // below.
    size_t peak = 1;
    for (size_t k = 1; k < power.size(); ++k)
        if (power[k] > power[peak])
            peak = k;
    double offset = 0.0;
    if (peak > 0 && peak + 1 < power.size()) {
        // The 1e-300 floor keeps the logarithm finite for an empty bin.
        const double a = std::log(power[peak - 1] + 1e-300);
        const double b = std::log(power[peak] + 1e-300);
        const double c = std::log(power[peak + 1] + 1e-300);
        // Vertex of the parabola through the three log powers, in bins from the peak; with a = c
        // it is 0.
        offset = 0.5 * (a - c) / (a - 2 * b + c);
    }
    // The window's main lobe is 4 bins wide on each side; allow 8 for the
    // slight wander of a resynthesised tone.
    double signal = 0.0;
    double rest = 0.0;
    for (size_t k = 1; k < power.size(); ++k) {
        // Written as k + 8 >= peak so that peak - 8 cannot wrap below zero; bins more than 8 away,
        // DC excluded, count as noise.
        if (k + 8 >= peak && k <= peak + 8)
            signal += power[k];
        else
            rest += power[k];
    }
    Tone tone;
    // At 48000 Hz and n = 32768 a bin is about 1.465 Hz, and the offset refines the estimate
    // within it.
    tone.frequency = (static_cast<double>(peak) + offset) * rate / static_cast<double>(n);
    // One-sided energy of a windowed sine of amplitude A is n A^2 sum(w^2) / 4.
    tone.amplitude = std::sqrt(4.0 * signal / (static_cast<double>(n) * windowSquares));
    tone.snrDb = 10.0 * std::log10(signal / (rest + 1e-300));
    return tone;
}

}  // namespace signals

namespace signals {

namespace {

// Least-squares fit of a cos + b sin + c at one frequency; answers the
// residual power and the power of the fitted sinusoid.
void fitAt(const std::vector<float>& x, size_t start, size_t length, double w, double& residual, double& fitted) {
    // s gathers the Gram matrix of the three basis functions and r their correlations with x,
    // giving the normal equations s c = r.
    double s[3][3] = {};
    double r[3] = {};
    for (size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i);
        const double basis[3] = {std::cos(w * t), std::sin(w * t), 1.0};
        for (int p = 0; p < 3; ++p) {
            r[p] += basis[p] * x[start + i];
            for (int q = 0; q < 3; ++q)
                s[p][q] += basis[p] * basis[q];
        }
    }
    // Solve the 3x3 normal equations by Cramer's rule.
    auto det = [](const double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double d = det(s);
    double c[3];
    // Coefficient p is det of s with column p replaced by r, divided by det(s).
    for (int p = 0; p < 3; ++p) {
        double m[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m[i][j] = j == p ? r[i] : s[i][j];
        c[p] = det(m) / d;
    }
    residual = 0.0;
    fitted = 0.0;
    // Second pass: the residual is what remains after removing the sinusoid and the offset c[2],
    // while fitted counts the sinusoid alone, so a DC offset adds to neither.
    for (size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i);
        const double tone = c[0] * std::cos(w * t) + c[1] * std::sin(w * t);
        const double e = x[start + i] - tone - c[2];
        residual += e * e;
        fitted += tone * tone;
    }
}

}  // namespace

double sineFitSnrDb(const std::vector<float>& x, size_t start, size_t length, double rate) {
    // The spectral guess uses only a power-of-two prefix of the segment; the fits use all length
    // samples.
    const double guess = analyseTone(x, start, length, rate).frequency;
    // Golden-section search of the frequency within +-1 Hz of the spectral peak.
    double lo = guess - 1.0;
    double hi = guess + 1.0;
    // About 0.618: each step reuses one interior point and its residual, so each iteration costs
    // one new fit.
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    auto residualAt = [&](double f) {
        double residual, fitted;
        fitAt(x, start, length, 2.0 * std::numbers::pi * f / rate, residual, fitted);
        return residual;
    };
    double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
    double fa = residualAt(a), fb = residualAt(b);
    // 40 steps shrink the 2 Hz bracket by 0.618^40, to under 1e-8 Hz.
    for (int i = 0; i < 40; ++i) {
        // Relies on a single residual minimum inside the bracket; the side with the smaller
        // residual keeps its half.
        if (fa < fb) {
            hi = b;
            b = a;
            fb = fa;
            a = hi - g * (hi - lo);
            fa = residualAt(a);
        } else {
            lo = a;
            a = b;
            fa = fb;
            b = lo + g * (hi - lo);
            fb = residualAt(b);
        }
    }
    double residual, fitted;
    fitAt(x, start, length, 2.0 * std::numbers::pi * (0.5 * (lo + hi)) / rate, residual, fitted);
    // Ratio of summed powers in decibels; the common length cancels.
    return 10.0 * std::log10(fitted / residual);
}

}  // namespace signals

namespace signals {

Partials measurePartials(const std::vector<float>& x, size_t start, size_t length, const std::vector<double>& expected,
                         double rate) {
    if (start + length > x.size())
        throw std::invalid_argument("segment outside the signal");
    // Padded to at least twice the stretch, so that bins are finer than the
    // window's resolution and the peak can be interpolated.
    size_t n = 1;
    // Smallest power of two at least twice length: 10000 samples pad to n = 32768.
    while (n < 2 * length)
        n *= 2;
    double windowSquares = 0.0;
    const std::vector<double> power = windowedPower(x, start, length, n, windowSquares);
    double total = 0.0;
    for (double p : power)
        total += p;
    const double binHz = rate / static_cast<double>(n);
    // 3 Hz in whole bins, truncated: at 48000 Hz and n = 32768 a bin is about 1.465 Hz, so reach
    // is 2.
    const auto reach = static_cast<size_t>(3.0 / binHz);
    Partials result;
    double inside = 0.0;
    std::vector<bool> counted(power.size(), false);
    for (double f : expected) {
        const auto centre = static_cast<size_t>(std::lround(f / binHz));
        // Clamped at both ends; for a partial past Nyquist, from exceeds to and the range is
        // empty, giving amplitude 0.
        const size_t from = centre > reach ? centre - reach : 0;
        const size_t to = std::min(centre + reach, power.size() - 1);
        double energy = 0.0;
        // counted stops overlapping ranges from counting a bin twice; a shared bin goes to the
        // earlier expected frequency.
        for (size_t k = from; k <= to; ++k) {
            if (!counted[k])
                energy += power[k];
            counted[k] = true;
        }
        inside += energy;
        // One-sided energy of a windowed sine of amplitude A is n A^2 sum(w^2) / 4.
        result.amplitudes.push_back(std::sqrt(4.0 * energy / (static_cast<double>(n) * windowSquares)));
    }
    size_t peak = 1;
    // Stops one bin short of the end and starts at 1, so both neighbours used below exist.
    for (size_t k = 1; k + 1 < power.size(); ++k)
        if (power[k] > power[peak])
            peak = k;
    const double a = std::log(power[peak - 1] + 1e-300);
    const double b = std::log(power[peak] + 1e-300);
    const double c = std::log(power[peak + 1] + 1e-300);
    result.strongestFrequency = (static_cast<double>(peak) + 0.5 * (a - c) / (a - 2 * b + c)) * binHz;
    // Energy near the expected partials against all other energy, DC included; the floor keeps the
    // logarithm finite when nothing lies outside.
    result.separationDb = 10.0 * std::log10(inside / std::max(total - inside, 1e-300));
    // The same amplitude conversion as per partial, applied to the combined energy of all of them.
    result.totalAmplitude = std::sqrt(4.0 * inside / (static_cast<double>(n) * windowSquares));
    return result;
}

}  // namespace signals
