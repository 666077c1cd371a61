/*
 * Builds the editor's view tree on each open from fixed placement tables, and carries parameter
 * values between the controls, the band display and the effect. The effect's notices
 * (parameterStored, synthesisStored) act at once on the editor's thread. On any other thread they
 * only set atomic bits, which idle later drains; applyPendingParameters does this by calling
 * parameterStored again, now on the right thread. User changes arrive in valueChanged, go to the
 * effect as automated changes, and are read back from the control into the band display. drawInto
 * reuses build with no parent to paint the current state into a pixel buffer, closing again if it
 * had to open.
 */
#include "editor/marl_edit.h"

#include "editor/lcd.h"
#include "editor/value_texts.h"
#include "platform/raster_surface.h"
#include "shell/audio_effect_x.h"
#include "toolkit/anim_knob.h"
#include "toolkit/bitmap.h"
#include "toolkit/draw_context.h"
#include "toolkit/frame.h"
#include "toolkit/on_off_button.h"
#include "toolkit/param_display.h"

namespace {

using toolkit::CArea;

// Parameter indices of the three rows and the switch.
constexpr int32_t kFirstShift = 0;
constexpr int32_t kFirstVolume = 4;
constexpr int32_t kFirstLimit = 8;
// The switch is the first index past the three rows, so `index < kDiscrete` covers exactly the
// twelve tap parameters, 0 to 11, that pendingParameters tracks.
constexpr int32_t kDiscrete = 12;

// The editor's size when the background cannot be loaded.
constexpr int32_t kFallbackWidth = 640;
constexpr int32_t kFallbackHeight = 400;

// Where the views go, in window coordinates (left, top, right, bottom).
const CArea kBandDisplayArea(387, 32, 606, 177);
// Entry k of each four-entry table belongs to tap k, in the same order as the control arrays that
// the plans in build fill.
const CArea kLimitKnobAreas[] = {
    {388, 205, 434, 254}, {442, 205, 488, 254}, {499, 205, 545, 254}, {557, 205, 603, 254}};
const CArea kShiftKnobAreas[] = {{51, 133, 99, 181}, {128, 133, 176, 181}, {205, 133, 253, 181}, {284, 133, 332, 181}};
const CArea kVolumeKnobAreas[] = {{50, 284, 98, 332}, {127, 284, 175, 332}, {204, 284, 252, 332}, {281, 284, 329, 332}};
const CArea kButtonArea(423, 354, 447, 372);
const CArea kSynthesisButtonArea(423, 326, 447, 344);
const CArea kShiftDisplayAreas[] = {
    {46, 196, 100, 214}, {122, 195, 176, 213}, {202, 196, 256, 214}, {278, 196, 332, 214}};
const CArea kVolumeDisplayAreas[] = {
    {45, 346, 99, 364}, {121, 346, 175, 364}, {200, 346, 254, 364}, {277, 346, 331, 364}};
const CArea kLimitDisplayAreas[] = {
    {383, 263, 425, 279}, {440, 263, 482, 279}, {496, 263, 539, 279}, {555, 263, 598, 279}};

// Film strips: images and rows per image.
constexpr int32_t kKnobImages = 39;
constexpr int32_t kKnobImageHeight = 48;
constexpr int32_t kLimitKnobImages = 37;
constexpr int32_t kLimitKnobImageHeight = 50;

// Displays: the slot colour of the background and black text; the shift and
// volume displays ask for font 8, which is outside the font table and so
// draws with font 0.
constexpr toolkit::CRgb kDisplayBack(168, 203, 131, 0);
constexpr toolkit::CRgb kDisplayText(0, 0, 0, 0);
constexpr int32_t kRowDisplayFont = 8;
constexpr int32_t kLimitDisplayFont = 4;

// Linear knob dragging, set on every open.
constexpr int32_t kLinearKnobs = 2;

// The audio thread reads the editor's thread and sets bits: neither may take a lock.
static_assert(std::atomic<std::thread::id>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);

// True when `index` lies in the four-entry row that starts at `first`; e.g. isTap(9, kFirstLimit)
// holds (8 <= 9 < 12), while isTap(12, kFirstLimit) does not.
bool isTap(int32_t index, int32_t first) { return index >= first && index < first + MarlEdit::kTaps; }

// Tags outside 0 to 12, such as the synthesis button's 100, are kept away from the host's
// parameter calls by this test.
bool isParameter(int32_t tag) { return tag >= 0 && tag < MarlEdit::kParameterCount; }

}  // namespace

