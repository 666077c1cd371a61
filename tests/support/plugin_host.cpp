/*
 * Lets tests load the plug-in library and drive its instances while recording every call the
 * plug-in makes back to its host. A RecordingHost makes itself the one active host through a
 * file-level pointer. The static callback handed to the plug-in reads that pointer, records each
 * call under the host's mutex and returns a configured or default answer. PluginLibrary loads the
 * library on first use and ends the process if the library or its entry symbol is missing.
 * Instance creates an effect through that entry and forwards dispatcher, parameter and processing
 * calls to it, closing it once through effClose.
 */
#include "tests/support/plugin_host.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/library_loader.h"

namespace testhost {

namespace {

// The host the static callback reports to; each new RecordingHost replaces it, so the most
// recently made one wins.
RecordingHost* activeHost = nullptr;

// Only for this opcode is ptr copied as text; for every other opcode the record keeps ptr as a
// bare pointer.
bool carriesText(int32_t opcode) { return opcode == audioMasterCanDo; }

}  // namespace

RecordingHost::RecordingHost() { activeHost = this; }

RecordingHost::~RecordingHost() {
    // Cleared only if it still names this host, so destroying an older host after a newer one was
    // made leaves the newer one active.
    if (activeHost == this) {
        activeHost = nullptr;
    }
}

void RecordingHost::answer(int32_t opcode, intptr_t value) {
    std::lock_guard<std::mutex> hold(lock);
    answers[opcode] = value;
}

std::vector<HostCall> RecordingHost::calls() const {
    std::lock_guard<std::mutex> hold(lock);
    return recorded;
}

std::vector<HostCall> RecordingHost::callsOf(int32_t opcode) const {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<HostCall> matching;
    for (const HostCall& call : recorded) {
        if (call.opcode == opcode) {
            matching.push_back(call);
        }
    }
    return matching;
}

void RecordingHost::clear() {
    std::lock_guard<std::mutex> hold(lock);
    recorded.clear();
}

intptr_t RecordingHost::callback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    RecordingHost* host = activeHost;
    // With no active host the call is not recorded and gets only the default answers.
    if (host == nullptr) {
        return opcode == audioMasterVersion ? 2400 : 0;
    }
    std::lock_guard<std::mutex> hold(host->lock);
    HostCall call{effect, opcode, index, value, ptr, opt, {}};
    if (carriesText(opcode) && ptr != nullptr) {
        // Copied up to the first NUL during the call, so the record keeps the text whatever the
        // plug-in later does with its buffer.
        call.text = static_cast<const char*>(ptr);
    }
    host->recorded.push_back(call);
    // An answer set through answer() takes precedence over the defaults, including the one for
    // audioMasterVersion.
    auto found = host->answers.find(opcode);
    if (found != host->answers.end()) {
        return found->second;
    }
    return opcode == audioMasterVersion ? 2400 : 0;
}

PluginLibrary& PluginLibrary::get() {
    // A function-local static: loaded on the first get(), initialised once even with concurrent
    // callers, and never closed.
    static PluginLibrary library;
    return library;
}

PluginLibrary::PluginLibrary() {
    std::string error;
    library = openLibrary(CORVANE_PLUGIN_PATH, &error);
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load the plug-in %s: %s\n", CORVANE_PLUGIN_PATH, error.c_str());
        std::abort();
    }
    entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(librarySymbol(library, "VSTPluginMain"));
    if (entry == nullptr) {
        std::fprintf(stderr, "the plug-in %s has no VSTPluginMain\n", CORVANE_PLUGIN_PATH);
        std::abort();
    }
}

void* PluginLibrary::symbol(const char* name) const { return librarySymbol(library, name); }

// The host argument is unused: the plug-in reaches whichever host is active through the static
// callback.
Instance::Instance(RecordingHost& /*host*/) {
    effect = PluginLibrary::get().entry(&RecordingHost::callback);
    if (effect == nullptr) {
        throw std::runtime_error("the plug-in's entry answered no instance");
    }
}

Instance::~Instance() {
    if (effect != nullptr) {
        close();
    }
}

intptr_t Instance::close() {
    // Requires a live effect; afterwards effect is null, so the destructor skips closing and no
    // other member may be called.
    const intptr_t answer = effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    effect = nullptr;
    return answer;
}

intptr_t Instance::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

std::string Instance::text(int32_t opcode, int32_t index) {
    // Zeroed, so an opcode that writes nothing yields an empty string; the result is read up to
    // the first NUL.
    char buffer[256] = {};
    dispatch(opcode, index, 0, buffer, 0.0f);
    return buffer;
}

void Instance::process(const float* input, float* output, int32_t frames) {
    // processReplacing takes arrays of non-const channel pointers, so the input is cast and each
    // side gets one channel.
    float* inputs[1] = {const_cast<float*>(input)};
    float* outputs[1] = {output};
    effect->processReplacing(effect, inputs, outputs, frames);
}

}  // namespace testhost
