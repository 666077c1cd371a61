// Every opcode of the two dispatcher tables, answered through the record as a host calls it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shell/audio_effect_x.h"
#include "tests/support/plugin_host.h"

using testhost::Instance;
using testhost::RecordingHost;

namespace {

// Drives the effect's dispatcher through the test host's Instance and checks each opcode's return
// value. A RecordingHost logs every callback, so the tests can show which opcodes never speak to
// the host. Each test gets a fresh fixture, and SetUp empties the log so that only calls made by
// the test itself are counted. OpcodeCase rows pair an opcode with its index, value and opt
// arguments and the exact answer expected. Further tests cover canDo texts, program selection,
// resume, speaker arrangement, the editor rectangle, null text buffers and the identity strings.
struct OpcodeCase {
    int32_t opcode;
    int32_t index;
    intptr_t value;
    float opt;
    intptr_t expected;
};

// host is declared before instance, and members are built in declaration order, so the instance is
// always handed a host that already exists; swapping the two fields would break that.
class Dispatcher : public ::testing::Test {
protected:
    RecordingHost host;
    Instance instance{host};
    void SetUp() override { host.clear(); }  // forget the entry's version question
};

}  // namespace

// Opcodes that take no buffer and answer a fixed value here, each with arguments
// a careless implementation would trip over. None may call the host.
TEST_F(Dispatcher, FixedAnswers) {
    // Each row gives opcode, index, value, opt and the expected return; the opt float goes last to
    // dispatch and the pointer is always null. Some rows use odd arguments on purpose:
    // effCanBeAutomated still answers 1 for index 99 and -3, and effSetTotalSampleToProcess echoes
    // its value, 12345 and -7 alike. The bare numbers 80, 81, 1000 and -1 are opcodes with no name
    // here and must answer 0.
    const OpcodeCase cases[] = {
        {effOpen, 0, 0, 0, 0},
        {effGetVu, 0, 0, 0, 0},
        {effSetBlockSize, 0, 256, 0, 0},
        {effSetSampleRate, 0, 0, 48000.0f, 0},
        {effEditClose, 0, 0, 0, 0},
        {effEditDraw, 0, 0, 0, 0},
        {effEditMouse, 5, 7, 0, 0},
        {effEditKey, 65, 0, 0, 0},
        {effEditIdle, 0, 0, 0, 0},
        {effEditTop, 0, 0, 0, 0},
        {effEditSleep, 0, 0, 0, 0},
        {effIdentify, 0, 0, 0, 0x4E764566},
        {effProcessEvents, 0, 0, 0, 0},
        {effCanBeAutomated, 0, 0, 0, 1},
        {effCanBeAutomated, 99, 0, 0, 1},
        {effCanBeAutomated, -3, 0, 0, 1},
        {effGetNumProgramCategories, 0, 0, 0, 0},
        {effCopyProgram, 0, 0, 0, 0},
        {effConnectInput, 0, 1, 0, 0},
        {effConnectOutput, 0, 1, 0, 0},
        {effGetPlugCategory, 0, 0, 0, 0},
        {effGetCurrentPosition, 0, 0, 0, 0},
        {effGetDestinationBuffer, 0, 0, 0, 0},
        {effOfflineNotify, 1, 2, 0, 0},
        {effOfflinePrepare, 0, 2, 0, 0},
        {effOfflineRun, 0, 2, 0, 0},
        {effProcessVarIo, 0, 0, 0, 0},
        {effSetSpeakerArrangement, 0, 0, 0, 0},
        {effSetBlockSizeAndSampleRate, 0, 512, 48000.0f, 0},
        {effSetBypass, 0, 1, 0, 0},
        {effGetErrorText, 0, 0, 0, 0},
        {effGetVendorVersion, 0, 0, 0, 1000},
        {effVendorSpecific, 1, 2, 3.0f, 0},
        {effGetTailSize, 0, 0, 0, 0},
        {effIdle, 0, 0, 0, 0},
        {effGetIcon, 0, 0, 0, 0},
        {effSetViewPosition, 10, 20, 0, 0},
        {effGetParameterProperties, 0, 0, 0, 0},
        {effKeysRequired, 0, 0, 0, 0},
        {effGetVstVersion, 0, 0, 0, 2400},
        {effEditKeyDown, 65, 0, 3.9f, 0},  // the editor is closed: no key is used
        {effEditKeyUp, 65, 0, 0, 0},
        {effSetEditKnobMode, 0, 2, 0, 1},  // the editor takes the host's knob mode
        {effGetMidiProgramName, 0, 0, 0, 0},
        {effGetCurrentMidiProgram, 0, 0, 0, -1},
        {effGetMidiProgramCategory, 0, 0, 0, 0},
        {effHasMidiProgramsChanged, 0, 0, 0, 0},
        {effGetMidiKeyName, 0, 0, 0, 0},
        {effBeginSetProgram, 0, 0, 0, 0},
        {effEndSetProgram, 0, 0, 0, 0},
        {effShellGetNextPlugin, 0, 0, 0, 0},
        {effStartProcess, 0, 0, 0, 0},
        {effStopProcess, 0, 0, 0, 0},
        {effSetTotalSampleToProcess, 0, 12345, 0, 12345},
        {effSetTotalSampleToProcess, 0, -7, 0, -7},
        {effSetPanLaw, 0, 1, 0.7f, 0},
        {effBeginLoadBank, 0, 0, 0, 0},
        {effBeginLoadProgram, 0, 0, 0, 0},
        {effSetProcessPrecision, 0, 1, 0, 0},
        {effGetNumMidiInputChannels, 0, 0, 0, 0},
        {effGetNumMidiOutputChannels, 0, 0, 0, 0},
        {80, 0, 0, 0, 0},
        {81, 1, 1, 1.0f, 0},
        {1000, 0, 0, 0, 0},
        {-1, 0, 0, 0, 0},
    };
    // EXPECT_EQ does not stop the loop, so one run reports every wrong row with its opcode, index
    // and value.
    for (const OpcodeCase& c : cases) {
        EXPECT_EQ(instance.dispatch(c.opcode, c.index, c.value, nullptr, c.opt), c.expected)
            << "Opcode " << c.opcode << " with index " << c.index << " and value " << c.value << " answered wrongly.";
    }
    // The log is checked once after all rows, so it covers every opcode and argument combination
    // in the table together.
    EXPECT_TRUE(host.calls().empty()) << "None of these opcodes may call the host.";
}