// editorThread starts as the constructing thread. Until the first open, only notices from that
// thread are applied directly; all others are deferred.
MarlEdit::MarlEdit(AudioEffectX* owner, const BandLimits& limits, SynthesisSwitch* synthesisSwitch,
                   const MarlEditArt& artwork)
    : AEffGUIEditor(owner), bandLimits(limits), synthesis(synthesisSwitch), art(artwork),
      editorThread(std::this_thread::get_id()) {
    backgroundBitmap = new toolkit::CBitmap(art.background);
    const bool loaded = backgroundBitmap->isLoaded();
    rect.top = 0;
    rect.left = 0;
    // rect takes the background's size when it loaded, else the fallback size. build sizes the
    // frame from rect.right and rect.bottom, and drawInto rejects buffers smaller than that.
    rect.bottom = static_cast<int16_t>(loaded ? backgroundBitmap->getHeight() : kFallbackHeight);
    rect.right = static_cast<int16_t>(loaded ? backgroundBitmap->getWidth() : kFallbackWidth);
}

MarlEdit::~MarlEdit() {
    // close runs first, so the frame that uses the background as its backdrop is gone before the
    // editor drops its own reference to the bitmap.
    close();
    if (backgroundBitmap) {
        backgroundBitmap->release();
        backgroundBitmap = nullptr;
    }
}

bool MarlEdit::open(void* parent) {
    // A second open replaces the window: the old views must not outlive the
    // frame that owns them, and the host expects one window.
    close();
    // After close, a null parent fails here. Only drawInto calls build with a null parent, and it
    // does so directly.
    if (parent == nullptr)
        return false;
    return build(parent);
}

