/*
 * Routes the host's dispatcher requests to AudioEffectX's virtual operations for the opcodes it
 * has cases for, and hands every other opcode to AudioEffect::dispatcher. Each case unpacks index,
 * value, ptr and opt the way that opcode carries them, and turns a bool answer into 1 or 0. The
 * host-service wrappers pack their arguments into callHost the other way round and turn its
 * pointer-sized answer into a bool, an int32 or a pointer. The speaker-arrangement helpers manage
 * calloc'd blocks, each an 8-byte SpeakerArrangement header followed by its speakers, released
 * with free. resume uses the synth flag or canDo to ask the host for MIDI events.
 */
#include "shell/audio_effect_x.h"

#include <cstdlib>
#include <cstring>

#include "shell/aeff_editor.h"

namespace {

// Keeps only the lowest 8 bits, going through uintptr_t so a negative value wraps instead of
// sign-extending: 0x1234 gives 0x34 and -1 gives 0xFF.
uint8_t lowByte(intptr_t value) { return static_cast<uint8_t>(static_cast<uintptr_t>(value) & 0xFFu); }

// The key's modifier arrives as a float; a value no 32-bit integer can hold
// reads as no modifier rather than as an undefined conversion.
uint8_t modifierOf(float opt) {
    // The negated test also catches NaN, where both comparisons are false; 2147483648.0f is
    // exactly 2^31, so every float that passes truncates to a value an int32 can hold.
    if (!(opt > -2147483648.0f && opt < 2147483648.0f)) {
        return 0;
    }
    // Going through uint32 before masking keeps the low byte of a negative value: 3.7 gives 3,
    // while -1.0 gives 0xFFFFFFFF and then 255.
    return static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(opt)) & 0xFFu);
}

}  // namespace

intptr_t AudioEffectX::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    switch (opcode) {
        case effProcessEvents:
            return processEvents(static_cast<HostEvents*>(ptr));
        case effCanBeAutomated:
            return canBeAutomated(index) ? 1 : 0;
        case effString2Parameter:
            return stringToParameter(index, static_cast<char*>(ptr)) ? 1 : 0;
        case effGetProgramNameIndexed:
            // The category arrives in value and the program index in index, and they are passed to
            // getProgramNameIndexed in that order.
            return getProgramNameIndexed(static_cast<int32_t>(value), index, static_cast<char*>(ptr)) ? 1 : 0;
        case effGetInputProperties:
            return getInputProperties(index, static_cast<PinProperties*>(ptr)) ? 1 : 0;
        case effGetOutputProperties:
            return getOutputProperties(index, static_cast<PinProperties*>(ptr)) ? 1 : 0;
        case effGetPlugCategory:
            return getPlugCategory();
        case effOfflineNotify:
            // A nonzero index means the start of the notification; the file count arrives in
            // value.
            return offlineNotify(static_cast<AudioFileRecord*>(ptr), static_cast<int32_t>(value), index != 0) ? 1 : 0;
        case effOfflinePrepare:
            return offlinePrepare(static_cast<OfflineTask*>(ptr), static_cast<int32_t>(value)) ? 1 : 0;
        case effOfflineRun:
            return offlineRun(static_cast<OfflineTask*>(ptr), static_cast<int32_t>(value)) ? 1 : 0;
        case effProcessVarIo:
            return processVariableIo(static_cast<VariableIo*>(ptr)) ? 1 : 0;
        case effSetSpeakerArrangement:
            // This opcode carries the input arrangement as an integer in value and the output
            // arrangement in ptr, so value is reinterpreted as a pointer.
            return setSpeakerArrangement(reinterpret_cast<SpeakerArrangement*>(value),
                                         static_cast<SpeakerArrangement*>(ptr))
                       ? 1
                       : 0;
        case effSetBypass:
            return setBypass(value != 0) ? 1 : 0;
        case effGetEffectName:
            return getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
        case effGetVendorString:
            return getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
        case effGetProductString:
            return getProductString(static_cast<char*>(ptr)) ? 1 : 0;
        case effGetVendorVersion:
            return getVendorVersion();
        case effVendorSpecific:
            return vendorSpecific(index, value, ptr, opt);
        case effCanDo:
            return canDo(static_cast<char*>(ptr));
        case effGetTailSize:
            return getTailSize();
        case effGetParameterProperties:
            return getParameterProperties(index, static_cast<ParameterProperties*>(ptr)) ? 1 : 0;
        case effGetVstVersion:
            return getVstVersion();
        case effEditKeyDown:
        case effEditKeyUp: {
            // Without an attached editor, key events answer 0, telling the host the key was not
            // used.
            if (editor == nullptr) {
                return 0;
            }
            // index holds the character, the low byte of value holds the virtual key, and opt
            // holds the modifier, each narrowed by the helpers above.
            VstKeyCode key{index, lowByte(value), modifierOf(opt)};
            // One case serves both opcodes; only the opcode chooses between onKeyDown and onKeyUp.
            const bool used = opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key);
            return used ? 1 : 0;
        }
        case effSetEditKnobMode:
            if (editor == nullptr) {
                return 0;
            }
            return editor->setKnobMode(static_cast<int32_t>(value)) ? 1 : 0;
        case effGetMidiProgramName:
            return getMidiProgramName(index, static_cast<MidiProgramName*>(ptr));
        case effGetCurrentMidiProgram:
            return getCurrentMidiProgram(index, static_cast<MidiProgramName*>(ptr));
        case effGetMidiProgramCategory:
            return getMidiProgramCategory(index, static_cast<MidiProgramCategory*>(ptr));
        case effHasMidiProgramsChanged:
            return hasMidiProgramsChanged(index) ? 1 : 0;
        case effGetMidiKeyName:
            return getMidiKeyName(index, static_cast<MidiKeyName*>(ptr)) ? 1 : 0;
        case effBeginSetProgram:
            return beginSetProgram() ? 1 : 0;
        case effEndSetProgram:
            return endSetProgram() ? 1 : 0;
        case effGetSpeakerArrangement:
            // Here both value and ptr are addresses of pointers that the effect fills in, which is
            // why the default below sets them to null.
            return getSpeakerArrangement(reinterpret_cast<SpeakerArrangement**>(value),
                                         static_cast<SpeakerArrangement**>(ptr))
                       ? 1
                       : 0;
        case effShellGetNextPlugin:
            return getNextShellPlugin(static_cast<char*>(ptr));
        case effStartProcess:
            return startProcess();
        case effStopProcess:
            return stopProcess();
        case effSetTotalSampleToProcess:
            return setTotalSampleToProcess(value);
        case effSetPanLaw:
            // The pan-law type arrives in value and its gain in the float opt.
            return setPanLaw(static_cast<int32_t>(value), opt) ? 1 : 0;
        case effBeginLoadBank:
            return beginLoadBank(ptr);
        case effBeginLoadProgram:
            return beginLoadProgram(ptr);
        case effSetProcessPrecision:
            return setProcessPrecision(static_cast<int32_t>(value)) ? 1 : 0;
        case effGetNumMidiInputChannels:
            return getNumMidiInputChannels();
        case effGetNumMidiOutputChannels:
            return getNumMidiOutputChannels();
        default:
            // Every opcode without a case above, including all of those below 25, reaches the base
            // dispatcher unchanged.
            return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

