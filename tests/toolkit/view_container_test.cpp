// Containers: child references, click and key routing, dirty state, redraws
// through the offscreen buffer, and focus traversal.
#include <gtest/gtest.h>

#include "platform/raster_surface.h"
#include "tests/toolkit/pixel_helpers.h"
#include "tests/toolkit/view_probes.h"
#include "toolkit/bitmap.h"
#include "toolkit/draw_context.h"
#include "toolkit/view_container.h"

using toolkit::CArea;
using toolkit::CDrawContext;
using toolkit::CRgb;
using toolkit::CSpot;
using toolkit::CView;
using toolkit::CViewContainer;
using toolkit::platform::RasterSurface;
using toolkit_test::boundsOfOther;
using toolkit_test::describe;
using toolkit_test::firstMismatch;
using toolkit_test::Log;
using toolkit_test::ProbeContainer;
using toolkit_test::ProbeView;

// --- references ------------------------------------------------------------------

TEST(ContainerReferences, AddViewTakesASecondReference) {
    CViewContainer* container = new CViewContainer(CArea(0, 0, 100, 100));
    CView* view = new CView(CArea(0, 0, 10, 10));
    container->addView(view);
    // The creator's reference plus the container's makes 2.
    EXPECT_EQ(view->getNbReference(), 2) << "addView must take a reference of its own.";
    EXPECT_EQ(view->getParentView(), container) << "addView sets the parent view.";
    EXPECT_TRUE(view->isDirty()) << "addView marks the view dirty.";
    // Releasing the container gives up its own references, not the one this test still holds on
    // the view.
    container->release();
}

TEST(ContainerReferences, RemoveViewWithoutCallerReferenceLeavesTheCreatorsOne) {
    CViewContainer* container = new CViewContainer(CArea(0, 0, 100, 100));
    bool destroyed = false;
    ProbeView* view = new ProbeView("a", CArea(0, 0, 10, 10), nullptr);
    view->watchDestruction(&destroyed);
    container->addView(view);
    // false gives up only the container's reference, bringing the count from 2 to 1.
    container->removeView(view, false);
    EXPECT_FALSE(destroyed) << "removeView(view, false) must leave the creator's reference.";
    EXPECT_EQ(view->getNbReference(), 1) << "Only the creator's reference is left.";
    EXPECT_FALSE(container->isChild(view)) << "The view is no longer a child.";
    view->release();
    EXPECT_TRUE(destroyed);
    container->release();
}

TEST(ContainerReferences, RemoveViewWithCallerReferenceDestroysAnOtherwiseUnheldView) {
    CViewContainer* container = new CViewContainer(CArea(0, 0, 100, 100));
    bool destroyed = false;
    ProbeView* view = new ProbeView("a", CArea(0, 0, 10, 10), nullptr);
    view->watchDestruction(&destroyed);
    container->addView(view);
    // true also gives up the caller's reference, so the count goes from 2 to 0 and the view is
    // destroyed.
    container->removeView(view, true);
    EXPECT_TRUE(destroyed) << "removeView(view, true) must give back both references.";
    EXPECT_EQ(container->getViewCount(), 0);
    container->release();
}

TEST(ContainerReferences, DestroyingAContainerReleasesBothReferencesOfEveryChild) {
    // Each flag is set when its object is destroyed, showing which ones releasing the root takes
    // with it.
    bool containerGone = false, plainGone = false, heldGone = false, nestedGone = false;
    ProbeContainer* root = new ProbeContainer(CArea(0, 0, 100, 100), &containerGone);
    ProbeView* plain = new ProbeView("plain", CArea(0, 0, 10, 10), nullptr);
    plain->watchDestruction(&plainGone);
    ProbeView* held = new ProbeView("held", CArea(0, 0, 10, 10), nullptr);
    held->watchDestruction(&heldGone);
    // held reaches 3 references after addView: its creator's, this extra one and the container's.
    held->retain();  // someone else holds it too
    ProbeContainer* sub = new ProbeContainer(CArea(20, 20, 60, 60));
    ProbeView* nested = new ProbeView("nested", CArea(0, 0, 10, 10), nullptr);
    nested->watchDestruction(&nestedGone);
    root->addView(plain);
    root->addView(held);
    root->addView(sub);
    sub->addView(nested);
    // Releasing the root gives up two references per child: plain goes from 2 to 0, held from 3 to
    // 1, and sub from 2 to 0, which in turn takes nested from 2 to 0.
    root->release();
    EXPECT_TRUE(containerGone);
    EXPECT_TRUE(plainGone) << "A child held only by its creator and the container is destroyed with it.";
    EXPECT_TRUE(nestedGone) << "Destruction goes down the whole tree.";
    EXPECT_FALSE(heldGone) << "A child that someone else still holds survives.";
    EXPECT_EQ(held->getNbReference(), 1) << "Only the other holder's reference is left.";
    held->release();
    EXPECT_TRUE(heldGone);
}