bool MarlEdit::build(void* parent) {
    // The building thread becomes the owner of the views. Later notices from it apply at once;
    // notices from any other thread are deferred to idle.
    editorThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    // Everything recorded so far is read afresh below.
    pendingParameters.store(0, std::memory_order_relaxed);
    pendingSynthesis.store(false, std::memory_order_relaxed);
    AEffGUIEditor::open(parent);

    knobBitmap = new toolkit::CBitmap(art.knobs);
    limitKnobBitmap = new toolkit::CBitmap(art.limitKnobs);
    buttonBitmap = new toolkit::CBitmap(art.button);

    // parent is null for drawInto, so the isOpen check applies only to a real window. On failure
    // everything loaded above is released and the base editor closed again, which leaves frame
    // null.
    auto* newFrame = new toolkit::CFrame(CArea(0, 0, rect.right, rect.bottom), parent, this);
    if (parent != nullptr && !newFrame->isOpen()) {
        newFrame->release();
        knobBitmap->release();
        limitKnobBitmap->release();
        buttonBitmap->release();
        knobBitmap = limitKnobBitmap = buttonBitmap = nullptr;
        AEffGUIEditor::close();
        return false;
    }
    // Without a background the frame fills with its background colour.
    if (backgroundBitmap->isLoaded())
        newFrame->setBackground(backgroundBitmap);

    // The band display takes the effect's current values before it is added: shifts and volumes as
    // normalised parameters, limits in Hz from bandLimits. Over indices 0 to 11, a shift's index
    // is its tap, while volumes and limits are offset by their row's first index.
    bandDisplay = new lcd(kBandDisplayArea);
    for (int32_t i = 0; i < kFirstLimit + kTaps; ++i) {
        if (isTap(i, kFirstShift))
            bandDisplay->shift[i] = effect->getParameter(i);
        else if (isTap(i, kFirstVolume))
            bandDisplay->volume[i - kFirstVolume] = effect->getParameter(i);
        else
            bandDisplay->limitHz[i - kFirstLimit] = limitHz(i - kFirstLimit);
        bandDisplay->setDirty(true);
    }
    newFrame->addView(bandDisplay);
    bandDisplay->setDirty(true);

    // One plan per knob. The loop below stores each new knob through `field`, so the editor's
    // arrays point at views the frame owns.
    struct KnobPlan {
        toolkit::CAnimKnob** field;
        const CArea& area;
        int32_t tag;
        toolkit::CBitmap* strip;
        int32_t images, imageHeight;
    };
    // The tags are the parameter indices written out: limits 8 to 11, shifts 0 to 3, volumes 4 to
    // 7. They must match kFirstLimit, kFirstShift and kFirstVolume for setParameter to find the
    // knobs.
    std::array<KnobPlan, 3 * kTaps> knobs{{
        {&limitKnobs[0], kLimitKnobAreas[0], 8, limitKnobBitmap, kLimitKnobImages, kLimitKnobImageHeight},
        {&limitKnobs[1], kLimitKnobAreas[1], 9, limitKnobBitmap, kLimitKnobImages, kLimitKnobImageHeight},
        {&limitKnobs[2], kLimitKnobAreas[2], 10, limitKnobBitmap, kLimitKnobImages, kLimitKnobImageHeight},
        {&limitKnobs[3], kLimitKnobAreas[3], 11, limitKnobBitmap, kLimitKnobImages, kLimitKnobImageHeight},
        {&shiftKnobs[0], kShiftKnobAreas[0], 0, knobBitmap, kKnobImages, kKnobImageHeight},
        {&shiftKnobs[1], kShiftKnobAreas[1], 1, knobBitmap, kKnobImages, kKnobImageHeight},
        {&shiftKnobs[2], kShiftKnobAreas[2], 2, knobBitmap, kKnobImages, kKnobImageHeight},
        {&shiftKnobs[3], kShiftKnobAreas[3], 3, knobBitmap, kKnobImages, kKnobImageHeight},
        {&volumeKnobs[0], kVolumeKnobAreas[0], 4, knobBitmap, kKnobImages, kKnobImageHeight},
        {&volumeKnobs[1], kVolumeKnobAreas[1], 5, knobBitmap, kKnobImages, kKnobImageHeight},
        {&volumeKnobs[2], kVolumeKnobAreas[2], 6, knobBitmap, kKnobImages, kKnobImageHeight},
        {&volumeKnobs[3], kVolumeKnobAreas[3], 7, knobBitmap, kKnobImages, kKnobImageHeight},
    }};
    for (const KnobPlan& plan : knobs) {
        auto* knob = new toolkit::CAnimKnob(plan.area, this, plan.tag, plan.images, plan.imageHeight, plan.strip,
                                            toolkit::CSpot(0, 0));
        knob->setValue(effect->getParameter(plan.tag));
        knob->setTransparency(false);
        newFrame->addView(knob);
        *plan.field = knob;
    }

    // The discrete button's tag is parameter 12, so its clicks reach the host through valueChanged
    // like any knob.
    discreteButton =
        new toolkit::COnOffButton(kButtonArea, this, kDiscrete, buttonBitmap, toolkit::COnOffButton::notifyAfterRedraw);
    discreteButton->setValue(effect->getParameter(kDiscrete));
    discreteButton->setTransparency(false);
    newFrame->addView(discreteButton);

    struct DisplayPlan {
        toolkit::CParamDisplay** field;
        const CArea& area;
        int32_t font;
        float value;
        toolkit::ValueToText conversion;
    };
    // Volume displays get no conversion. Shift displays convert the normalised value with
    // shiftToString; limit displays receive Hz from limitHz and convert with hzToString.
    std::array<DisplayPlan, 3 * kTaps> displays{{
        {&shiftDisplays[0], kShiftDisplayAreas[0], kRowDisplayFont, effect->getParameter(0), shiftToString},
        {&shiftDisplays[1], kShiftDisplayAreas[1], kRowDisplayFont, effect->getParameter(1), shiftToString},
        {&shiftDisplays[2], kShiftDisplayAreas[2], kRowDisplayFont, effect->getParameter(2), shiftToString},
        {&shiftDisplays[3], kShiftDisplayAreas[3], kRowDisplayFont, effect->getParameter(3), shiftToString},
        {&volumeDisplays[0], kVolumeDisplayAreas[0], kRowDisplayFont, effect->getParameter(4), nullptr},
        {&volumeDisplays[1], kVolumeDisplayAreas[1], kRowDisplayFont, effect->getParameter(5), nullptr},
        {&volumeDisplays[2], kVolumeDisplayAreas[2], kRowDisplayFont, effect->getParameter(6), nullptr},
        {&volumeDisplays[3], kVolumeDisplayAreas[3], kRowDisplayFont, effect->getParameter(7), nullptr},
        {&limitDisplays[0], kLimitDisplayAreas[0], kLimitDisplayFont, limitHz(0), hzToString},
        {&limitDisplays[1], kLimitDisplayAreas[1], kLimitDisplayFont, limitHz(1), hzToString},
        {&limitDisplays[2], kLimitDisplayAreas[2], kLimitDisplayFont, limitHz(2), hzToString},
        {&limitDisplays[3], kLimitDisplayAreas[3], kLimitDisplayFont, limitHz(3), hzToString},
    }};
    for (const DisplayPlan& plan : displays) {
        auto* display = new toolkit::CParamDisplay(plan.area);
        display->setBackColour(kDisplayBack);
        display->setFontColour(kDisplayText);
        display->setFont(plan.font);
        display->setValue(plan.value);
        if (plan.conversion)
            display->setConversion(plan.conversion);
        newFrame->addView(display);
        *plan.field = display;
    }

    // The synthesis button comes after the views that the host's parameters
    // drive, in the discrete button's style: lit for Clean.
    if (synthesis) {
        // Built only when a SynthesisSwitch was given. Its tag is caught in valueChanged before
        // any parameter handling, and its value is 1 for Clean and 0 for Classic.
        synthesisButton = new toolkit::COnOffButton(kSynthesisButtonArea, this, kSynthesisTag, buttonBitmap,
                                                    toolkit::COnOffButton::notifyAfterRedraw);
        synthesisButton->setValue(synthesis->cleanSynthesis() ? 1.0f : 0.0f);
        synthesisButton->setTransparency(false);
        newFrame->addView(synthesisButton);
    }

    setKnobMode(kLinearKnobs);

    // The controls hold the bitmaps from now on.
    knobBitmap->release();
    limitKnobBitmap->release();
    buttonBitmap->release();

    // frame is set only once the tree is complete, and setParameter and applyPendingParameters
    // test it, so nothing writes into a half-built tree.
    frame = newFrame;
    return true;
}

