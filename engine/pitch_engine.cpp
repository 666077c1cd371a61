/*
 * Runs the engine sample by sample: each input sample enters `inputFifo` and one finished output
 * sample leaves `outputFifo`. Each time the FIFO position reaches 2048, `processFrame` windows and
 * transforms the frame, rebuilds its spectrum with Classic or Clean, transforms it back and
 * overlap-adds it. `previousMode` records which synthesis built the last frame, so that a switch
 * in either direction first prepares the other synthesis's phases.
 */
#include "engine/pitch_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace pitch;

PitchEngine::PitchEngine(InstructionSet instructions) noexcept
    : transforms(SharedTransforms::acquire()), stages(&stagesFor(instructions)),
      cleanSynthesis(cleanSynthesisFor(instructions)) {
    // Zeroing the state first also sets `previousMode` to Classic, so a first Clean frame restarts
    // its phases.
    reset();
    const float unity[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The table and `sourceFactors` must agree before the first block, or the compare in
    // `spectralPitchShift` would keep a mismatched table.
    buildSourceTable(unity, sources);
    std::copy(unity, unity + 4, sourceFactors);
}

void PitchEngine::reset() noexcept {
    std::memset(static_cast<void*>(&state), 0, sizeof state);
    // With 1536 old samples assumed, the first frame runs after 512 new samples; those 512 outputs
    // read zeroed `outputFifo` entries.
    state.fifoPosition = fifoLatency;
    state.previousMode = SynthesisMode::classic;
}

void PitchEngine::setSampleRate(float newRate) noexcept {
    if (std::isfinite(newRate) && newRate > 0.0f)
        rate.store(newRate, std::memory_order_relaxed);
}

void PitchEngine::spectralPitchShift(const float* input, float* output, int32_t sampleCount, const float factors[4],
                                     const TapSettings& settings) noexcept {
    if (sampleCount < 1 || input == nullptr || output == nullptr)
        return;
    if (transforms == nullptr) {
        std::fill(output, output + sampleCount, 0.0f);
        return;
    }
    // A bitwise compare, so the 4 x 1025 divisions run only when a factor actually changes.
    if (std::memcmp(factors, sourceFactors, sizeof sourceFactors) != 0) {
        buildSourceTable(factors, sources);
        std::copy(factors, factors + 4, sourceFactors);
    }
    const float binWidth =
        static_cast<float>(static_cast<double>(rate.load(std::memory_order_relaxed)) * (1.0 / frameSize));

    int32_t p = state.fifoPosition;
    for (int32_t i = 0; i < sampleCount; ++i) {
        // Read the input sample before writing the output sample, so that both
        // may be the same buffer. A sample that is not finite enters as 0: it
        // would otherwise spoil every bin of the four frames that hold it.
        const float sample = input[i];
        state.inputFifo[p] = std::isfinite(sample) ? sample : 0.0f;
        // `p` runs from 1536 to 2047, so this reads entries 0 to 511 of the current hop's output.
        output[i] = state.outputFifo[p - fifoLatency];
        if (++p == frameSize) {
            // Volumes and limits are snapshotted once per frame, so a frame never mixes two
            // settings.
            TapValues taps;
            std::copy(factors, factors + 4, taps.factors);
            for (int32_t n = 0; n < 4; ++n) {
                taps.volumes[n] = settings.volumes[n].load(std::memory_order_relaxed);
                taps.bandLimits[n] = settings.bandLimits[n].load(std::memory_order_relaxed);
            }
            processFrame(taps, binWidth);
            p = fifoLatency;
        }
    }
    state.fifoPosition = p;
}

void PitchEngine::processFrame(const TapValues& taps, float binWidth) noexcept {
    EngineState& s = state;
    auto* spectrum = reinterpret_cast<fftwf_complex*>(s.workBuffer);
    stages->windowFrame(transforms->hannWindow, s.inputFifo, s.workBuffer);
    fftwf_execute_dft(transforms->forwardPlan, spectrum, spectrum);
    const SynthesisMode current = mode.load(std::memory_order_relaxed);
    if (current == SynthesisMode::clean) {
        if (s.previousMode != SynthesisMode::clean)
            restartPhases(s.clean);
        cleanSynthesis(*transforms, taps, binWidth, s.clean, s.workBuffer);
    } else {
        // Taking over from Clean, the phases of the previous frame come from
        // its kept spectrum, exactly as the analysis would have stored them.
        if (s.previousMode == SynthesisMode::clean)
            for (int32_t k = 0; k < binCount; ++k)
                s.lastPhase[k] = fastAtan2(s.clean.previousSpectrum[2 * k + 1], s.clean.previousSpectrum[2 * k]);
        // Kept even under Classic, so a later switch to Clean has a true previous frame.
        keepSpectrum(s.workBuffer, s.clean);
        stages->analyseBins(s.workBuffer, transforms->binAdvance, binWidth, s.lastPhase, s.analysisMagnitude,
                            s.analysisFrequency);
        stages->mapTaps(s.analysisMagnitude, s.analysisFrequency, sources, taps, s.synthesisMagnitude,
                        s.synthesisFrequency);
        stages->synthesiseBins(s.synthesisMagnitude, s.synthesisFrequency, transforms->binAdvance, binWidth, s.sumPhase,
                               s.uncertainBins, s.workBuffer);
    }
    s.previousMode = current;
    fftwf_execute_dft(transforms->backwardPlan, spectrum, spectrum);
    stages->overlapAdd(transforms->hannWindow, s.workBuffer, s.outputAccumulator, s.outputFifo);
    // The newest 1536 samples start the next frame.
    std::memmove(s.inputFifo, s.inputFifo + hopSize, sizeof(float) * fifoLatency);
    s.fifoPosition = fifoLatency;
}
