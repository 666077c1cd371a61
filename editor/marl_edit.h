// MarlEdit: the plug-in's own editor. It builds, on every open, the 640 x 400
// window of twelve film-strip knobs, the discrete button, twelve value
// displays, the band display and, last, the synthesis button, and carries
// parameter values both ways:
//
// - effect to editor: after the effect stores a parameter it calls
//   parameterStored, and the editor moves the matching knob and display to
//   the value that the effect now reports (setParameter);
// - editor to effect: a control changed by the user calls valueChanged, and
//   the editor hands the value to the effect as an automated change, then
//   copies what the effect made of it into the band display.
//
// The synthesis button switches the effect between its Classic (off) and
// Clean (on) synthesis through a SynthesisSwitch. The synthesis is no host
// parameter: the button's tag is no parameter index, its click reaches the
// host neither as an edit gesture nor as automation, only as the notice that
// the effect's state changed (updateDisplay), so that a host marks the
// project as modified. A change of the synthesis made by the host (a restored
// chunk) is shown by the button, by way of synthesisStored.
//
// Threads. The views belong to the thread that opened the window (before any
// open, the thread that built the editor). A parameter stored on any other
// thread, such as a host's audio thread playing automation, touches no view:
// it sets the parameter's bit in `pendingParameters`, and the editor applies
// it on its own thread at its next idle; a change of the synthesis on another
// thread sets `pendingSynthesis` the same way. Only those bits, the thread's
// id and the effect's stored settings are shared, all atomic. So a host may
// automate, or restore a project, while the window opens and closes.
//
// Ownership. The views belong to the frame once added and die with it; the
// editor's pointers to them are valid only while `frame` is set. The three
// control bitmaps are loaded anew by every open and live as long as the
// controls that hold them; the background lives as long as the editor.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

#include "editor/aeff_gui_editor.h"
#include "editor/synthesis_switch.h"
#include "toolkit/control.h"

class AudioEffectX;
class lcd;

namespace toolkit {
class CAnimKnob;
class CBitmap;
class COnOffButton;
class CParamDisplay;
}  // namespace toolkit

// The bitmap resources the editor draws with. The defaults are the library's
// own; another set (a missing id, say) shows how the editor copes without
// them.
struct MarlEditArt {
    int32_t background = 128;  // 640 x 400, the editor's size
    int32_t knobs = 100;       // 39 images of 48 rows: shifts and volumes
    int32_t limitKnobs = 1;    // 37 images of 50 rows: band limits
    int32_t button = 129;      // two images of 18 rows, off above on (both buttons)
};

class MarlEdit : public AEffGUIEditor, public toolkit::CControlListener {
public:
    static constexpr int kTaps = 4;
    static constexpr int32_t kParameterCount = 13;  // 0-3 shifts, 4-7 volumes, 8-11 limits, 12 switch
    // The synthesis button's tag: beyond every parameter index, so that
    // nothing the editor sends the host can name a parameter with it.
    static constexpr int32_t kSynthesisTag = 100;

    // Registers with the effect (the record gains the editor flag) and loads
    // the background, whose size becomes the editor's; without a background
    // the editor keeps 640 x 400. `bandLimits` are the effect's stored band
    // limits in Hz, which the band display and the limit displays show.
    // `synthesis`, when given, is the effect's choice of synthesis, which the
    // synthesis button shows and switches; without one there is no such
    // button.
    using BandLimits = std::array<std::atomic<int32_t>, 4>;
    MarlEdit(AudioEffectX* effect, const BandLimits& bandLimits, SynthesisSwitch* synthesis,
             const MarlEditArt& art = MarlEditArt());
    // Closes a window that is still open, then gives the background back.
    ~MarlEdit() override;

    // Builds the window and its views inside the host's window. A window that
    // is open already is closed first. False, and closed, when no window can
    // be made there (no display, a bad parent).
    bool open(void* parent) override;
    // Destroys the frame, its window and every view; nothing when closed.
    void close() override;
    // Applies the parameter changes recorded on other threads, then redraws
    // what changed.
    void idle() override;
    // Moves the knob and display of `index` to the value that the effect now
    // reports (the band-limit display to the limit in Hz); nothing while
    // closed. `value` is not used: the effect is asked again.
    void setParameter(int32_t index, float value) override;
    // A control of this editor was changed by the user.
    void valueChanged(toolkit::CDrawContext* context, toolkit::CControl* control) override;
    // A control's edit gesture: passed on to the host for parameter tags
    // only; false for the synthesis button, whose tag the host cannot know.
    bool beginEdit(int32_t tag) override;
    bool endEdit(int32_t tag) override;

    // Called by the effect after it stored parameter `index` (0 to 11). On the
    // editor's thread: for a band limit the band display takes the new limit,
    // then setParameter. On any other thread: recorded for the next idle.
    void parameterStored(int32_t index, float value);
    // Called by the effect after its synthesis changed, on any thread. On the
    // editor's thread the button shows the effect's synthesis at once; on any
    // other thread it is recorded for the next idle.
    void synthesisStored();

    // Draws the editor as it looks now into `pixels` (0x00RRGGBB, `width` x
    // `height`, rows `stride` pixels apart) through a frame without a window,
    // built for the purpose when no window is open. False when the buffer is
    // missing or smaller than the editor.
    bool drawInto(uint32_t* pixels, int32_t width, int32_t height, int32_t stride);

    lcd* getBandDisplay() const { return bandDisplay; }
    bool onEditorThread() const { return std::this_thread::get_id() == editorThread.load(std::memory_order_relaxed); }

private:
    // Builds the frame and the view tree; `parent` null gives a frame without
    // a window.
    bool build(void* parent);
    void applyPendingParameters();
    // The synthesis button shows the effect's synthesis; nothing while closed.
    void showSynthesis();
    // The effect's limit `tap` in Hz, as the band display and the limit
    // displays hold it.
    float limitHz(int tap) const;

    const BandLimits& bandLimits;
    SynthesisSwitch* const synthesis;
    MarlEditArt art;

    lcd* bandDisplay = nullptr;
    std::array<toolkit::CAnimKnob*, kTaps> limitKnobs{};
    std::array<toolkit::CAnimKnob*, kTaps> shiftKnobs{};
    std::array<toolkit::CAnimKnob*, kTaps> volumeKnobs{};
    toolkit::COnOffButton* discreteButton = nullptr;
    std::array<toolkit::CParamDisplay*, kTaps> shiftDisplays{};
    std::array<toolkit::CParamDisplay*, kTaps> volumeDisplays{};
    std::array<toolkit::CParamDisplay*, kTaps> limitDisplays{};
    toolkit::COnOffButton* synthesisButton = nullptr;
    toolkit::CBitmap* backgroundBitmap = nullptr;
    toolkit::CBitmap* knobBitmap = nullptr;
    toolkit::CBitmap* limitKnobBitmap = nullptr;
    toolkit::CBitmap* buttonBitmap = nullptr;

    // The thread whose views these are: the one that opened the window last.
    std::atomic<std::thread::id> editorThread;
    // One bit per parameter stored on another thread since the last idle.
    std::atomic<uint32_t> pendingParameters{0};
    // Set when the synthesis changed on another thread since the last idle.
    std::atomic<bool> pendingSynthesis{false};
};