void MarlEdit::close() {
    // Releasing the frame takes its views with it. Only this release is guarded, so calling close
    // while already closed just clears null pointers again.
    if (frame) {
        frame->release();
        frame = nullptr;
    }
    // Nobody may write into the destroyed views.
    bandDisplay = nullptr;
    limitKnobs = {};
    shiftKnobs = {};
    volumeKnobs = {};
    discreteButton = nullptr;
    shiftDisplays = {};
    volumeDisplays = {};
    limitDisplays = {};
    synthesisButton = nullptr;
    AEffGUIEditor::close();
}

void MarlEdit::idle() {
    // Deferred parameter bits are drained before the base idle runs, so the values are already in
    // the views when it does.
    applyPendingParameters();
    // Acquire: pairs with the release in synthesisStored (see parameterStored).
    if (pendingSynthesis.exchange(false, std::memory_order_acquire))
        showSynthesis();
    AEffGUIEditor::idle();
}

// The lambda skips null controls. Index 12 moves only the discrete button, and indices beyond it
// change nothing.
void MarlEdit::setParameter(int32_t index, float) {
    if (!frame)
        return;
    auto show = [](toolkit::CControl* control, float value) {
        if (control)
            control->setValue(value);
    };
    // kFirstShift is 0, so a shift's index selects its knob and display without an offset.
    if (isTap(index, kFirstShift)) {
        show(shiftKnobs[index], effect->getParameter(index));
        show(shiftDisplays[index], effect->getParameter(index));
    } else if (isTap(index, kFirstVolume)) {
        show(volumeKnobs[index - kFirstVolume], effect->getParameter(index));
        show(volumeDisplays[index - kFirstVolume], effect->getParameter(index));
    } else if (isTap(index, kFirstLimit)) {
        show(limitKnobs[index - kFirstLimit], effect->getParameter(index));
        // The limit knob takes the normalised parameter, while its display takes Hz from
        // bandLimits, the same source the band display reads.
        show(limitDisplays[index - kFirstLimit], limitHz(index - kFirstLimit));
    } else if (index == kDiscrete) {
        show(discreteButton, effect->getParameter(index));
    }
}

void MarlEdit::parameterStored(int32_t index, float value) {
    // Only the twelve tap parameters are handled: the switch (12) and anything outside 0 to 11 are
    // dropped, which also keeps `1u << index` within the 32-bit mask.
    if (index < 0 || index >= kDiscrete)
        return;
    if (!onEditorThread()) {
        // Release: the editor's thread, which takes the bit with acquire, then
        // reads the value that the effect stored before setting it.
        pendingParameters.fetch_or(1u << index, std::memory_order_release);
        return;
    }
    // valueChanged leaves bandDisplay->limitHz alone, so limits reach the band display only
    // through this notice.
    if (isTap(index, kFirstLimit) && bandDisplay) {
        bandDisplay->limitHz[index - kFirstLimit] = limitHz(index - kFirstLimit);
        bandDisplay->setDirty(true);
    }
    // setParameter runs after the band display update and re-reads the effect, so `value` matters
    // only as a pass-through.
    setParameter(index, value);
}

