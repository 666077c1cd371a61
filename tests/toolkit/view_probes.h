// Test views that record what the toolkit asks of them: draws, clicks, keys,
// focus questions and their own destruction.
#pragma once

#include <string>
#include <vector>

#include "shell/vst_interface.h"
#include "toolkit/draw_context.h"
#include "toolkit/view.h"
#include "toolkit/view_container.h"

namespace toolkit_test {

using Log = std::vector<std::string>;

// A view that paints `paintArea` (its whole size when empty) in one colour and
// records each call in a shared log.
class ProbeView : public toolkit::CView {
public:
    // The log pointer may be null, and then every handler skips recording. The colour falls back
    // to the toolkit's red.
    ProbeView(const char* name, const toolkit::CArea& area, Log* log, toolkit::CRgb colour = toolkit::colourRed)
        : CView(area), name_(name), log_(log), colour_(colour) {}
    // Sets the flag given to watchDestruction, so a test can see that releasing a parent destroyed
    // this view. The flag must outlive the view.
    ~ProbeView() override {
        if (destroyed_)
            *destroyed_ = true;
    }

    // Paints and then clears the dirty flag, so a test can check that a draw pass left the view
    // clean.
    void draw(toolkit::CDrawContext* context) override {
        if (log_)
            log_->push_back("draw " + name_);
        paint(context);
        setDirty(false);
    }
    // Ignores the area it is given and paints exactly as draw does. Only the log line tells which
    // of the two entry points the toolkit called.
    void drawArea(toolkit::CDrawContext* context, const toolkit::CArea&) override {
        if (log_)
            log_->push_back("drawArea " + name_);
        paint(context);
        setDirty(false);
    }
    // Records the point and button state, for example "click a 5,6 1" for view "a" clicked at (5,
    // 6) with buttons 1.
    void onMouseDown(toolkit::CDrawContext*, toolkit::CSpot where, int32_t buttons) override {
        if (log_)
            log_->push_back("click " + name_ + " " + std::to_string(where.x) + "," + std::to_string(where.y) + " " +
                            std::to_string(buttons));
    }
    // Answers with keyAnswer_, which starts at -1, the same value a plain view returns.
    int32_t onKeyDown(VstKeyCode&) override {
        if (log_)
            log_->push_back("key " + name_);
        return keyAnswer_;
    }
    // Records the question together with the answer it gives, so a test sees both the order of
    // focus checks and their results.
    bool isFocusable() override {
        if (log_)
            log_->push_back(std::string("focusable? ") + name_ + (focusable ? " yes" : " no"));
        return focusable;
    }

    void setPaintArea(const toolkit::CArea& area) { paintArea_ = area; }
    void setKeyAnswer(int32_t answer) { keyAnswer_ = answer; }
    void watchDestruction(bool* flag) { destroyed_ = flag; }

private:
    void paint(toolkit::CDrawContext* context) {
        if (!context)
            return;
        context->setFillColour(colour_);
        // Fills in the same coordinates as size. With a null context nothing is painted, but the
        // callers still clear the dirty flag.
        context->fillRect(paintArea_.isEmpty() ? size : paintArea_);
    }

    std::string name_;
    Log* log_;
    toolkit::CRgb colour_;
    toolkit::CArea paintArea_;
    int32_t keyAnswer_ = -1;
    bool* destroyed_ = nullptr;
};

// A container that reports its own destruction.
class ProbeContainer : public toolkit::CViewContainer {
public:
    explicit ProbeContainer(const toolkit::CArea& area, bool* destroyed = nullptr)
        : CViewContainer(area), destroyed_(destroyed) {}
    ~ProbeContainer() override {
        if (destroyed_)
            *destroyed_ = true;
    }

private:
    bool* destroyed_;
};

}  // namespace toolkit_test
