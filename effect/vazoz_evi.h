// The pitch-shift effect: four taps, each with a shift, a volume and the upper
// limit of its band, plus the switch that makes new shifts whole semitones.
// Thirteen parameters and one program; the engine owns the audio state.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "editor/synthesis_switch.h"
#include "effect/state_chunk.h"
#include "engine/synthesis_mode.h"
#include "engine/tap_settings.h"
#include "shell/audio_effect_x.h"

// Only the effect's own sources see the engine's definition (and with it the
// FFT library and the vector intrinsics).
class PitchEngine;
class MarlEdit;

// Parameter indices.
enum VazozEviParameter : int32_t {
    kShift1 = 0,   // 0 to 3: shifts
    kVolume1 = 4,  // 4 to 7: volumes
    kLimit1 = 8,   // 8 to 11: band limits
    kDiscrete = 12,
    kParameterCount = 13,
};

constexpr int32_t kLatencySamples = 2048;
constexpr std::size_t kProgramNameLength = 24;

class VazozEvi : public AudioEffectX, public SynthesisSwitch {
public:
    explicit VazozEvi(audioMasterCallback hostCallback);
    ~VazozEvi() override;

    void processReplacing(float** inputs, float** outputs, int32_t sampleFrames) override;
    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(int32_t index, char* label) override;
    void getParameterDisplay(int32_t index, char* text) override;
    void getParameterName(int32_t index, char* text) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    int32_t getVendorVersion() override;

    // Exact save and restore: the settings as stored, not as normalised values.
    int32_t getChunk(void** data, bool isPreset) override;
    int32_t setChunk(void* data, int32_t byteSize, bool isPreset) override;

    // The engine's synthesis (Classic or Clean). Not a parameter: it is saved
    // in the program chunk, and the editor switches it. Any thread; the
    // editor's synthesis button follows (on another thread at its next idle).
    void setSynthesisMode(SynthesisMode mode);
    SynthesisMode getSynthesisMode() const;
    // The same choice as the editor's synthesis button sees it: on is Clean.
    bool cleanSynthesis() const override;
    void setCleanSynthesis(bool clean) override;

    void resume() override;
    void setSampleRate(float rate) override;
    // Answers the editor picture request (shell/editor_picture.h); 0 otherwise.
    intptr_t vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) override;

private:
    TapSettings settings;
    std::array<char, kProgramNameLength + 1> programName{};
    StateChunk chunkBlock{};  // what getChunk hands out; lives as long as the effect
    // Made with the effect on the host's user-interface thread, never replaced:
    // the audio thread only uses it.
    const std::unique_ptr<PitchEngine> engine;
    MarlEdit* marlEdit = nullptr;  // the editor; owned (and deleted) as the base's `editor`
};

// Builds one instance for a host; null when it cannot be built.
AudioEffect* createEffectInstance(audioMasterCallback hostCallback);