TEST(ContainerReferences, RemovingOrFetchingWhatIsNotThereDoesNothing) {
    CViewContainer* container = new CViewContainer(CArea(0, 0, 100, 100));
    CView* stranger = new CView(CArea());
    CView* child = new CView(CArea());
    // Both null additions must be ignored without changing the list.
    container->addView(nullptr);
    container->addViewWithArea(nullptr, CArea(), true);
    container->addView(child);
    // stranger was never added, so neither of its references may be released, even with true.
    container->removeView(stranger, true);
    EXPECT_EQ(stranger->getNbReference(), 1) << "Removing a view that is not a child must not release it.";
    EXPECT_EQ(container->getViewCount(), 1) << "Adding null must add nothing.";
    EXPECT_EQ(container->getView(0), child);
    EXPECT_EQ(container->getView(1), nullptr) << "An index past the end answers null.";
    EXPECT_EQ(container->getView(-1), nullptr) << "A negative index answers null.";
    stranger->release();
    container->release();
}

TEST(ContainerReferences, RemoveAllEmptiesTheListInOrder) {
    CViewContainer* container = new CViewContainer(CArea(0, 0, 100, 100));
    CView* a = new CView(CArea());
    CView* b = new CView(CArea());
    container->addView(a);
    container->addView(b);
    // false gives up only the container's references, so a and b keep their creators' ones.
    container->removeAll(false);
    EXPECT_EQ(container->getViewCount(), 0) << "removeAll must leave the list empty.";
    EXPECT_EQ(a->getNbReference(), 1) << "removeAll(false) must keep the creators' references.";
    EXPECT_EQ(b->getNbReference(), 1);
    // a is held again by the container, which releases it along with itself; b is released by
    // hand.
    container->addView(a);
    EXPECT_EQ(container->getView(0), a) << "The list works again after removeAll.";
    container->release();
    b->release();
}

// --- routing -----------------------------------------------------------------------

TEST(ContainerRouting, TheLaterAddedOfTwoOverlappingChildrenTakesTheClick) {
    Log log;
    CViewContainer* container = new CViewContainer(CArea(0, 0, 100, 100));
    // The log records each event as kind, name, point and button.
    container->addView(new ProbeView("below", CArea(0, 0, 50, 50), &log));
    container->addView(new ProbeView("above", CArea(25, 25, 75, 75), &log));
    // (30, 30) lies in both children and (10, 10) only in the lower one.
    container->onMouseDown(nullptr, CSpot(30, 30), 1);
    container->onMouseDown(nullptr, CSpot(10, 10), 1);
    EXPECT_EQ(log, (Log{"click above 30,30 1", "click below 10,10 1"}))
        << "The topmost child under the pointer takes the click, and only it.";
    container->release();
}

TEST(ContainerRouting, ADisabledChildLetsTheClickThrough) {
    Log log;
    CViewContainer* container = new CViewContainer(CArea(0, 0, 100, 100));
    container->addView(new ProbeView("below", CArea(0, 0, 50, 50), &log));
    ProbeView* above = new ProbeView("above", CArea(0, 0, 50, 50), &log);
    // The false here keeps the upper child from taking the mouse, although it covers the same area
    // as the lower one.
    container->addViewWithArea(above, CArea(0, 0, 50, 50), false);
    container->onMouseDown(nullptr, CSpot(20, 20), 1);
    EXPECT_EQ(log, (Log{"click below 20,20 1"})) << "A child that does not take the mouse must pass the click on.";
    container->release();
}

TEST(ContainerRouting, ClicksArriveInTheChildsParentCoordinates) {
    Log log;
    CViewContainer* root = new CViewContainer(CArea(0, 0, 200, 200));
    CViewContainer* sub = new CViewContainer(CArea(50, 60, 150, 160));
    root->addView(sub);
    sub->addView(new ProbeView("leaf", CArea(10, 10, 20, 20), &log));
    // Sub's top-left is (50, 60), so (60, 70) becomes (10, 10) in sub, the corner of the leaf; the
    // log shows the point in sub's coordinates.
    root->onMouseDown(nullptr, CSpot(60, 70), 4);
    // (59, 69) becomes (9, 9) in sub, one pixel outside the leaf.
    root->onMouseDown(nullptr, CSpot(59, 69), 4);  // inside sub, outside leaf
    EXPECT_EQ(log, (Log{"click leaf 10,10 4"})) << "Each container converts the point into its own coordinates.";
    root->release();
}

