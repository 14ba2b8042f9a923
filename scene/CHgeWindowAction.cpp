/*
 * Gives every behaviour hook an empty default: nothing is drawn or animated, pointer moves are
 * ignored, and each button handler returns false so the event goes on to the owner's parents.
 */
#include "scene/CHgeWindowAction.h"

CHgeWindowAction::~CHgeWindowAction() = default;

void CHgeWindowAction::OnAttach() {}
void CHgeWindowAction::OnDetach() {}
void CHgeWindowAction::Update(float) {}

bool CHgeWindowAction::IsAnimating() const
{
    return false;
}
void CHgeWindowAction::Render() {}
void CHgeWindowAction::OnMouseMove(int, int) {}
void CHgeWindowAction::OnMouseEnter() {}
void CHgeWindowAction::OnMouseLeave() {}

bool CHgeWindowAction::OnLButtonDown(int, int)
{
    return false;
}

bool CHgeWindowAction::OnLButtonUp(int, int)
{
    return false;
}

bool CHgeWindowAction::OnLButtonDblClk(int, int)
{
    return false;
}