// Replaces AudioEffect's empty resume. A synth asks the host for MIDI events at once; any other
// effect asks only when canDo answers exactly 1 for receiving MIDI events. An override that does
// not call this method loses that request.
void AudioEffectX::resume() {
    if ((effectRecord.flags & effFlagsIsSynth) != 0) {
        wantEvents(1);
        return;
    }
    // A writable array, because canDo takes a non-const char pointer.
    char midiEvents[] = "receiveVstMidiEvent";
    if (canDo(midiEvents) == 1) {
        wantEvents(1);
    }
}

// Default for an effect with no arrangement of its own: each out-pointer that is given is set to
// null, and the call reports false.
bool AudioEffectX::getSpeakerArrangement(SpeakerArrangement** input, SpeakerArrangement** output) {
    if (input != nullptr) {
        *input = nullptr;
    }
    if (output != nullptr) {
        *output = nullptr;
    }
    return false;
}

int32_t AudioEffectX::getPlugCategory() {
    // Only the synth flag is checked: when it is set the answer is 2, otherwise 0.
    return (effectRecord.flags & effFlagsIsSynth) != 0 ? kPlugCategSynth : kPlugCategUnknown;
}

// --- Host services -------------------------------------------------------------

void AudioEffectX::wantEvents(int32_t filter) { callHost(audioMasterWantMidi, 0, filter); }