// canDo reads its text through the pointer argument; each candidate, the empty text included, is
// first copied into a writable 64-byte array, as a host would pass it, and each must answer 0.
TEST_F(Dispatcher, CanDoAnswersZeroForEveryText) {
    for (const char* text : {"receiveVstMidiEvent", "sizeWindow", "bypass", "", "plugAsChannelInsert"}) {
        char buffer[64];
        std::strcpy(buffer, text);
        EXPECT_EQ(instance.dispatch(effCanDo, 0, 0, buffer), 0) << "canDo(\"" << text << "\") must answer 0.";
    }
}

// Only one program exists; effSetProgram takes the number in its value argument and effGetProgram
// reads it back. Selecting 0 keeps 0, and selecting 1 is dropped.
TEST_F(Dispatcher, ProgramSelectionIsBoundedByTheProgramCount) {
    EXPECT_EQ(instance.dispatch(effGetProgram), 0);
    instance.dispatch(effSetProgram, 0, 0);
    EXPECT_EQ(instance.dispatch(effGetProgram), 0);
    instance.dispatch(effSetProgram, 0, 1);
    EXPECT_EQ(instance.dispatch(effGetProgram), 0) << "Program 1 does not exist and must be ignored.";
    instance.dispatch(effSetProgram, 0, -2);
    EXPECT_EQ(instance.dispatch(effGetProgram), -2) << "A negative program passes the one-sided bound.";
}