TEST(ContainerRouting, MouseAreaDecidesTheClickNotTheSize) {
    Log log;
    CViewContainer* container = new CViewContainer(CArea(0, 0, 100, 100));
    ProbeView* view = new ProbeView("v", CArea(0, 0, 10, 10), &log);
    // The view's size is (0, 0, 10, 10) but its mouse area is (50, 50, 60, 60).
    container->addViewWithArea(view, CArea(50, 50, 60, 60), true);
    container->onMouseDown(nullptr, CSpot(5, 5), 1);
    // (60, 60) is the mouse area's right and bottom corner, so the click test includes those
    // edges, unlike the half-open drawing areas.
    container->onMouseDown(nullptr, CSpot(60, 60), 1);
    EXPECT_EQ(log, (Log{"click v 60,60 1"})) << "A click is taken where the mouse area is, edges included.";
    container->release();
}

TEST(ContainerRouting, KeysGoFromTheLastChildToTheFirstUntilOneAnswers) {
    Log log;
    CViewContainer* container = new CViewContainer(CArea(0, 0, 100, 100));
    ProbeView* first = new ProbeView("first", CArea(), &log);
    ProbeView* middle = new ProbeView("middle", CArea(), &log);
    ProbeView* last = new ProbeView("last", CArea(), &log);
    // Every other child answers -1, meaning not handled.
    middle->setKeyAnswer(7);
    container->addView(first);
    container->addView(middle);
    container->addView(last);
    VstKeyCode key{'a', 0, 0};
    EXPECT_EQ(container->onKeyDown(key), 7) << "The first answer other than -1 is the container's answer.";
    // first is never asked because middle answered.
    EXPECT_EQ(log, (Log{"key last", "key middle"})) << "The walk stops at the child that handled the key.";
    middle->setKeyAnswer(-1);
    EXPECT_EQ(container->onKeyDown(key), -1) << "No child handling the key gives -1.";
    container->release();
}

TEST(ContainerRouting, OutsideAFrameLookupsAnswerNull) {
    CViewContainer* container = new CViewContainer(CArea(0, 0, 100, 100));
    container->addView(new CView(CArea(0, 0, 50, 50)));
    EXPECT_EQ(container->getViewAt(CSpot(10, 10), false), nullptr) << "A container outside a frame finds no view.";
    EXPECT_EQ(container->getViewUnderMouse(), nullptr) << "A container outside a frame has no view under the mouse.";
    EXPECT_FALSE(container->onWheel(nullptr, CSpot(10, 10), 1.0f))
        << "Without a view at the point the wheel is not taken.";
    container->release();
}

TEST(ContainerRouting, ContainerAnswersTheContainerCheckByIdentity) {
    CViewContainer* container = new CViewContainer(CArea());
    EXPECT_EQ(container->notify(nullptr, toolkit::containerCheckMessage), 1) << "The shared constant gets 1.";
    // A separate array with the same characters as the constant, at another address.
    const char copy[] = "kMsgCheckIfViewContainer";
    // The message is compared by address, so only the shared constant is recognised.
    EXPECT_EQ(container->notify(nullptr, copy), 0) << "The same characters elsewhere are another message.";
    container->release();
}

// --- dirty state ---------------------------------------------------------------------

TEST(ContainerDirty, OnlyChildrenThatShowInsideMakeTheContainerDirty) {
    // Children are placed in the container's own coordinates, from (0, 0) to (100, 100), whatever
    // the container's position in its parent.
    CViewContainer* container = new CViewContainer(CArea(100, 100, 200, 200));
    EXPECT_TRUE(container->isDirty()) << "A new container is dirty.";
    container->draw(nullptr);  // no context: nothing drawn
    container->setDirty(false);
    // (150, 150, 160, 160) lies past the container's local 100 x 100.
    CView* outside = new CView(CArea(150, 150, 160, 160));  // outside (0, 0, 100, 100) of the container
    container->addView(outside);
    EXPECT_TRUE(outside->isDirty());
    EXPECT_FALSE(container->isDirty()) << "A dirty child wholly outside the container must not make it dirty.";
    // Its left edge is at 100, the container's width; the areas are half-open, so they share no
    // pixel.
    CView* edge = new CView(CArea(100, 0, 120, 10));  // touches the right edge only
    container->addView(edge);
    EXPECT_FALSE(container->isDirty()) << "A child that only touches the container's edge does not show in it.";
    // (90, 90, 120, 120) overlaps the container in the 10 x 10 corner from 90 to 100.
    CView* inside = new CView(CArea(90, 90, 120, 120));
    container->addView(inside);
    EXPECT_TRUE(container->isDirty()) << "A dirty child partly inside makes the container dirty.";
    container->release();
}

