// Host services, editor forwarding and the arrangement helpers of the effect classes, driven directly.
#include <gtest/gtest.h>

#include <cstring>

#include "effect/vazoz_evi.h"
#include "shell/aeff_editor.h"
#include "tests/support/plugin_host.h"

using testhost::RecordingHost;

namespace {

// An editor that remembers what the dispatcher handed it.
class RecordingEditor : public AEffEditor {
public:
    // Keeps a pointer to a flag that the destructor sets; the flag must outlive the editor.
    RecordingEditor(AudioEffect* owner, bool* deleted) : AEffEditor(owner), deletedFlag(deleted) {}
    ~RecordingEditor() override { *deletedFlag = true; }
    bool onKeyDown(VstKeyCode& key) override {
        lastKey = key;
        return answer;
    }
    bool onKeyUp(VstKeyCode& key) override {
        lastKey = key;
        return answer;
    }
    bool setKnobMode(int32_t mode) override {
        knobMode = mode;
        return true;
    }
    // Starts at values that differ from the first key the tests send, so a check shows whether the
    // dispatcher reached the editor; both key handlers overwrite it.
    VstKeyCode lastKey{-1, 0xFF, 0xFF};
    // -1 marks a knob mode that was never set; setKnobMode stores the mode and always reports
    // success.
    int32_t knobMode = -1;
    // Returned by both key handlers; the dispatcher turns true into 1 and false into 0, as the key
    // checks expect.
    bool answer = true;

private:
    bool* deletedFlag;
};

// An effect with nothing of its own, so that an editor attached to it is its
// only editor (the concrete effect makes its own).
class BareEffect : public AudioEffectX {
public:
    // Passes the host callback straight to AudioEffectX; a null callback gives an effect with no
    // host, as the lifetime test uses.
    explicit BareEffect(audioMasterCallback callback) : AudioEffectX(callback, 1, 1) {}
    // Processes nothing; these tests only drive the dispatcher and the editor.
    void processReplacing(float**, float**, int32_t) override {}
};

class Services : public ::testing::Test {
protected:
    // Members are built in order and destroyed in reverse, so the host exists before the effect
    // and outlives it.
    RecordingHost host;
    bool editorDeleted = false;  // outlives the effect, which deletes its editor
    VazozEvi effect{&RecordingHost::callback};
};

}  // namespace

// Version answers pass through unchanged except 0, which reads as 1.
TEST_F(Services, HostVersionZeroReadsAsOne) {
    host.answer(audioMasterVersion, 0);
    EXPECT_EQ(effect.getHostVersion(), 1);
    host.answer(audioMasterVersion, 2400);
    EXPECT_EQ(effect.getHostVersion(), 2400);
    VazozEvi orphan(nullptr);
    EXPECT_EQ(orphan.getHostVersion(), 1) << "Without a callback the host version reads as 1.";
}

// Each host answer is set per opcode before the call that uses it, and the checks show how the
// effect reinterprets it: canDo -1 gives 1, pin answer 0 means connected, and a sample rate of 0
// or a block size of -5 falls back to the stored value (96000 from the call before, and 1024
// because no block size was ever set).
TEST_F(Services, AnswersAreConvertedAsTheServiceSays) {
    host.answer(audioMasterCanDo, -1);
    char sizeWindow[] = "sizeWindow";
    EXPECT_EQ(effect.canHostDo(sizeWindow), 1) << "Any non-zero canDo answer means yes.";
    ASSERT_EQ(host.callsOf(audioMasterCanDo).size(), 1u);
    EXPECT_EQ(host.callsOf(audioMasterCanDo)[0].text, "sizeWindow");

    host.answer(audioMasterPinConnected, 0);
    EXPECT_TRUE(effect.isInputConnected(0)) << "Pin answer 0 means connected.";
    host.answer(audioMasterPinConnected, 1);
    EXPECT_FALSE(effect.isOutputConnected(0));
    EXPECT_EQ(host.callsOf(audioMasterPinConnected).back().value, 1) << "Output pins are asked with value 1.";

    host.answer(audioMasterGetSampleRate, 96000);
    EXPECT_EQ(effect.updateSampleRate(), 96000.0f);
    host.answer(audioMasterGetSampleRate, 0);
    EXPECT_EQ(effect.updateSampleRate(), 96000.0f) << "A host answer of 0 keeps the stored rate.";
    host.answer(audioMasterGetBlockSize, -5);
    EXPECT_EQ(effect.updateBlockSize(), 1024) << "A negative block size keeps the stored one.";

    // beginEdit reports the host's answer of 1 as true and passes the parameter index; endEdit,
    // with no answer set for its opcode, comes back false.
    host.answer(audioMasterBeginEdit, 1);
    EXPECT_TRUE(effect.beginEdit(3));
    EXPECT_EQ(host.callsOf(audioMasterBeginEdit).back().index, 3);
    EXPECT_FALSE(effect.endEdit(3));
    EXPECT_FALSE(effect.openFileSelector(nullptr));
    EXPECT_TRUE(host.callsOf(audioMasterOpenFileSelector).empty()) << "A null selector is not sent to the host.";
}

