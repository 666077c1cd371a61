// The exported entry, the export table and the record a host reads right after the entry.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/support/plugin_host.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN  // keeps the system headers' short names (byte) out
#endif
#include <windows.h>
#endif

using testhost::Instance;
using testhost::PluginLibrary;
using testhost::RecordingHost;

// Loads the built plug-in through PluginLibrary and checks what a host sees first. The exported
// names VSTPluginMain and main must lead to one function, and the export table must hold nothing
// else. The entry must refuse a null callback or a host that answers version 0. Each successful
// entry call must give its own record with fixed field values. On Windows the export table is read
// from the loaded module's headers in memory; elsewhere nm lists the dynamic symbols of the file
// at CORVANE_PLUGIN_PATH.
TEST(Entry, BothExportsNameTheSameFunction) {
    void* entry = PluginLibrary::get().symbol("VSTPluginMain");
    void* legacy = PluginLibrary::get().symbol("main");
    ASSERT_NE(entry, nullptr) << "The plug-in must export VSTPluginMain.";
    EXPECT_EQ(entry, legacy) << "The export named main must be the same function as VSTPluginMain.";
}

#if defined(_WIN32)
// The names in the export directory of the loaded module, read in the process
// itself: a Windows machine has no tool to list them.
TEST(Entry, ExportTableListsExactlyTheEntry) {
    // A loaded module's handle is the base address of its image, and every offset in the headers
    // below is relative to it.
    const auto* base = static_cast<const uint8_t*>(PluginLibrary::get().handle());
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
    // e_lfanew is the offset of the NT headers; both signatures are checked before any further
    // offset is followed.
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    ASSERT_EQ(headers->Signature, static_cast<DWORD>(IMAGE_NT_SIGNATURE));
    const IMAGE_DATA_DIRECTORY& directory = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ASSERT_NE(directory.VirtualAddress, 0u) << "The plug-in has no export table.";
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    // Names and ordinals are parallel arrays: name i maps through ordinals[i] to an index into the
    // function address array, which is how the two names' targets are compared.
    const auto* nameOffsets = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    const auto* ordinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
    const auto* functions = reinterpret_cast<const DWORD*>(base + exports->AddressOfFunctions);
    std::string names;
    // Export names are stored sorted, and 'V' sorts before 'm', so the joined text lists
    // VSTPluginMain first.
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names += std::string(reinterpret_cast<const char*>(base + nameOffsets[i])) + ";";
    EXPECT_EQ(names, "VSTPluginMain;main;") << "The plug-in exports something besides its entry.";
    // The count is asserted before ordinals[0] and ordinals[1] are read, so a table with fewer
    // names stops here instead of reading past its end.
    ASSERT_EQ(exports->NumberOfNames, 2u);
    EXPECT_EQ(functions[ordinals[0]], functions[ordinals[1]]) << "Both names should lead to one function.";
}
#else
TEST(Entry, ExportTableListsExactlyTheEntry) {
    // --defined-only leaves out undefined imports, so only symbols the plug-in provides are
    // listed; the single quotes keep the path one shell word.
    const std::string command = std::string("nm -D --defined-only '") + CORVANE_PLUGIN_PATH + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string listing;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        listing += line;
    }
    // pclose returns nm's exit status, and any nonzero status means the listing cannot be used.
    ASSERT_EQ(pclose(pipe), 0) << "nm could not read the plug-in.";
    // Each line is "address type name"; keep the names.
    std::string names;
    // The name is taken after the last space of each line, and the names are joined with ';' in
    // nm's output order.
    for (size_t start = 0; start < listing.size();) {
        size_t end = listing.find('\n', start);
        std::string entry = listing.substr(start, end - start);
        names += entry.substr(entry.rfind(' ') + 1) + ";";
        start = end + 1;
    }
    EXPECT_EQ(names, "VSTPluginMain;main;") << "The plug-in exports something besides its entry:\n" << listing;
}
#endif