// The value argument is the on/off switch; turning the effect on, off and on again must leave the
// host log empty.
TEST_F(Dispatcher, MainsChangedNeitherWaySpeaksToTheHost) {
    instance.dispatch(effMainsChanged, 0, 1);
    instance.dispatch(effMainsChanged, 0, 0);
    instance.dispatch(effMainsChanged, 0, 1);
    EXPECT_TRUE(host.calls().empty()) << "resume of an effect without MIDI must not ask the host for events.";
}

// The address of one pointer goes in through the value argument and the other through ptr; both
// start at a dummy int so that a write of null shows up rather than an unchanged null.
TEST_F(Dispatcher, SpeakerArrangementQueryNullsBothPointers) {
    int dummy = 0;
    void* input = &dummy;
    void* output = &dummy;
    EXPECT_EQ(instance.dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&input), &output), 0);
    EXPECT_EQ(input, nullptr);
    EXPECT_EQ(output, nullptr);
}

// The size is taken as right minus left and bottom minus top, so the test does not depend on where
// the rectangle starts. A second effEditGetRect with a null ptr must answer 0 and not write.
TEST_F(Dispatcher, EditorOpcodesReportTheEditorAndRefuseWhatCannotWork) {
    ERect* rect = nullptr;
    ASSERT_EQ(instance.dispatch(effEditGetRect, 0, 0, &rect), 1) << "The effect has an editor.";
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 640) << "The editor is as wide as its background.";
    EXPECT_EQ(rect->bottom - rect->top, 400);
    EXPECT_EQ(instance.dispatch(effEditOpen, 0, 0, nullptr), 0) << "No host window, no editor window.";
    EXPECT_EQ(instance.dispatch(effEditGetRect, 0, 0, nullptr), 0) << "A null rectangle pointer is refused.";
}

// Each text opcode gets a null buffer and its answer is ignored; the loop only has to finish
// without a crash. Then effGetChunk gets a null void** and effSetChunk claims 88 bytes with no
// data.
TEST_F(Dispatcher, TextOpcodesIgnoreANullBuffer) {
    for (int32_t opcode : {effGetProgramName, effSetProgramName, effGetParamLabel, effGetParamDisplay, effGetParamName,
                           effGetEffectName, effGetVendorString, effGetProductString, effCanDo, effString2Parameter,
                           effGetProgramNameIndexed, effShellGetNextPlugin}) {
        instance.dispatch(opcode, 0, 0, nullptr);
    }
    void** nowhere = nullptr;
    EXPECT_EQ(instance.dispatch(effGetChunk, 0, 0, nowhere), 0) << "A chunk request with no pointer answers 0.";
    EXPECT_EQ(instance.dispatch(effSetChunk, 0, 88, nullptr), 0) << "A chunk of no data is refused.";
}

// text() turns a string opcode's result into a std::string for whole-string comparison; the
// opcodes are then called directly into a zeroed 65-byte buffer to check the return value of 1,
// which the string comparison does not show.
TEST_F(Dispatcher, IdentityTexts) {
    EXPECT_EQ(instance.text(effGetEffectName), "Lumivox");
    EXPECT_EQ(instance.text(effGetVendorString), "Ombrevale");
    EXPECT_EQ(instance.text(effGetProductString), "Vorrel");
    EXPECT_EQ(instance.text(effGetProgramName), "Default");
    char buffer[65] = {};
    EXPECT_EQ(instance.dispatch(effGetEffectName, 0, 0, buffer), 1) << "getEffectName answers true.";
    EXPECT_EQ(instance.dispatch(effGetVendorString, 0, 0, buffer), 1);
    EXPECT_EQ(instance.dispatch(effGetProductString, 0, 0, buffer), 1);
}