TEST(ContainerDirty, SetBackgroundColourMakesTheContainerDirty) {
    CViewContainer* container = new CViewContainer(CArea(0, 0, 10, 10));
    container->setDirty(false);
    container->setBackgroundColour(toolkit::colourBlue);
    EXPECT_TRUE(container->isDirty());
    EXPECT_EQ(container->getBackgroundColour(), toolkit::colourBlue);
    container->release();
}

// --- drawing ----------------------------------------------------------------------------

namespace {

// The background colour (128, 128, 128) as a pixel value.
constexpr uint32_t kGrey = 0x808080;
// Pixels still holding this value were not written after the fill.
constexpr uint32_t kSentinel = 0x123456;

// A 100 x 100 grey container with three children: A red (10, 10, 40, 40);
// B (30, 30, 60, 60), which paints only (35, 35, 60, 60) green; C blue
// (70, 70, 90, 90). The window surface is 120 x 120.
struct Scene {
    Log log;
    // The window is larger than the 100 x 100 container, so pixels past it can show drawing that
    // escapes the container.
    RasterSurface window{120, 120};
    CDrawContext* context = nullptr;
    CViewContainer* container = nullptr;
    ProbeView* a = nullptr;
    ProbeView* b = nullptr;
    ProbeView* c = nullptr;

    // A caller can pass its own container, such as a subclass, to stand in for the plain one.
    explicit Scene(CViewContainer* root = nullptr) {
        context = new CDrawContext(nullptr, nullptr, &window);
        container = root ? root : new CViewContainer(CArea(0, 0, 100, 100));
        container->setBackgroundColour(CRgb(128, 128, 128, 255));
        a = new ProbeView("A", CArea(10, 10, 40, 40), &log, toolkit::colourRed);
        b = new ProbeView("B", CArea(30, 30, 60, 60), &log, toolkit::colourGreen);
        // B paints only the lower-right part of its area, so where it paints nothing the pixels
        // below it show.
        b->setPaintArea(CArea(35, 35, 60, 60));
        c = new ProbeView("C", CArea(70, 70, 90, 90), &log, toolkit::colourBlue);
        // The children are not released here: releasing the container gives up both references of
        // each child, as the reference tests show.
        container->addView(a);
        container->addView(b);
        container->addView(c);
    }
    // The container goes before the context.
    ~Scene() {
        container->release();
        context->release();
    }
    // A copy would release the same container and context twice.
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
};

}  // namespace

TEST(ContainerDraw, FullDrawPaintsBackgroundThenChildrenInOrderThroughOneCopy) {
    Scene s;
    // The sentinel shows which window pixels the draw writes.
    s.window.fillAll(kSentinel);
    s.window.resetDrawCounts();
    s.container->draw(s.context);
    EXPECT_EQ(s.log, (Log{"draw A", "draw B", "draw C"})) << "Children are drawn in the order they were added.";
    // One copy and no fills on the window: the background and children are composed offscreen and
    // reach the window in a single copy.
    EXPECT_EQ(s.window.drawCounts().copies, 1u) << "The offscreen result reaches the window in one copy.";
    EXPECT_EQ(s.window.drawCounts().fills, 0u) << "Nothing is drawn on the window directly.";
    EXPECT_EQ(s.window.pixel(5, 5), kGrey) << "The background fills the container.";
    // (32, 32) lies in A and in B's area but outside B's painted part, which starts at 35.
    EXPECT_EQ(s.window.pixel(32, 32), 0xFF0000u) << "Where B paints nothing, A shows.";
    EXPECT_EQ(s.window.pixel(37, 37), 0x00FF00u) << "Where both paint, B (added later) is on top.";
    EXPECT_EQ(s.window.pixel(80, 80), 0x0000FFu);
    // (105, 105) lies past the 100 x 100 container.
    EXPECT_EQ(s.window.pixel(105, 105), kSentinel) << "Nothing is drawn outside the container.";
    EXPECT_FALSE(s.container->isDirty()) << "A full draw leaves the container clean.";
}

TEST(ContainerDraw, ChildrenAreClippedToTheirOwnSize) {
    Scene s;
    // C's paint area covers the whole container, but its size is only (70, 70, 90, 90).
    s.c->setPaintArea(CArea(0, 0, 100, 100));  // C tries to paint everything
    s.container->draw(s.context);
    // (69, 80) is one column left of C's left edge.
    EXPECT_EQ(s.window.pixel(69, 80), kGrey) << "A child's drawing must be clipped to its size.";
    EXPECT_EQ(s.window.pixel(70, 70), 0x0000FFu);
}