TEST(Entry, HostVersionZeroGetsNoInstance) {
    RecordingHost host;
    // The host answers 0 to audioMasterVersion, which is the one question the entry may ask before
    // it refuses.
    host.answer(audioMasterVersion, 0);
    AEffect* record = PluginLibrary::get().entry(&RecordingHost::callback);
    EXPECT_EQ(record, nullptr) << "A host that answers version 0 must get no instance.";
    const auto calls = host.calls();
    ASSERT_EQ(calls.size(), 1u) << "The entry asks the version and nothing else.";
    EXPECT_EQ(calls[0].opcode, audioMasterVersion);
    EXPECT_EQ(calls[0].effect, nullptr) << "The version is asked before any instance exists.";
}

TEST(Entry, NullCallbackGetsNoInstance) {
    EXPECT_EQ(PluginLibrary::get().entry(nullptr), nullptr) << "An entry call without a callback must not crash.";
}

// Two records from one host must differ both as records and in their object pointers; a parameter
// set on the first must leave the second at its 0.5 default.
TEST(Entry, EachCallGivesAnIndependentRecord) {
    RecordingHost host;
    Instance first(host);
    Instance second(host);
    EXPECT_NE(first.record(), second.record());
    EXPECT_NE(first.record()->object, second.record()->object);
    first.setParameter(0, 1.0f);
    EXPECT_FLOAT_EQ(second.getParameter(0), 0.5f) << "A parameter of one instance must not change another.";
}

// Every field a host reads is compared with a fixed value. The flags hold the editor, replacing
// and chunk bits, and the double-replacing bit must be clear even though the double entry pointer
// is set.
TEST(Entry, FreshRecordReadsAsAHostExpects) {
    RecordingHost host;
    Instance instance(host);
    const AEffect& r = *instance.record();
    EXPECT_EQ(r.magic, 0x56737450);
    EXPECT_EQ(r.numPrograms, 1);
    EXPECT_EQ(r.numParams, 13);
    EXPECT_EQ(r.numInputs, 1);
    EXPECT_EQ(r.numOutputs, 1);
    EXPECT_EQ(r.flags, effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks)
        << "The record offers an editor, replacing processing and a program chunk (0x31).";
    EXPECT_EQ(r.initialDelay, 2048) << "The record reports the engine's latency.";
    EXPECT_EQ(r.realQualities, 0);
    EXPECT_EQ(r.offQualities, 0);
    EXPECT_EQ(r.ioRatio, 1.0f);
    EXPECT_EQ(r.uniqueID, 0x50467556);
    EXPECT_EQ(r.version, 1);
    EXPECT_EQ(r.resvd1, 0);
    EXPECT_EQ(r.resvd2, 0);
    EXPECT_EQ(r.user, nullptr);
    // future is the record's reserved byte array, and every byte of it must be 0.
    for (char byte : r.future) {
        ASSERT_EQ(byte, 0) << "The record's reserved tail must be zero.";
    }
    EXPECT_NE(r.dispatcher, nullptr);
    EXPECT_NE(r.process, nullptr);
    EXPECT_NE(r.setParameter, nullptr);
    EXPECT_NE(r.getParameter, nullptr);
    EXPECT_NE(r.processReplacing, nullptr);
    EXPECT_NE(r.processDoubleReplacing, nullptr);
    EXPECT_EQ(r.flags & effFlagsCanDoubleReplacing, 0);
}

// Outputs start at 7 and inputs at 0.5, so any write by the accumulating or double entry changes a
// value the test can see.
TEST(Entry, AccumulatingAndDoubleEntriesLeaveOutputsUntouched) {
    RecordingHost host;
    Instance instance(host);
    AEffect* r = instance.record();
    float in[64], out[64];
    double inD[64], outD[64];
    for (int i = 0; i < 64; ++i) {
        in[i] = 0.5f;
        out[i] = 7.0f;
        inD[i] = 0.5;
        outD[i] = 7.0;
    }
    float* inputs[1] = {in};
    float* outputs[1] = {out};
    double* inputsD[1] = {inD};
    double* outputsD[1] = {outD};
    r->process(r, inputs, outputs, 64);
    r->processDoubleReplacing(r, inputsD, outputsD, 64);
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(out[i], 7.0f) << "The accumulating entry must not write the output.";
        ASSERT_EQ(outD[i], 7.0) << "The double-precision entry must not write the output.";
    }
}

TEST(Entry, CloseAnswersOne) {
    RecordingHost host;
    Instance instance(host);
    EXPECT_EQ(instance.close(), 1) << "effClose through the record answers 1 and deletes the instance.";
}
