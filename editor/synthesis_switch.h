// SynthesisSwitch: the effect's choice between its two syntheses as the
// editor sees it. The choice is no host parameter (it lives in the program
// chunk), so the editor cannot reach it through parameter indices; the effect,
// which sits above the editor, implements this interface and hands it to the
// editor.
#pragma once

class SynthesisSwitch {
public:
    // True while the effect builds its output with the Clean synthesis, false
    // with Classic. Any thread.
    virtual bool cleanSynthesis() const = 0;
    // Chooses Clean (true) or Classic (false). The effect tells the editor
    // back, as after any change of the synthesis (MarlEdit::synthesisStored).
    virtual void setCleanSynthesis(bool clean) = 0;

protected:
    // Not deleted through this interface.
    ~SynthesisSwitch() = default;
};