TEST(ContainerDraw, RefreshOfOneDirtyChildRepaintsOnlyItsArea) {
    Scene s;
    s.container->draw(s.context);
    // Refilling after the first draw makes every pixel that the refresh repaints stand out.
    s.window.fillAll(kSentinel);  // anything repainted now shows
    s.window.clearChangedArea();
    s.window.resetDrawCounts();
    s.log.clear();
    s.b->setDirty(true);
    // A dirty child inside the container makes the container dirty.
    ASSERT_TRUE(s.container->isDirty());

    s.container->refresh(s.context);

    // A (10 to 40) overlaps B's area (30 to 60) and is redrawn before B; C (70 to 90) does not
    // overlap and is not drawn.
    EXPECT_EQ(s.log, (Log{"drawArea A", "drawArea B"}))
        << "Every child overlapping the dirty area is redrawn in list order, and no other.";
    EXPECT_EQ(s.window.changedArea(), CArea(30, 30, 60, 60)) << "Only B's area reaches the window.";
    EXPECT_EQ(boundsOfOther(s.window, kSentinel), CArea(30, 30, 60, 60)) << "Pixels outside B's area stay untouched.";
    EXPECT_EQ(s.window.drawCounts().copies, 1u) << "The redraw reaches the window in one copy.";
    EXPECT_EQ(s.window.drawCounts().fills, 0u) << "The redraw is composed offscreen.";
    // (32, 38) lies inside A and inside B's area, but outside B's painted part.
    EXPECT_EQ(s.window.pixel(32, 38), 0xFF0000u) << "A is drawn over the background inside B's area.";
    // (45, 32) lies inside B's area but outside A and outside B's painted part, so only the
    // background is there.
    EXPECT_EQ(s.window.pixel(45, 32), kGrey) << "The background is repainted where no child paints.";
    EXPECT_EQ(s.window.pixel(37, 37), 0x00FF00u) << "B is drawn after A.";
    EXPECT_FALSE(s.b->isDirty()) << "The refreshed child is clean.";
    EXPECT_FALSE(s.container->isDirty()) << "The container is clean after its refresh.";
}

TEST(ContainerDraw, RefreshOfACleanContainerDrawsNothing) {
    Scene s;
    s.container->draw(s.context);
    s.window.resetDrawCounts();
    s.log.clear();
    s.container->refresh(s.context);
    EXPECT_TRUE(s.log.empty()) << "Nothing is dirty, so nothing is drawn.";
    EXPECT_EQ(s.window.drawCounts().copies, 0u);
}

TEST(ContainerDraw, RefreshModesDecideWhatIsRedrawn) {
    struct Case {
        int32_t mode;
        bool containerDirty;
        Log expected;
        const char* why;
    } cases[] = {
        {toolkit::refreshDirtyOnly, true, {"drawArea A", "drawArea B", "drawArea C"}, "a dirty container redraws all"},
        {toolkit::refreshAll,
         false,
         {"drawArea A", "drawArea B", "drawArea C"},
         "refreshAll redraws all when a child is dirty"},
        {7, false, {}, "an unknown mode draws nothing"},
    };
    // Each case builds its own Scene, so no refresh mode or dirty state is carried from one to the
    // next.
    for (const Case& c : cases) {
        Scene s;
        // The full draw leaves everything clean before the case sets its dirty state.
        s.container->draw(s.context);
        s.log.clear();
        s.container->setRefreshMode(c.mode);
        s.b->setDirty(true);
        if (c.containerDirty)
            s.container->setDirty(true);
        s.container->refresh(s.context);
        EXPECT_EQ(s.log, c.expected) << "Refresh mode " << c.mode << ": " << c.why << ".";
    }
}

namespace {

// Answers to the scroll container's name, as a scrolling container would.
class ScrollLike : public CViewContainer {
public:
    using CViewContainer::CViewContainer;
    bool isTypeOf(const char* name) const override {
        // A null name is passed on to the base class.
        return (name && std::string(name) == "CScrollContainer") || CViewContainer::isTypeOf(name);
    }
};

}  // namespace

TEST(ContainerDraw, APartlyDrawnDirtyChildStaysDirtyUnlessInAScrollContainer) {
    for (bool scroll : {false, true}) {
        // The Scene takes the container it is given, so both kinds of container hold the same
        // three children.
        Scene s(scroll ? new ScrollLike(CArea(0, 0, 100, 100)) : new CViewContainer(CArea(0, 0, 100, 100)));
        s.container->draw(s.context);
        s.a->setDirty(true);
        s.c->setDirty(true);
        // The area covers x 0 to 24: A (10 to 40) is drawn only in part, and C (70 to 90) not at
        // all.
        s.container->drawArea(s.context, CArea(0, 0, 25, 100));  // half of A, none of C
        if (scroll)
            EXPECT_FALSE(s.a->isDirty()) << "In a scroll container a partly drawn child is left clean.";
        else
            EXPECT_TRUE(s.a->isDirty()) << "A dirty child drawn only in part must stay dirty for the rest.";
        EXPECT_TRUE(s.c->isDirty()) << "A child outside the area is not drawn and stays dirty.";
        s.a->setDirty(true);
        // The area reaches x 50 and y 50, past A's right and bottom at 40, so all of A is drawn.
        s.container->drawArea(s.context, CArea(0, 0, 50, 50));  // all of A
        EXPECT_FALSE(s.a->isDirty()) << "A dirty child drawn whole is clean.";
    }
}

