// The editor base for editors drawn with the toolkit: connects the
// dispatchers' editor operations to a frame that owns the editor window while
// it is open. A derived editor creates the frame in open and deletes it in
// close; this base forwards keys, wheel, idle and edit gestures to it and runs
// the rate-limited idle pass that keeps the host and the window alive while a
// control tracks the mouse.
//
// Everything runs on the host's user-interface thread. The order of the
// virtual operations is part of the class (AEffEditor's first, then those
// added here): a derived editor built apart from the dispatchers that call it
// must agree with them on it.
#pragma once

#include <cstdint>

#include "shell/aeff_editor.h"
#include "toolkit/frame_owner.h"

namespace toolkit {
class CFrame;
}

// The editor is also its frame's owner: the frame asks it for edit gestures,
// the throttled idle pass and a new host window size.
class AEffGUIEditor : public AEffEditor, public toolkit::FrameOwner {
public:
    // Registers with the effect: the effect record gains effFlagsHasEditor
    // and the effect owns the editor from now on.
    explicit AEffGUIEditor(AudioEffect* effect);
    // A frame that a derived editor left open is released here, so its window
    // never outlives the editor.
    ~AEffGUIEditor() override;

    // Stores the address of `rect`, answers true.
    bool getRect(ERect** rect) override;
    // Redraws what changed, unless the host is being given its idle time
    // from inside the throttled pass.
    void idle() override;
    // True exactly when the frame used the key.
    bool onKeyDown(VstKeyCode& key) override;
    bool onKeyUp(VstKeyCode& key) override;
    // A wheel turn at the pointer.
    bool onWheel(float distance) override;
    // Sets the process-wide knob mode, answers true.
    bool setKnobMode(int32_t mode) override;

    // Nothing here; the derived editor shows the value.
    virtual void setParameter(int32_t index, float value);
    // The effect's answers (false without an effect that takes gestures).
    bool beginEdit(int32_t index) override;
    bool endEdit(int32_t index) override;
    // An idle pass at most about every 100 ms, for controls that track the
    // mouse: the frame redraws, one pending paint of any window is handled,
    // and the host gets its idle call.
    void throttledIdle() override;
    // Asks the host to resize its window when it says it can ("sizeWindow").
    void sizeHostWindow(int32_t width, int32_t height) override;

    toolkit::CFrame* getFrame() const { return frame; }

protected:
    ERect rect{};                // the size reported to the host; set by the derived editor
    uint32_t nextIdleTicks = 0;  // throttledIdle does no work before this time
    bool inHostIdle = false;     // true only while throttledIdle waits for the host's idle call
    toolkit::CFrame* frame = nullptr;
};
