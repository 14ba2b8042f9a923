/*
 * Tests the CHgeWindow tree: screen geometry under nested scales, hit testing, rect truncation and
 * centring, id search and default cursors, queued motion steps, mouse routing through the hovered
 * node, and the life cycle of behaviours. Tree gives an 800 x 600 root whose nodes all carry
 * RecordingActions writing to one log, so a test can assert the exact order of events. The hovered
 * window is read through a static accessor rather than from one tree, and tests assert it
 * directly, including after a node is deleted.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "offscreen_engine.h"
#include "recording_action.h"
#include "scene/CHWAPicture.h"
#include "scene/CHgeWindow.h"

using Log = std::vector<std::string>;

namespace {

// A root with its own log; the tree is freed with the fixture.
struct Tree {
    // Declared before root, so it is destroyed after root, and the root's RecordingActions can
    // still log "destroyed" while the tree is freed.
    Log log;
    std::unique_ptr<CHgeWindow> root;

    Tree() : root(std::make_unique<CHgeWindow>(new RecordingAction("root", log), nullptr, L"root", 1, 0, nullptr))
    {
        root->SetRect(0, 0, 800, 600);
    }
    CHgeWindow* Add(CHgeWindow* parent, const std::string& name, float x, float y, float width, float height,
                    bool takesButtons = false)
    {
        // Each byte of the name becomes one wide character, which is enough for the ASCII names
        // these tests use.
        auto* window = new CHgeWindow(new RecordingAction(name, log, takesButtons), parent,
                                      std::wstring(name.begin(), name.end()), 0, 0, nullptr);
        window->SetRect(x, y, width, height);
        return window;
    }
};

}  // namespace

TEST(WindowGeometry, PositionScalesWithTheParentAndSizeWithTheNode)
{
    Tree tree;
    tree.root->SetPos(10, 20);
    tree.root->SetScale(2);
    CHgeWindow* inherits = tree.Add(tree.root.get(), "inherits", 5, 6, 10, 4);
    CHgeWindow* halves = tree.Add(tree.root.get(), "halves", 5, 6, 10, 4);
    halves->SetScale(0.5f);
    CHgeWindow* grandchild = tree.Add(halves, "grandchild", 8, 8, 2, 2);

    // Root at (10, 20), scale 2. A child at (5, 6) lands at 10 + 5 * 2 = 20 and 20 + 6 * 2 = 32;
    // it is 10 * 2 = 20 wide and its bottom is 32 + 4 * 2 = 40. The scale 0.5 node ends at 2 * 0.5
    // = 1, so its right edge is 20 + 10 = 30 and its child is at 20 + 8 = 28. ToScreenX/Y use the
    // parent's origin and scale: 10 + 0 * 2 and 20 + 1 * 2.
    EXPECT_FLOAT_EQ(inherits->GetScale(), 2);
    EXPECT_FLOAT_EQ(inherits->GetScreenX(), 20);
    EXPECT_FLOAT_EQ(inherits->GetScreenY(), 32);
    EXPECT_FLOAT_EQ(inherits->GetScreenWidth(), 20);
    EXPECT_FLOAT_EQ(inherits->GetScreenBottom(), 40);
    EXPECT_FLOAT_EQ(halves->GetScale(), 1);
    EXPECT_FLOAT_EQ(halves->GetScreenRight(), 30);
    EXPECT_FLOAT_EQ(grandchild->GetScreenX(), 28);
    EXPECT_FLOAT_EQ(halves->ToScreenX(0), 10);
    EXPECT_FLOAT_EQ(halves->ToScreenY(1), 22);
}

TEST(WindowGeometry, ButtonWithMinimumScaleKeepsItsSizeUnderAHalfScaleParent)
{
    Tree tree;
    CHgeWindow* desktop = tree.Add(tree.root.get(), "desktop", 0, 0, 400, 300);
    desktop->SetScale(0.5f);
    CHgeWindow* button = tree.Add(desktop, "button", 100, 60, 80, 30);
    button->SetMinScale(1.0f);

    // The minimum scale lifts the button's scale from 0.5 to 1, so its size stays 80 x 30. Its
    // position still follows the half-scale parent: 100 * 0.5 and 60 * 0.5.
    EXPECT_FLOAT_EQ(button->GetScale(), 1);
    EXPECT_FLOAT_EQ(button->GetScreenX(), 50);
    EXPECT_FLOAT_EQ(button->GetScreenY(), 30);
    EXPECT_FLOAT_EQ(button->GetScreenWidth(), 80);
    EXPECT_FLOAT_EQ(button->GetScreenHeight(), 30);
}

TEST(WindowGeometry, HitTestIncludesTheTopLeftEdgeOnly)
{
    Tree tree;
    CHgeWindow* node = tree.Add(tree.root.get(), "node", 10, 10, 5, 5);
    // The node covers [10, 15) on both axes, so 15 is outside and 10 is inside.
    EXPECT_TRUE(node->HitTest(10, 10));
    EXPECT_TRUE(node->HitTest(14, 14));
    EXPECT_FALSE(node->HitTest(15, 14));
    EXPECT_FALSE(node->HitTest(14, 15));
    EXPECT_FALSE(node->HitTest(9, 10));
}

TEST(WindowGeometry, RectTruncatesAndCentringUsesTheParentsTruncatedSize)
{
    Tree tree;
    CHgeWindow* parent = tree.Add(tree.root.get(), "parent", 0, 0, 101.9f, 50.5f);
    CHgeWindow* node = tree.Add(parent, "node", 1.7f, 2.2f, 10.6f, 3.5f);
    const SceneRect rect = node->GetRect();
    // Edges are truncated from the sums: right is trunc(1.7 + 10.6) = 12 and bottom is trunc(2.2 +
    // 3.5) = 5, not the sum of truncated parts.
    EXPECT_EQ(rect.left, 1);
    EXPECT_EQ(rect.top, 2);
    EXPECT_EQ(rect.right, 12);
    EXPECT_EQ(rect.bottom, 5);

    node->CenterInParent();
    // Centring uses the parent's truncated size (101 x 50) but the node's own untruncated size.
    EXPECT_FLOAT_EQ(node->GetX(), (101 - 10.6f) * 0.5f);
    EXPECT_FLOAT_EQ(node->GetY(), (50 - 3.5f) * 0.5f);

    parent->SetHeight(0.5f);  // truncates to 0: nothing changes
    node->CenterInParent();
    EXPECT_FLOAT_EQ(node->GetY(), (50 - 3.5f) * 0.5f);
}

TEST(WindowGeometry, RootCentresInTheEngineWindow)
{
    CHgeWindow root(nullptr, nullptr, L"root", 1, 0, OffscreenEngine::Get());
    root.SetRect(0, 0, 100, 41);
    root.CenterInParent();
    // A root that holds an engine centres in the engine window's frame.
    EXPECT_FLOAT_EQ(root.GetX(), (OffscreenEngine::Width - 100) * 0.5f);
    EXPECT_FLOAT_EQ(root.GetY(), (OffscreenEngine::Height - 41) * 0.5f);
}

TEST(WindowTree, FindByIdWalksPreOrderAndDefaultCursorFillsOnlyEmptyCursors)
{
    Tree tree;
    auto* a = new CHgeWindow(nullptr, tree.root.get(), L"a", 2, 1, nullptr);
    auto* a1 = new CHgeWindow(nullptr, a, L"a1", 2, 2, nullptr);
    new CHgeWindow(nullptr, a, L"a2", 0, 3, nullptr);
    auto* b = new CHgeWindow(nullptr, tree.root.get(), L"b", 2, 4, nullptr);
    CHgeWindowList found;
    // Pre-order: a's child a1 is found before a's sibling b. a2, with a different id, is skipped,
    // and so is the root with id 1.
    tree.root->FindById(2, found);
    EXPECT_EQ(found, (CHgeWindowList{a, a1, b}));

    const HCURSOR own = LoadCursor(nullptr, IDC_HAND);
    const HCURSOR fallback = LoadCursor(nullptr, IDC_ARROW);
    // The default cursor reaches only nodes without a cursor of their own, including the root
    // itself.
    a1->SetCursor(own);
    tree.root->SetDefaultCursor(fallback);
    EXPECT_EQ(a1->GetCursor(), own);
    EXPECT_EQ(b->GetCursor(), fallback);
    EXPECT_EQ(tree.root->GetCursor(), fallback);
}

// Motion steps ------------------------------------------------------------

TEST(WindowMotion, StepMovesLinearlyAndLandsExactlyWhenItsTimeRunsOut)
{
    Tree tree;
    CHgeWindow* node = tree.Add(tree.root.get(), "node", 0, 0, 10, 10);
    EXPECT_FALSE(tree.root->IsAnimating());
    // Targets are time, x, y, width, height and alpha; KeepPosition leaves y alone and -1 leaves
    // height alone. After 0.25 s: x is 100 * 0.25 = 25, width is 10 + 20 * 0.25 = 15, and alpha is
    // truncated from 205.
    node->AddAction(1.0f, 100, CHgeAction::KeepPosition, 30, -1, 55);
    EXPECT_TRUE(tree.root->IsAnimating()) << "a queued step moves the tree";
    node->Update(0.25f);
    EXPECT_TRUE(tree.root->IsAnimating());
    EXPECT_FLOAT_EQ(node->GetX(), 25);
    EXPECT_FLOAT_EQ(node->GetY(), 0);
    EXPECT_FLOAT_EQ(node->GetWidth(), 15);
    EXPECT_FLOAT_EQ(node->GetHeight(), 10);
    EXPECT_EQ(node->GetAlpha(), 205);  // trunc(255 - 200 * 0.25)
    node->Update(0.25f);
    EXPECT_FLOAT_EQ(node->GetX(), 50);
    node->Update(0.5f);
    EXPECT_FLOAT_EQ(node->GetX(), 100);
    EXPECT_FLOAT_EQ(node->GetWidth(), 30);
    EXPECT_EQ(node->GetAlpha(), 55);
    EXPECT_FALSE(tree.root->IsAnimating()) << "a landed step is over";

    // A frame longer than the time left: the target is hit exactly.
    node->AddAction(0.15f, 7.3f, CHgeAction::KeepPosition, -1, -1, -1);
    node->Update(0.1f);
    // 0.1 s of a 0.15 s step is not there yet. The next 0.1 s overruns the time and lands on 7.3
    // exactly, so this check is an exact comparison.
    EXPECT_NE(node->GetX(), 7.3f);
    node->Update(0.1f);
    EXPECT_EQ(node->GetX(), 7.3f);
}

TEST(WindowMotion, ZeroTimeStepIsSkippedAndTheNextStartsInTheSameFrame)
{
    Tree tree;
    CHgeWindow* node = tree.Add(tree.root.get(), "node", 0, 0, 10, 10);
    // None of this zero-time step's targets are applied (y, width and alpha stay as they were),
    // and the following step gets the whole 0.5 s: x = 100 * 0.5.
    node->AddAction(0, 500, 500, 500, 500, 0);
    node->AddAction(1.0f, 100, CHgeAction::KeepPosition, -1, -1, -1);
    node->Update(0.5f);
    EXPECT_FLOAT_EQ(node->GetX(), 50);
    EXPECT_FLOAT_EQ(node->GetY(), 0);
    EXPECT_FLOAT_EQ(node->GetWidth(), 10);
    EXPECT_EQ(node->GetAlpha(), 255);
}

TEST(WindowMotion, ZeroDeltaChangesNothingNotEvenTheBehaviours)
{
    Tree tree;
    CHgeWindow* node = tree.Add(tree.root.get(), "node", 0, 0, 10, 10);
    node->AddAction(1.0f, 100, 100, -1, -1, -1);
    tree.log.clear();
    // Zero and negative deltas neither move the node nor reach any behaviour's Update.
    tree.root->Update(0);
    tree.root->Update(-1);
    EXPECT_FLOAT_EQ(node->GetX(), 0);
    EXPECT_TRUE(tree.log.empty());

    node->SetVisible(false);
    node->SetEnabled(false);
    tree.root->Update(0.5f);
    // A hidden, disabled node is still updated and still moves, parent before child.
    EXPECT_EQ(tree.log, (Log{"root:update", "node:update"}));
    EXPECT_FLOAT_EQ(node->GetX(), 50);
}

TEST(WindowMotion, FinishActionsWithoutJumpStopsWhereTheNodeIs)
{
    Tree tree;
    CHgeWindow* node = tree.Add(tree.root.get(), "node", 0, 0, 10, 10);
    node->AddAction(1.0f, 100, CHgeAction::KeepPosition, -1, -1, -1);
    node->AddAction(1.0f, 0, 100, -1, -1, -1);
    node->Update(0.5f);
    // Without a jump, every step is dropped: x stays at 50, and the queued step towards y 100
    // never runs.
    node->FinishActions(false);
    node->Update(1.0f);
    EXPECT_FLOAT_EQ(node->GetX(), 50);
    EXPECT_FLOAT_EQ(node->GetY(), 0);
}

TEST(WindowMotion, FinishActionsWithJumpAppliesOnlyTheLastQueuedStep)
{
    Tree tree;
    CHgeWindow* node = tree.Add(tree.root.get(), "node", 0, 0, 10, 10);
    node->AddAction(1.0f, 100, CHgeAction::KeepPosition, -1, -1, -1);
    node->AddAction(1.0f, CHgeAction::KeepPosition, 70, -1, -1, -1);
    node->Update(0.5f);  // the first step is current, x = 50
    // The jump applies only the last queued step: y goes to 70, its KeepPosition leaves x at 50,
    // and the first step's x of 100 is never reached. Nothing stays queued, so the next Update
    // moves nothing.
    node->FinishActions(true);
    EXPECT_FLOAT_EQ(node->GetX(), 50);
    EXPECT_FLOAT_EQ(node->GetY(), 70);
    node->Update(1.0f);
    EXPECT_FLOAT_EQ(node->GetX(), 50);

    // With nothing queued the current step jumps to its own target.
    node->AddAction(1.0f, 10, CHgeAction::KeepPosition, -1, -1, -1);
    node->Update(0.5f);
    node->FinishActions(true);
    EXPECT_FLOAT_EQ(node->GetX(), 10);
}

TEST(WindowMotion, FadeInJumpsToTheLastQueuedTargetThenFadesFromZero)
{
    Tree tree;
    CHgeWindow* node = tree.Add(tree.root.get(), "node", 0, 0, 10, 10);
    node->AddAction(1.0f, 40, 40, -1, -1, 128);
    node->AddAction(1.0f, 80, CHgeAction::KeepPosition, -1, -1, -1);
    // The node jumps to the last queued step's targets: x 80, with y kept at 0. The first step's y
    // and alpha are ignored. Alpha then rises from 0 over 0.5 s, truncated to 127 at half time.
    node->FadeIn(0.5f);
    EXPECT_FLOAT_EQ(node->GetX(), 80);
    EXPECT_FLOAT_EQ(node->GetY(), 0);
    EXPECT_EQ(node->GetAlpha(), 0);
    node->Update(0.25f);
    EXPECT_EQ(node->GetAlpha(), 127);
    node->Update(0.25f);
    EXPECT_EQ(node->GetAlpha(), 255);
    EXPECT_FLOAT_EQ(node->GetX(), 80);
}

TEST(WindowMotion, HiddenRootDrawsNothingButKeepsMoving)
{
    Tree tree;
    tree.Add(tree.root.get(), "child", 0, 0, 10, 10);
    tree.root->AddAction(1.0f, 10, CHgeAction::KeepPosition, -1, -1, -1);
    tree.root->SetVisible(false);
    tree.log.clear();
    // A hidden root renders neither itself nor its child and takes no mouse move, yet Update still
    // moves it: 10 * 0.5 = 5.
    tree.root->Render();
    EXPECT_TRUE(tree.log.empty());
    EXPECT_EQ(tree.root->OnMouseMove(1, 1), nullptr);
    tree.root->Update(0.5f);
    EXPECT_FLOAT_EQ(tree.root->GetX(), 5);

    tree.root->SetVisible(true);
    tree.log.clear();
    tree.root->Render();
    // Rendering goes parent before child.
    EXPECT_EQ(tree.log, (Log{"root:render", "child:render"}));
}

// Mouse routing -----------------------------------------------------------

TEST(WindowMouse, MoveFindsTheDeepestTopmostNodeAndSendsLeaveEnterMove)
{
    Tree tree;
    CHgeWindow* panel = tree.Add(tree.root.get(), "panel", 100, 100, 200, 100);
    CHgeWindow* below = tree.Add(panel, "below", 10, 10, 50, 50);
    CHgeWindow* above = tree.Add(panel, "above", 30, 30, 50, 50);
    tree.log.clear();

    // (120, 120) is (20, 20) inside the panel and (10, 10) inside "below". At (135, 135), "above"
    // wins over "below" and gets (5, 5). The old node gets leave before the new one gets enter,
    // and a move within the same node sends only move.
    EXPECT_EQ(tree.root->OnMouseMove(120, 120), below);
    EXPECT_EQ(tree.root->OnMouseMove(135, 135), above);  // later sibling lies on top
    EXPECT_EQ(tree.root->OnMouseMove(136, 135), above);
    EXPECT_EQ(CHgeWindow::GetHoverWindow(), above);
    EXPECT_EQ(tree.log, (Log{"below:enter", "below:move 10,10", "below:leave", "above:enter", "above:move 5,5",
                             "above:move 6,5"}));

    above->SetEnabled(false);
    // A disabled node is passed over in the search, so the node beneath it is found.
    EXPECT_EQ(tree.root->OnMouseMove(135, 135), below);

    // The node's own cursor becomes the system cursor while over it.
    const HCURSOR hand = LoadCursor(nullptr, IDC_HAND);
    below->SetCursor(hand);
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    tree.root->OnMouseMove(135, 136);
    // SetCursor returns the cursor it replaces, which shows that the move over "below" set the
    // hand cursor.
    EXPECT_EQ(SetCursor(nullptr), hand);
    below->SetVisible(false);
    EXPECT_EQ(tree.root->OnMouseMove(135, 135), panel);
}

TEST(WindowMouse, MissingTheRootKeepsTheHoveredNodeAndClicksStillReachIt)
{
    Tree tree;
    CHgeWindow* node = tree.Add(tree.root.get(), "node", 10, 10, 20, 20, true);
    tree.root->OnMouseMove(15, 15);
    tree.log.clear();

    // A move outside the root returns null but keeps the hovered node, so the click still reaches
    // it in that node's coordinates: 900 - 10 = 890.
    EXPECT_EQ(tree.root->OnMouseMove(900, 900), nullptr);
    EXPECT_EQ(CHgeWindow::GetHoverWindow(), node);
    EXPECT_EQ(tree.root->OnLButtonDown(900, 900), node);
    EXPECT_EQ(tree.log, (Log{"node:down 890,890"}));
}

TEST(WindowMouse, ButtonEventsWalkUpTheParentsUntilOneIsTaken)
{
    Tree tree;
    CHgeWindow* taker = tree.Add(tree.root.get(), "taker", 100, 100, 200, 200, true);
    auto* silent = new CHgeWindow(nullptr, taker, L"silent", 0, 0, nullptr);  // no behaviour: skipped
    silent->SetRect(10, 10, 100, 100);
    tree.Add(silent, "passer", 10, 10, 50, 50);
    tree.root->OnMouseMove(125, 125);
    tree.log.clear();

    // The walk starts at the hovered "passer" at screen 120, whose false return passes the event
    // up. "silent" has no behaviour and logs nothing, and "taker" takes it in its own coordinates
    // (25, 25).
    EXPECT_EQ(tree.root->OnLButtonDown(125, 125), taker);
    EXPECT_EQ(tree.root->OnLButtonUp(126, 125), taker);
    EXPECT_EQ(tree.root->OnLButtonDblClk(125, 127), taker);
    EXPECT_EQ(tree.log, (Log{"passer:down 5,5", "taker:down 25,25", "passer:up 6,5", "taker:up 26,25",
                             "passer:dblclk 5,7", "taker:dblclk 25,27"}));

    // Nobody takes it: the walk runs out at the root.
    tree.log.clear();
    CHgeWindow* lone = tree.Add(tree.root.get(), "lone", 400, 400, 10, 10);
    tree.root->OnMouseMove(405, 405);
    // When no node takes the event, the walk returns null at the root, and the hovered node stays
    // as it was.
    EXPECT_EQ(tree.root->OnLButtonDown(405, 405), nullptr);
    EXPECT_EQ(CHgeWindow::GetHoverWindow(), lone);
}

// Life cycle --------------------------------------------------------------

TEST(WindowLifeCycle, DestroyingFreesChildrenFirstThenTheBehaviourAndClearsTheHoveredNode)
{
    Tree tree;
    CHgeWindow* parent = tree.Add(tree.root.get(), "parent", 0, 0, 100, 100);
    tree.Add(parent, "first", 0, 0, 50, 50);
    tree.Add(parent, "second", 0, 0, 10, 10);
    CHgeWindow* sibling = tree.Add(tree.root.get(), "sibling", 200, 200, 10, 10);
    tree.root->OnMouseMove(5, 5);
    // (5, 5) lies in both children; "second", the later sibling, is on top.
    ASSERT_EQ(CHgeWindow::GetHoverWindow()->GetName(), L"second");
    const LPARAM reference = parent->GetReference();
    ASSERT_EQ(CHgeWindow::FromReference(reference), parent);
    tree.log.clear();

    delete parent;
    // Children go first, in order, each detached before it is destroyed, and then the parent's own
    // behaviour. Deleting the hovered node clears the hover, removes the parent from the root's
    // list and invalidates its reference.
    EXPECT_EQ(tree.log, (Log{"first:detach", "first:destroyed", "second:detach", "second:destroyed",
                             "parent:detach", "parent:destroyed"}));
    EXPECT_EQ(CHgeWindow::GetHoverWindow(), nullptr);
    EXPECT_EQ(tree.root->GetChildren(), (CHgeWindowList{sibling}));
    EXPECT_EQ(CHgeWindow::FromReference(reference), nullptr);
}

TEST(WindowLifeCycle, SetActionDetachesTheOldBehaviourAndAttachesTheNew)
{
    Tree tree;
    CHgeWindow* node = tree.Add(tree.root.get(), "node", 0, 0, 10, 10);
    auto* replacement = new RecordingAction("new", tree.log);
    tree.log.clear();
    node->SetAction(replacement);
    // The old behaviour is detached and destroyed before the new one is attached and given its
    // owner.
    EXPECT_EQ(tree.log, (Log{"node:detach", "node:destroyed", "new:attach"}));
    EXPECT_EQ(replacement->GetOwner(), node);
    EXPECT_EQ(node->GetAction(), replacement);
}

TEST(WindowLifeCycle, FromWindowIsNullForAnotherBehaviourType)
{
    Tree tree;
    CHgeWindow* recording = tree.Add(tree.root.get(), "node", 0, 0, 10, 10);
    auto* picture = new CHWAPicture;
    auto* pictureWindow = new CHgeWindow(picture, tree.root.get(), L"picture", 0, 0, nullptr);
    // FromWindow returns the behaviour only when it is a CHWAPicture, and returns null for another
    // behaviour type or a null window.
    EXPECT_EQ(CHWAPicture::FromWindow(recording), nullptr);
    EXPECT_EQ(CHWAPicture::FromWindow(pictureWindow), picture);
    EXPECT_EQ(CHWAPicture::FromWindow(nullptr), nullptr);
}