// Mirrors parameterStored for the synthesis, with one flag instead of a bit per parameter because
// there is one button.
void MarlEdit::synthesisStored() {
    if (!onEditorThread()) {
        pendingSynthesis.store(true, std::memory_order_release);
        return;
    }
    showSynthesis();
}

// Asks the switch again instead of taking a passed state, so the button shows whatever the effect
// holds when this runs.
void MarlEdit::showSynthesis() {
    if (synthesisButton && synthesis)
        synthesisButton->setValue(synthesis->cleanSynthesis() ? 1.0f : 0.0f);
}

void MarlEdit::applyPendingParameters() {
    // The exchange takes all bits at once, and a bit set after it waits for the next idle. Bits
    // taken while closed are dropped, since build reads every value afresh. Each remaining bit is
    // replayed through parameterStored; e.g. pending 0x104 replays indices 2 and 8.
    const uint32_t pending = pendingParameters.exchange(0, std::memory_order_acquire);
    if (pending == 0 || !frame)
        return;
    for (int32_t index = 0; index < kDiscrete; ++index)
        if (pending & (1u << index))
            parameterStored(index, effect->getParameter(index));
}

// The synthesis tag is handled first because 100 is no parameter index. Any other tag outside the
// parameters is ignored.
void MarlEdit::valueChanged(toolkit::CDrawContext*, toolkit::CControl* control) {
    if (!control)
        return;
    const int32_t tag = control->getTag();
    if (tag == kSynthesisTag) {
        if (!synthesis)
            return;
        // The effect tells the editor back (synthesisStored), so the button
        // shows what the effect now uses; the host hears only that the
        // effect's state changed.
        synthesis->setCleanSynthesis(control->getValue() != 0.0f);
        if (auto* effectX = dynamic_cast<AudioEffectX*>(effect))
            effectX->updateDisplay();
        return;
    }
    if (!isParameter(tag))
        return;
    // The control's value is read after this call, not before, which is what lets the band display
    // take the effect's version of the value.
    effect->setParameterAutomated(tag, control->getValue());
    if (isTap(tag, kFirstShift) || isTap(tag, kFirstVolume)) {
        // The control now holds what the effect made of the value (whole
        // semitones with the switch on).
        if (bandDisplay) {
            if (isTap(tag, kFirstShift))
                bandDisplay->shift[tag] = control->getValue();
            else
                bandDisplay->volume[tag - kFirstVolume] = control->getValue();
            bandDisplay->setDirty(true);
        }
        control->setDirty(true);
    } else if (isTap(tag, kFirstLimit)) {
        // A limit knob is only redrawn here. Its Hz display and the band display follow the
        // effect's parameterStored notice.
        control->setDirty(true);
    }
}

// Short-circuits, so the host never hears a gesture for the synthesis tag, and the control gets
// false instead.
bool MarlEdit::beginEdit(int32_t tag) { return isParameter(tag) && AEffGUIEditor::beginEdit(tag); }

bool MarlEdit::endEdit(int32_t tag) { return isParameter(tag) && AEffGUIEditor::endEdit(tag); }

// The buffer must be at least the editor's size, with rows at least as long as the width. E.g. for
// a 640 x 400 editor, width 700 with stride 700 passes, but stride 600 fails.
bool MarlEdit::drawInto(uint32_t* pixels, int32_t width, int32_t height, int32_t stride) {
    if (pixels == nullptr || width < rect.right || height < rect.bottom || stride < width)
        return false;
    // With no window open, a windowless tree is built for this call and closed again, so the
    // editor is left open or closed as it was found. build also makes the calling thread the
    // editor thread, and close does not reset that.
    const bool wasOpen = frame != nullptr;
    if (!wasOpen && !build(nullptr))
        return false;
    toolkit::platform::RasterSurface surface(pixels, width, height, stride);
    // The context wraps the caller's pixels and is released right after drawing, before any close.
    auto* context = new toolkit::CDrawContext(nullptr, frame, &surface);
    frame->draw(context);
    context->release();
    if (!wasOpen)
        close();
    return true;
}

// Loads the stored limit for tap 0 to 3 and converts it to float for the displays.
float MarlEdit::limitHz(int tap) const { return static_cast<float>(bandLimits[tap].load(std::memory_order_relaxed)); }