// Without a callback every service falls back to a default: unique ID 0, inputs connected, no
// vendor string with the buffer left as it was, canDo 0, and a sample rate of 44100.
TEST_F(Services, ServicesWithoutCallbackReturnDefaults) {
    VazozEvi orphan(nullptr);
    char text[65] = "unchanged";
    EXPECT_EQ(orphan.getCurrentUniqueID(), 0);
    EXPECT_TRUE(orphan.isInputConnected(0));
    EXPECT_FALSE(orphan.getHostVendorString(text));
    EXPECT_STREQ(text, "unchanged");
    EXPECT_EQ(orphan.canHostDo(text), 0);
    EXPECT_EQ(orphan.updateSampleRate(), 44100.0f);
    orphan.setParameterAutomated(4, 0.25f);
    EXPECT_FLOAT_EQ(orphan.getParameter(4), 0.25f) << "Automation without a host still sets the parameter.";
}

// Automation stores the value first, then sends audioMasterAutomate with the parameter number in
// index and the value in opt.
TEST_F(Services, AutomationSetsThenTellsTheHost) {
    effect.setParameterAutomated(5, 0.75f);
    EXPECT_FLOAT_EQ(effect.getParameter(5), 0.75f);
    const auto calls = host.callsOf(audioMasterAutomate);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].index, 5);
    EXPECT_EQ(calls[0].opt, 0.75f);
    EXPECT_EQ(calls[0].effect, effect.getEffectRecord()) << "Services pass the instance's own record.";
}

TEST_F(Services, SynthFlagChangesCategoryAndResume) {
    effect.setIsSynth(true);
    EXPECT_EQ(effect.dispatcher(effGetPlugCategory, 0, 0, nullptr, 0), kPlugCategSynth);
    // Clearing the log leaves only what resume itself sends.
    host.clear();
    // The qualified call runs AudioEffectX's resume and skips any override in VazozEvi.
    effect.AudioEffectX::resume();
    const auto calls = host.callsOf(audioMasterWantMidi);
    ASSERT_EQ(calls.size(), 1u) << "A synthesizer's resume asks the host for events.";
    EXPECT_EQ(calls[0].value, 1);
}

