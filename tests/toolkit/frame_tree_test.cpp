// The container operations that work only inside a frame: deep lookups, wheel
// and drag routing, and focus moves through nested containers.
#include <gtest/gtest.h>

#include "tests/toolkit/view_probes.h"
#include "toolkit/frame.h"
#include "toolkit/view_container.h"

using toolkit::CArea;
using toolkit::CFrame;
using toolkit::CSpot;
using toolkit::CView;
using toolkit::CViewContainer;
using toolkit_test::Log;
using toolkit_test::ProbeView;

namespace {

// A view that takes the wheel and records the drag calls it receives.
class WheelDragProbe : public ProbeView {
public:
    using ProbeView::ProbeView;
    // Logs the spot it was given and the distance truncated to an int, e.g. "wheel 20,25 1".
    // Returning true marks the wheel as handled.
    bool onWheel(toolkit::CDrawContext*, CSpot where, float distance) override {
        log().push_back("wheel " + std::to_string(where.x) + "," + std::to_string(where.y) + " " +
                        std::to_string(int(distance)));
        return true;
    }
    // Records only that the drag entered or left, so a call reaching a destroyed view shows up as
    // an extra entry.
    void onDragEnter(toolkit::CDrawContext*, toolkit::CDragContainer*, CSpot) override { log().push_back("enter"); }
    void onDragLeave(toolkit::CDrawContext*, toolkit::CDragContainer*, CSpot) override { log().push_back("leave"); }
    // This class writes through log_, not the log given to ProbeView's constructor, so setLog must
    // come before any wheel or drag call.
    void setLog(Log* l) { log_ = l; }

private:
    Log& log() { return *log_; }
    // Null until setLog; calling log() before that dereferences null.
    Log* log_ = nullptr;
};

// A frame without a window: root (0, 0, 200, 200) holding a sub-container at
// (50, 50, 150, 150) with one leaf at (10, 10, 30, 30) in it, and an empty
// sub-container at (160, 0, 200, 40).
struct Tree {
    // Declared first so it already exists when leaf is constructed with its address.
    Log log;
    CFrame* frame = new CFrame(CArea(0, 0, 200, 200), nullptr, nullptr);
    CViewContainer* sub = new CViewContainer(CArea(50, 50, 150, 150));
    CViewContainer* empty = new CViewContainer(CArea(160, 0, 200, 40));
    WheelDragProbe* leaf = new WheelDragProbe("leaf", CArea(10, 10, 30, 30), &log);

    // sub goes into the frame before leaf goes into sub, and empty is added after sub.
    Tree() {
        leaf->setLog(&log);
        frame->addView(sub);
        frame->addView(empty);
        sub->addView(leaf);
    }
    // Only the frame is released here; the containers and the leaf were handed to it with addView.
    ~Tree() { frame->release(); }
    // Copying is deleted so two Trees can never release the same frame.
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
};

}  // namespace

// (65,65) is inside sub (50..150). Going deep turns it into (15,15) in sub, which lies inside leaf
// (10..30). (85,85) becomes (35,35), which misses leaf, so the deep search answers null instead of
// sub.
TEST(FrameTree, GetViewAtFindsTheTopmostChildAndGoesDeepOnRequest) {
    Tree t;
    EXPECT_EQ(t.frame->getViewAt(CSpot(65, 65), false), t.sub) << "Without deep the direct child answers.";
    EXPECT_EQ(t.frame->getViewAt(CSpot(65, 65), true), t.leaf)
        << "With deep the leaf inside the sub-container answers.";
    EXPECT_EQ(t.frame->getViewAt(CSpot(85, 85), true), nullptr)
        << "Deep over a sub-container with no child at the point answers null.";
    EXPECT_EQ(t.frame->getViewAt(CSpot(170, 20), true), nullptr) << "Deep over an empty sub-container answers null.";
    EXPECT_EQ(t.frame->getViewAt(CSpot(170, 20), false), t.empty) << "Without deep the empty sub-container answers.";
    // (150,150) is sub's bottom-right corner, and it still hits.
    EXPECT_EQ(t.frame->getViewAt(CSpot(150, 150), false), t.sub) << "Mouse areas are inclusive on their edges.";
}

// The wheel at (70,75) minus sub's origin (50,50) arrives at leaf as (20,25).
TEST(FrameTree, WheelReachesTheChildUnderThePointerInItsOwnCoordinates) {
    Tree t;
    EXPECT_TRUE(t.sub->onWheel(nullptr, CSpot(70, 75), 1.0f)) << "The child under the pointer takes the wheel.";
    EXPECT_EQ(t.log, (Log{"wheel 20,25 1"})) << "The point is converted into the child's parent coordinates.";
}

// The drag enters leaf through sub, then removeView with true destroys leaf mid-drag. The leave
// that follows must find that leaf is no longer a drag target.
TEST(FrameTree, ADragTargetRemovedDuringTheDragIsNotCalledAgain) {
    Tree t;
    bool destroyed = false;
    t.leaf->watchDestruction(&destroyed);
    t.sub->onDragEnter(nullptr, nullptr, CSpot(65, 65));
    EXPECT_EQ(t.log, (Log{"enter"}));
    t.sub->removeView(t.leaf, true);
    ASSERT_TRUE(destroyed);
    t.sub->onDragLeave(nullptr, nullptr, CSpot(65, 65));  // must not reach the destroyed leaf
    EXPECT_EQ(t.log, (Log{"enter"})) << "A removed view must not receive drag calls.";
}

// Order is a, sub holding b then c, then d; only b, c and d are focusable. a is skipped forwards,
// and the walk goes down into sub in both directions.
TEST(FrameTree, FocusMovesForwardsAndBackwardsThroughNestedContainers) {
    Log log;
    CFrame* frame = new CFrame(CArea(0, 0, 100, 100), nullptr, nullptr);
    ProbeView* a = new ProbeView("a", CArea(), &log);
    CViewContainer* sub = new CViewContainer(CArea(0, 0, 50, 50));
    ProbeView* b = new ProbeView("b", CArea(), &log);
    ProbeView* c = new ProbeView("c", CArea(), &log);
    ProbeView* d = new ProbeView("d", CArea(), &log);
    for (ProbeView* v : {b, c, d})
        v->setFocusable(true);
    frame->addView(a);
    frame->addView(sub);
    sub->addView(b);
    sub->addView(c);
    frame->addView(d);

    // The qualified call runs CViewContainer's walk directly, so no override in CFrame takes part.
    EXPECT_TRUE(frame->CViewContainer::advanceFocus(nullptr, false));
    EXPECT_EQ(frame->getFocusView(), b)
        << "Forwards from the start the first focusable view is inside the sub-container.";
    EXPECT_TRUE(frame->CViewContainer::advanceFocus(nullptr, true));
    EXPECT_EQ(frame->getFocusView(), d) << "Backwards from the end the last focusable view takes the focus.";
    EXPECT_TRUE(sub->advanceFocus(b, false));
    EXPECT_EQ(frame->getFocusView(), c) << "The sub-container walks on after b.";
    // Stepping back from d lands on sub, which is entered from its end and gives c rather than b.
    EXPECT_TRUE(frame->CViewContainer::advanceFocus(d, true));
    EXPECT_EQ(frame->getFocusView(), c) << "Backwards before d the walk enters the sub-container from its end.";

    // c holds the focus when sub is removed, so the frame's focus view is cleared rather than left
    // pointing into a destroyed container.
    frame->removeView(sub, true);
    EXPECT_EQ(frame->getFocusView(), nullptr) << "Removing the container that holds the focus view clears the focus.";
    frame->release();
}