TEST(ContainerDraw, NestedContainerDrawsAtItsPlaceWithTheDrawOffset) {
    Log log;
    RasterSurface window(200, 200);
    CDrawContext* context = new CDrawContext(nullptr, nullptr, &window);
    // Every drawing is shifted by this offset on the window.
    context->drawOffset = CSpot(5, 5);
    CViewContainer* root = new CViewContainer(CArea(0, 0, 150, 150));
    root->setBackgroundColour(CRgb(128, 128, 128, 255));
    CViewContainer* sub = new CViewContainer(CArea(20, 30, 70, 80));
    sub->setBackgroundColour(CRgb(0, 0, 255, 255));
    root->addView(sub);
    sub->addView(new ProbeView("leaf", CArea(10, 10, 20, 20), &log, toolkit::colourRed));
    root->draw(context);
    // The root's 150 x 150 lands at (5, 5, 155, 155); the window was never filled, so undrawn
    // pixels are 0.
    EXPECT_EQ(boundsOfOther(window, 0), CArea(6, 6, 155, 155))
        << "The root lands at its place plus the offset (its fill leaves its first row and column).";
    // 5 + 20 + 10 = 35 across and 5 + 30 + 10 = 45 down.
    EXPECT_EQ(firstMismatch(window, CArea(35, 45, 45, 55), 0xFF0000), "")
        << "The leaf lands at offset + sub's top-left + its own top-left.";
    // (34, 44) is one pixel up and left of the leaf, still inside the sub-container.
    EXPECT_EQ(window.pixel(34, 44), 0x0000FFu) << "The sub-container's background surrounds the leaf.";

    // Redraw the leaf alone through its parents.
    window.fillAll(kSentinel);
    window.clearChangedArea();
    // With no offset the leaf lands at 20 + 10 = 30 across and 30 + 10 = 40 down.
    context->drawOffset = CSpot(0, 0);
    log.clear();
    // The leaf is sub's only child, at index 0.
    CView* leaf = sub->getView(0);
    // The leaf passes its area up through sub to the root, and each container moves it into its
    // own coordinates.
    leaf->invalidateArea(context, CArea(10, 10, 20, 20));
    EXPECT_EQ(log, (Log{"drawArea leaf"}));
    EXPECT_EQ(window.changedArea(), CArea(30, 40, 40, 50)) << "The leaf's area is redrawn in window coordinates.";
    EXPECT_EQ(firstMismatch(window, CArea(30, 40, 40, 50), 0xFF0000), "");
    root->release();
    context->release();
}

TEST(ContainerDraw, BackgroundBitmapIsDrawnFromTheBackgroundOffset) {
    RasterSurface pixels(40, 40);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x)
            pixels.setPixel(x, y, uint32_t((x << 8) | y) + 0x10000);
    // The surface is moved into the bitmap; the test releases the bitmap itself at the end.
    auto* bitmap = new toolkit::CBitmap(std::move(pixels));
    CViewContainer* container = new CViewContainer(CArea(0, 0, 20, 20));
    container->setBackground(bitmap);
    container->setBackgroundOffset(CSpot(5, 7));
    RasterSurface window(30, 30);
    CDrawContext* context = new CDrawContext(nullptr, nullptr, &window);
    container->draw(context);
    // Window (0, 0) shows bitmap pixel (5, 7), the background offset.
    EXPECT_EQ(window.pixel(0, 0), uint32_t((5 << 8) | 7) + 0x10000) << "The bitmap starts at the background offset.";
    // Window (19, 19), the container's last pixel, shows bitmap pixel (5 + 19, 7 + 19) = (24, 26).
    EXPECT_EQ(window.pixel(19, 19), uint32_t((24 << 8) | 26) + 0x10000);
    EXPECT_EQ(window.pixel(20, 20), 0u) << "The bitmap is drawn over the container only.";
    window.fillAll(kSentinel);
    // Only the area from 4 to 8 is redrawn over the sentinel.
    container->drawArea(context, CArea(4, 4, 8, 8));
    EXPECT_EQ(boundsOfOther(window, kSentinel), CArea(4, 4, 8, 8)) << "A partial redraw repaints only its area.";
    // Window (4, 4) shows bitmap pixel (4 + 5, 4 + 7) = (9, 11), the same place as in the full
    // draw.
    EXPECT_EQ(window.pixel(4, 4), uint32_t((9 << 8) | 11) + 0x10000) << "The background bitmap keeps its place.";
    container->release();
    context->release();
    bitmap->release();
}