// Through the dispatcher, the sample rate arrives in opt as a float and the block size arrives in
// value.
TEST_F(Services, SampleRateAndBlockSizeReachTheEffect) {
    effect.dispatcher(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    effect.dispatcher(effSetBlockSize, 0, 256, nullptr, 0);
    EXPECT_EQ(effect.getSampleRate(), 48000.0f);
    EXPECT_EQ(effect.getBlockSize(), 256);
}

TEST_F(Services, KeyAndKnobOpcodesReachTheEditor) {
    BareEffect bare(&RecordingHost::callback);
    auto* editor = new RecordingEditor(&bare, &editorDeleted);
    bare.attachEditor(editor);
    // Key opcodes carry the character in index, the virtual key in the low byte of value, and the
    // modifier in opt, so 3.9 is cut to 3.
    EXPECT_EQ(bare.dispatcher(effEditKeyDown, 65, 0, nullptr, 3.9f), 1);
    EXPECT_EQ(editor->lastKey.character, 65);
    EXPECT_EQ(editor->lastKey.virt, 0);
    EXPECT_EQ(editor->lastKey.modifier, 3) << "The modifier is opt cut toward zero.";
    editor->answer = false;
    EXPECT_EQ(bare.dispatcher(effEditKeyUp, 66, 0x1FF, nullptr, 0.0f), 0);
    EXPECT_EQ(editor->lastKey.virt, 0xFF) << "virt is the low byte of value.";
    // An opt of 1e30 lies outside any integer's range, so the modifier comes out as 0, and the
    // editor's false answer makes the dispatcher return 0.
    EXPECT_EQ(bare.dispatcher(effEditKeyDown, 1, 0, nullptr, 1e30f), 0);
    EXPECT_EQ(editor->lastKey.modifier, 0) << "A modifier no integer can hold reads as none.";
    // Index 7 plays no part in the knob mode.
    EXPECT_EQ(bare.dispatcher(effSetEditKnobMode, 7, 2, nullptr, 0), 1);
    EXPECT_EQ(editor->knobMode, 2) << "The knob mode comes from value, not index.";

    // Preset to a non-null pointer so the check shows the dispatcher wrote null into it.
    ERect* rect = reinterpret_cast<ERect*>(0x1);
    EXPECT_EQ(bare.dispatcher(effEditGetRect, 0, 0, &rect, 0), 0);
    EXPECT_EQ(rect, nullptr) << "A bare editor reports no rectangle.";
    // The open opcode answers 0 here, yet it still marks the editor open; the close opcode clears
    // that.
    EXPECT_EQ(bare.dispatcher(effEditOpen, 0, 0, reinterpret_cast<void*>(0x99), 0), 0);
    EXPECT_TRUE(editor->isOpen());
    bare.dispatcher(effEditClose, 0, 0, nullptr, 0);
    EXPECT_FALSE(editor->isOpen());
}

// Close is sent through the C record's dispatcher, the way a host reaches the effect.
TEST(EffectLifetime, EffectDeletesItsEditor) {
    bool deleted = false;
    auto* effect = new BareEffect(nullptr);
    effect->attachEditor(new RecordingEditor(effect, &deleted));
    AEffect* record = effect->getEffectRecord();
    EXPECT_EQ(record->dispatcher(record, effClose, 0, 0, nullptr, 0), 1);
    EXPECT_TRUE(deleted) << "Closing the effect must delete its editor.";
}

// Two channels are allocated and then copied field by field; the second speaker's name fills its
// whole buffer to test the bound on the copy.
TEST(SpeakerArrangements, AllocateMatchAndCopy) {
    VazozEvi effect(nullptr);
    SpeakerArrangement* source = nullptr;
    ASSERT_TRUE(effect.allocateArrangement(&source, 2));
    EXPECT_EQ(source->numChannels, 2);
    source->type = 7;
    SpeakerProperties* speakers = speakersOf(source);
    std::memset(speakers[1].name, 'n', sizeof speakers[1].name);  // no terminator at all
    speakers[1].azimuth = 0.5f;
    speakers[1].type = 3;

    SpeakerArrangement* copy = nullptr;
    ASSERT_TRUE(effect.matchArrangement(&copy, source));
    EXPECT_EQ(copy->type, 7);
    EXPECT_EQ(copy->numChannels, 2);
    EXPECT_EQ(speakersOf(copy)[1].azimuth, 0.5f);
    EXPECT_EQ(speakersOf(copy)[1].type, 3);
    EXPECT_EQ(std::strlen(speakersOf(copy)[1].name), 63u) << "A copied name is cut to 63 characters.";

    // A null source fails, and so does copying into a null speaker.
    EXPECT_FALSE(effect.matchArrangement(&copy, nullptr));
    EXPECT_FALSE(effect.copySpeaker(nullptr, speakers));
    EXPECT_TRUE(effect.deallocateArrangement(&copy));
    EXPECT_EQ(copy, nullptr);
    // copy is null after the first deallocation, and deallocating it again still succeeds.
    EXPECT_TRUE(effect.deallocateArrangement(&copy)) << "Deallocating nothing still answers true.";
    effect.deallocateArrangement(&source);
}