// The host's pointer-sized answer is reinterpreted as a pointer, so an answer of 0 comes back as
// null and callers must check it.
TimeInfo* AudioEffectX::getTimeInfo(int32_t filter) {
    return reinterpret_cast<TimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

intptr_t AudioEffectX::tempoAt(intptr_t position) { return callHost(audioMasterTempoAt, 0, position); }

int32_t AudioEffectX::getNumAutomatableParameters() {
    return static_cast<int32_t>(callHost(audioMasterGetNumAutomatableParameters));
}

int32_t AudioEffectX::getParameterQuantization() {
    return static_cast<int32_t>(callHost(audioMasterGetParameterQuantization));
}

bool AudioEffectX::ioChanged() { return callHost(audioMasterIOChanged) != 0; }
bool AudioEffectX::needIdle() { return callHost(audioMasterNeedIdle) != 0; }
bool AudioEffectX::sizeWindow(int32_t width, int32_t height) {
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

float AudioEffectX::updateSampleRate() {
    const intptr_t answer = callHost(audioMasterGetSampleRate);
    // The host answers with an integer, so a fractional rate arrives truncated. 48000 stores
    // 48000.0f, while 0 or a negative answer keeps the stored rate, which is 44100 at first.
    if (answer > 0) {
        sampleRate = static_cast<float>(answer);
    }
    return sampleRate;
}

int32_t AudioEffectX::updateBlockSize() {
    const intptr_t answer = callHost(audioMasterGetBlockSize);
    // Only answers that fit a positive int32 are taken: 512 becomes the block size, while 0 keeps
    // the previous value, which is 1024 at first.
    if (answer > 0 && answer <= INT32_MAX) {
        blockSize = static_cast<int32_t>(answer);
    }
    return blockSize;
}

int32_t AudioEffectX::getInputLatency() { return static_cast<int32_t>(callHost(audioMasterGetInputLatency)); }
int32_t AudioEffectX::getOutputLatency() { return static_cast<int32_t>(callHost(audioMasterGetOutputLatency)); }

AEffect* AudioEffectX::getPreviousPlug(int32_t /*input*/) {
    return reinterpret_cast<AEffect*>(callHost(audioMasterGetPreviousPlug));
}

AEffect* AudioEffectX::getNextPlug(int32_t /*output*/) {
    return reinterpret_cast<AEffect*>(callHost(audioMasterGetNextPlug));
}

int32_t AudioEffectX::willProcessReplacing() {
    return static_cast<int32_t>(callHost(audioMasterWillReplaceOrAccumulate));
}

int32_t AudioEffectX::getCurrentProcessLevel() {
    return static_cast<int32_t>(callHost(audioMasterGetCurrentProcessLevel));
}

int32_t AudioEffectX::getAutomationState() { return static_cast<int32_t>(callHost(audioMasterGetAutomationState)); }

bool AudioEffectX::offlineStart(AudioFileRecord* files, int32_t numAudioFiles, int32_t numNewAudioFiles) {
    // The arguments go out in a different order from the signature: the new-file count goes in
    // index, the file count in value and the file array in ptr.
    return callHost(audioMasterOfflineStart, numNewAudioFiles, numAudioFiles, files) != 0;
}

bool AudioEffectX::offlineRead(OfflineTask* task, int32_t option, bool readSource) {
    // readSource becomes 1 or 0 in index; the option travels in value.
    return callHost(audioMasterOfflineRead, readSource ? 1 : 0, option, task) != 0;
}

bool AudioEffectX::offlineWrite(OfflineTask* task, int32_t option) {
    return callHost(audioMasterOfflineWrite, 0, option, task) != 0;
}

// Any nonzero host answer folds to 1, and zero stays 0.
int32_t AudioEffectX::offlineGetCurrentPass() { return callHost(audioMasterOfflineGetCurrentPass) != 0 ? 1 : 0; }

int32_t AudioEffectX::offlineGetCurrentMetaPass() {
    return callHost(audioMasterOfflineGetCurrentMetaPass) != 0 ? 1 : 0;
}

void AudioEffectX::setOutputSampleRate(float rate) { callHost(audioMasterSetOutputSampleRate, 0, 0, nullptr, rate); }

SpeakerArrangement* AudioEffectX::getOutputSpeakerArrangement() {
    return reinterpret_cast<SpeakerArrangement*>(callHost(audioMasterGetOutputSpeakerArrangement));
}

SpeakerArrangement* AudioEffectX::getInputSpeakerArrangement() {
    return reinterpret_cast<SpeakerArrangement*>(callHost(audioMasterGetInputSpeakerArrangement));
}

bool AudioEffectX::getHostVendorString(char* text) { return callHost(audioMasterGetVendorString, 0, 0, text) != 0; }
bool AudioEffectX::getHostProductString(char* text) { return callHost(audioMasterGetProductString, 0, 0, text) != 0; }
int32_t AudioEffectX::getHostVendorVersion() { return static_cast<int32_t>(callHost(audioMasterGetVendorVersion)); }

intptr_t AudioEffectX::hostVendorSpecific(int32_t a, intptr_t b, void* p, float f) {
    return callHost(audioMasterVendorSpecific, a, b, p, f);
}

int32_t AudioEffectX::canHostDo(char* text) { return callHost(audioMasterCanDo, 0, 0, text) != 0 ? 1 : 0; }
int32_t AudioEffectX::getHostLanguage() { return static_cast<int32_t>(callHost(audioMasterGetLanguage)); }

void* AudioEffectX::openWindow(HostWindow* window) {
    return reinterpret_cast<void*>(callHost(audioMasterOpenWindow, 0, 0, window));
}

bool AudioEffectX::closeWindow(HostWindow* window) { return callHost(audioMasterCloseWindow, 0, 0, window) != 0; }
void* AudioEffectX::getHostDirectory() { return reinterpret_cast<void*>(callHost(audioMasterGetDirectory)); }
bool AudioEffectX::updateDisplay() { return callHost(audioMasterUpdateDisplay) != 0; }
bool AudioEffectX::beginEdit(int32_t index) { return callHost(audioMasterBeginEdit, index) != 0; }
bool AudioEffectX::endEdit(int32_t index) { return callHost(audioMasterEndEdit, index) != 0; }

bool AudioEffectX::openFileSelector(FileSelect* select) {
    // A null selector fails at once, without calling the host.
    return select != nullptr && callHost(audioMasterOpenFileSelector, 0, 0, select) != 0;
}

bool AudioEffectX::closeFileSelector(FileSelect* select) {
    return select != nullptr && callHost(audioMasterCloseFileSelector, 0, 0, select) != 0;
}

bool AudioEffectX::getChunkFile(void* nativePath) {
    return nativePath != nullptr && callHost(audioMasterGetChunkFile, 0, 0, nativePath) != 0;
}

// --- Speaker arrangements --------------------------------------------------------

bool AudioEffectX::allocateArrangement(SpeakerArrangement** arrangement, int32_t numChannels) {
    // A negative count fails before anything is freed. *arrangement must be null or a block from
    // these helpers, since it is freed next.
    if (arrangement == nullptr || numChannels < 0) {
        return false;
    }
    if (*arrangement != nullptr) {
        std::free(*arrangement);
        *arrangement = nullptr;
    }
    // The header plus one speaker per channel: 2 channels give 8 + 2 × 112 = 232 bytes, and 0
    // channels give just the 8-byte header.
    const std::size_t size =
        sizeof(SpeakerArrangement) + sizeof(SpeakerProperties) * static_cast<std::size_t>(numChannels);
    // calloc zeroes the block, so the type and every speaker start at 0 until they are copied or
    // set.
    void* block = std::calloc(1, size);
    // The old block is already freed at this point, so on failure *arrangement is left null rather
    // than restored.
    if (block == nullptr) {
        return false;
    }
    *arrangement = static_cast<SpeakerArrangement*>(block);
    (*arrangement)->numChannels = numChannels;
    return true;
}

bool AudioEffectX::deallocateArrangement(SpeakerArrangement** arrangement) {
    // A null handle or an already empty one is a no-op, so this answers true in every case.
    if (arrangement != nullptr && *arrangement != nullptr) {
        std::free(*arrangement);
        *arrangement = nullptr;
    }
    return true;
}

bool AudioEffectX::copySpeaker(SpeakerProperties* to, SpeakerProperties* from) {
    if (to == nullptr || from == nullptr) {
        return false;
    }
    to->azimuth = from->azimuth;
    to->elevation = from->elevation;
    to->radius = from->radius;
    to->reserved = from->reserved;
    // Only the first 63 name bytes are copied and the last byte is forced to 0, so the copy is
    // terminated even when the source name is not.
    std::memcpy(to->name, from->name, sizeof to->name - 1);
    to->name[sizeof to->name - 1] = '\0';
    to->type = from->type;
    std::memcpy(to->future, from->future, sizeof to->future);
    return true;
}

bool AudioEffectX::matchArrangement(SpeakerArrangement** to, SpeakerArrangement* from) {
    if (from == nullptr) {
        return false;
    }
    // The old target is freed and a fresh block sized to from's channel count is made; a null to
    // makes allocateArrangement fail, so this answers false.
    if (!deallocateArrangement(to) || !allocateArrangement(to, from->numChannels)) {
        return false;
    }
    (*to)->type = from->type;
    for (int32_t i = 0; i < from->numChannels; ++i) {
        if (!copySpeaker(&speakersOf(*to)[i], &speakersOf(from)[i])) {
            return false;
        }
    }
    return true;
}