TEST(ContainerDraw, WithoutOffscreenTheContainerDrawsStraightOnTheTarget) {
    Scene s;
    s.container->setDrawOffscreen(false);
    // The buffer is freed at once, before any draw.
    EXPECT_EQ(s.container->getOffscreen(), nullptr) << "Turning offscreen drawing off frees the buffer.";
    s.window.resetDrawCounts();
    s.container->draw(s.context);
    EXPECT_EQ(s.window.drawCounts().copies, 0u) << "No buffer is copied.";
    EXPECT_GT(s.window.drawCounts().fills, 0u) << "The background and children are drawn on the target.";
    EXPECT_EQ(s.window.pixel(37, 37), 0x00FF00u);
    // Drawing straight onto the target shifts the context's offset for the children, and it must
    // be put back afterwards.
    EXPECT_EQ(s.context->drawOffset, CSpot(0, 0)) << "The context's offset is restored.";
}

TEST(ContainerDraw, ResizingMakesANewOffscreenBufferOfTheNewSize) {
    CViewContainer* container = new CViewContainer(CArea(0, 0, 10, 10));
    RasterSurface window(100, 100);
    CDrawContext* context = new CDrawContext(nullptr, nullptr, &window);
    // The first draw makes a 10 x 10 offscreen buffer.
    container->draw(context);
    ASSERT_NE(container->getOffscreen(), nullptr);
    // The buffer is replaced as soon as the size changes, without another draw.
    container->setViewSize(CArea(0, 0, 60, 40));
    ASSERT_NE(container->getOffscreen(), nullptr);
    EXPECT_EQ(container->getOffscreen()->getWidth(), 60) << "The buffer follows the new width.";
    EXPECT_EQ(container->getOffscreen()->getHeight(), 40) << "The buffer follows the new height.";
    container->release();
    context->release();
}

// --- focus ------------------------------------------------------------------------------

namespace {

// root: [a, sub: [b, c], d]; b, c and d are focusable.
struct FocusTree {
    Log log;
    CViewContainer* root = new CViewContainer(CArea(0, 0, 100, 100));
    // a is not focusable, so a forward walk from the start asks it first and goes on.
    ProbeView* a = new ProbeView("a", CArea(), &log);
    CViewContainer* sub = new CViewContainer(CArea(0, 0, 50, 50));
    ProbeView* b = new ProbeView("b", CArea(), &log);
    ProbeView* c = new ProbeView("c", CArea(), &log);
    ProbeView* d = new ProbeView("d", CArea(), &log);

    FocusTree() {
        b->setFocusable(true);
        c->setFocusable(true);
        d->setFocusable(true);
        root->addView(a);
        root->addView(sub);
        sub->addView(b);
        sub->addView(c);
        // The order of the walk is a, then sub's b and c, then d.
        root->addView(d);
    }
    ~FocusTree() { root->release(); }
    FocusTree(const FocusTree&) = delete;
    FocusTree& operator=(const FocusTree&) = delete;
};

}  // namespace

TEST(FocusTraversal, WalksForwardsAndBackwardsIntoNestedContainers) {
    struct Case {
        const char* name;
        int oldFocus;  // 0 none, 1 a, 4 d, 3 c
        bool reverse;
        bool answer;
        Log asked;
    } cases[] = {
        {"forwards from the start", 0, false, true, {"focusable? a no", "focusable? b yes"}},
        {"backwards from the end", 0, true, true, {"focusable? d yes"}},
        {"forwards after a", 1, false, true, {"focusable? b yes"}},
        {"backwards before d", 4, true, true, {"focusable? c yes"}},
        {"forwards after d", 4, false, false, {}},
        {"backwards before a", 1, true, false, {}},
    };
    for (const Case& c : cases) {
        FocusTree t;
        // Maps the case's code to a view: 1 to a, 4 to d, and anything else to null, meaning no
        // current focus.
        CView* old = c.oldFocus == 1 ? static_cast<CView*>(t.a) : c.oldFocus == 4 ? t.d : nullptr;
        EXPECT_EQ(t.root->advanceFocus(old, c.reverse), c.answer) << "Walking " << c.name << " answered wrongly.";
        // Only probe views write to the log, so sub itself never appears; its children are asked
        // in place.
        EXPECT_EQ(t.log, c.asked) << "Walking " << c.name << " asked the wrong views, or in the wrong order.";
    }
}

TEST(FocusTraversal, ASubContainerContinuesAfterItsOwnChild) {
    FocusTree t;
    // Asked directly, sub searches only its own children.
    EXPECT_TRUE(t.sub->advanceFocus(t.b, false)) << "After b the sub-container finds c.";
    EXPECT_EQ(t.log, (Log{"focusable? c yes"}));
    t.log.clear();
    // After its last focusable child, sub answers false without asking anyone, d included.
    EXPECT_FALSE(t.sub->advanceFocus(t.c, false)) << "After c the sub-container has nothing left.";
    EXPECT_TRUE(t.log.empty());
}

TEST(ContainerDraw, ATransparentContainerHasItsParentRepaintWhatShowsThrough) {
    Log log;
    RasterSurface window(100, 100);
    CDrawContext* context = new CDrawContext(nullptr, nullptr, &window);
    CViewContainer* root = new CViewContainer(CArea(0, 0, 100, 100));
    root->setBackgroundColour(CRgb(128, 128, 128, 255));
    root->addView(new ProbeView("under", CArea(0, 0, 100, 100), &log, toolkit::colourBlue));
    CViewContainer* glass = new CViewContainer(CArea(20, 20, 80, 80));
    // A transparent container paints no background, so the root's children below it must be
    // redrawn wherever it changes.
    glass->setTransparency(true);
    root->addView(glass);
    ProbeView* leaf = new ProbeView("leaf", CArea(10, 10, 20, 20), &log, toolkit::colourRed);
    // The leaf paints x 10 to 14 and leaves x 15 to 19 to what lies below.
    leaf->setPaintArea(CArea(10, 10, 15, 20));  // the right half shows what lies below
    glass->addView(leaf);
    root->draw(context);
    log.clear();
    window.fillAll(kSentinel);
    window.clearChangedArea();

    // The leaf's area in root coordinates is glass's top-left (20, 20) plus (10, 10), which gives
    // (30, 30, 40, 40).
    leaf->invalidateArea(context, CArea(10, 10, 20, 20));

    EXPECT_EQ(log, (Log{"drawArea under", "drawArea leaf"}))
        << "The parent redraws the area with every child below and above it.";
    EXPECT_EQ(window.changedArea(), CArea(30, 30, 40, 40)) << "Only the leaf's area is repainted.";
    // (37, 35) lies in the leaf's unpainted right half, where the blue child below the glass
    // shows.
    EXPECT_EQ(window.pixel(37, 35), 0x0000FFu) << "What lies below the transparent container shows through.";
    // (32, 35) lies in the leaf's painted left half.
    EXPECT_EQ(window.pixel(32, 35), 0xFF0000u) << "The leaf is drawn on top.";
    root->release();
    context->release();
}

TEST(ContainerDraw, PartialRedrawOfANestedContainerDrawsTheRightPart) {
    // The parent hands the sub-container a clip in its own coordinates; the
    // sub-container's buffer starts at its top-left, so the clip must move by
    // exactly that much, whatever part of the sub-container is being redrawn.
    Log log;
    RasterSurface window(200, 200);
    CDrawContext* context = new CDrawContext(nullptr, nullptr, &window);
    CViewContainer* root = new CViewContainer(CArea(0, 0, 200, 200));
    // The sub-container's children sit at x 40 to 90 (left) and 90 to 140 (right) in root
    // coordinates.
    CViewContainer* sub = new CViewContainer(CArea(40, 40, 140, 140));
    root->addView(sub);
    sub->addView(new ProbeView("left", CArea(0, 0, 50, 100), &log, toolkit::colourRed));
    sub->addView(new ProbeView("right", CArea(50, 0, 100, 100), &log, toolkit::colourGreen));
    root->draw(context);
    log.clear();
    window.fillAll(kSentinel);
    window.clearChangedArea();

    // In sub's coordinates the area is (60, 20, 90, 50), wholly inside the right child's x 50 to
    // 100.
    root->drawArea(context, CArea(100, 60, 130, 90));  // inside "right" only

    EXPECT_EQ(log, (Log{"drawArea right"})) << "Only the child under the redrawn area is drawn.";
    EXPECT_EQ(window.changedArea(), CArea(100, 60, 130, 90)) << "Exactly the redrawn area reaches the window.";
    // Green over the whole area shows that the clip moved by sub's top-left exactly, neither
    // picking up the left child's red nor leaving stale sentinel pixels.
    EXPECT_EQ(firstMismatch(window, CArea(100, 60, 130, 90), 0x00FF00), "")
        << "The redrawn area shows the right child, not stale or misplaced pixels.";
    root->release();
    context->release();
}
