/*
 * Holds the table's button data as constant arrays built by aggregate initialisation.
 * TableButtonSpecs gives one entry per button in creation order. TopRowButtons and
 * BottomCornerButtons pick buttons out of it by index for the two placed groups. TableTipSize
 * turns the desktop scale into a tip size.
 */
#include "client/table/TableButtonTable.h"

namespace {

using B = CHgeData;
// Desktop and Root are the two values of a spec's onDesktop field, which chooses the parent.
// MinOne fills minimumScaleOne so the entries read by name.
constexpr bool Desktop = true;
constexpr bool Root = false;
constexpr bool MinOne = true;

}  // namespace

// Each entry names its ButtonIndex explicitly, so the array order is the creation order and need
// not follow the index numbers. All 34 entries have ownScale 0 and so take the parent's scale.
// Only ButtonUserSet has an icon, at offset -160, -106.
const std::array<TableButtonSpec, TableButtonCount> TableButtonSpecs = {{
    {B::ButtonStart, Desktop, L"pai\\btnstart_normal.png", L"pai\\btnstart_focus.png", L"pai\\btnstart_pushed.png",
     L"pai\\btnstart_disable.png", L"", 7, 0, false, L"", 0, 0},
    {B::ButtonChallenge, Desktop, L"pai\\btnchallenge_normal.png", L"pai\\btnchallenge_focus.png",
     L"pai\\btnchallenge_pushed.png", L"pai\\btnchallenge_disable.png", L"", 7, 0, false, L"", 0, 0},
    {B::ButtonResign, Desktop, L"pai\\btnresign_normal.png", L"pai\\btnresign_focus.png",
     L"pai\\btnresign_pushed.png", L"", L"", 7, 0, false, L"", 0, 0},
    {B::ButtonTable, Root, L"pai\\btntable_normal.png", L"pai\\btntable_focus.png", L"pai\\btntable_pushed.png",
     L"", L"", 7, 0, false, L"", 0, 0},
    {B::ButtonLeave, Root, L"pai\\btnleave_normal.png", L"pai\\btnleave_focus.png", L"pai\\btnleave_pushed.png",
     L"", L"", 7, 0, false, L"", 0, 0},
    {B::ButtonRedeal, Desktop, L"pai\\btnredeal_normal.png", L"pai\\btnredeal_focus.png",
     L"pai\\btnredeal_pushed.png", L"pai\\btnredeal_normal.png", L"重新发牌", 5, 0, false, L"", 0, 0},
    {B::ButtonSwapCards, Desktop, L"pai\\btnswappai_normal.png", L"pai\\btnswappai_focus.png",
     L"pai\\btnswappai_pushed.png", L"pai\\btnswappai_disable.png", L"更换选中的牌", 4, 0, false, L"", 0, 0},
    {B::ButtonOut, Desktop, L"pai\\btnout_normal.png", L"pai\\btnout_focus.png", L"pai\\btnout_pushed.png",
     L"pai\\btnout_disable.png", L"", 7, 0, false, L"", 0, 0},
    {B::ButtonCancel, Desktop, L"pai\\btncancel_normal.png", L"pai\\btncancel_focus.png",
     L"pai\\btncancel_pushed.png", L"pai\\btncancel_disable.png", L"", 7, 0, false, L"", 0, 0},
    {B::ButtonTips, Desktop, L"pai\\btntips_normal.png", L"pai\\btntips_focus.png", L"pai\\btntips_pushed.png",
     L"pai\\btntips_disable.png", L"", 7, 0, false, L"", 0, 0},
    {B::ButtonAnalyse, Desktop, L"pai\\btnanalyse_normal.png", L"pai\\btnanalyse_focus.png",
     L"pai\\btnanalyse_pushed.png", L"pai\\btnanalyse_disable.png", L"", 7, 0, false, L"", 0, 0},
    {B::ButtonLookPrevious, Root, L"pai\\btnlookprev.png", L"pai\\btnlookprev_focus.png", L"pai\\btnlookprev.png",
     L"pai\\btnlookprev.png", L"查看上一圈牌", 1, 0, false, L"", 0, 0},
    {B::ButtonUserSet, Root, L"pai\\btnuserset.png", L"pai\\btnuserset_focus.png", L"pai\\btnuserset.png",
     L"pai\\btnuserset.png", L"游戏设置", 1, 0, MinOne, L"pai\\remind_userset.png", -160, -106},
    {B::ButtonArrange, Root, L"pai\\btnarrange_normal.bmp", L"pai\\btnarrange_focus.bmp",
     L"pai\\btnarrange_pushed.bmp", L"pai\\btnarrange_disable.bmp", L"", 7, 0, false, L"", 0, 0},
    {B::ButtonResort, Root, L"pai\\btnresort_normal.bmp", L"pai\\btnresort_focus.bmp", L"pai\\btnresort_pushed.bmp",
     L"pai\\btnresort_disable.bmp", L"", 7, 0, false, L"", 0, 0},
    {B::ButtonLogin, Root, L"game\\btnlogin.png", L"game\\btnlogin_focus.png", L"game\\btnlogin.png",
     L"game\\btnlogin.png", L"重新登录游戏", 6, 0, MinOne, L"", 0, 0},
    {B::ButtonRanking, Root, L"game\\btnranking.png", L"game\\btnranking_focus.png", L"game\\btnranking.png",
     L"game\\btnranking.png", L"排行榜", 6, 0, MinOne, L"", 0, 0},
    {B::ButtonChangePassword, Root, L"game\\btnchgpwd.png", L"game\\btnchgpwd_focus.png", L"game\\btnchgpwd.png",
     L"game\\btnchgpwd.png", L"修改当前账号的登录密码", 6, 0, MinOne, L"", 0, 0},
    {B::ButtonUseEnergy, Root, L"game\\btnuseenergy.png", L"game\\btnuseenergy_focus.png",
     L"game\\btnuseenergy.png", L"game\\btnuseenergy.png", L"道具市场", 6, 0, MinOne, L"", 0, 0},
    {B::ButtonWindowMin, Root, L"game\\btnmin.png", L"game\\btnmin_focus.png", L"game\\btnmin.png",
     L"game\\btnmin.png", L"最小化", 6, 0, MinOne, L"", 0, 0},
    {B::ButtonWindowRestore, Root, L"game\\btnrestore.png", L"game\\btnrestore_focus.png", L"game\\btnrestore.png",
     L"game\\btnrestore.png", L"全屏显示切换", 6, 0, MinOne, L"", 0, 0},
    {B::ButtonWindowClose, Root, L"game\\btnclose.png", L"game\\btnclose_focus.png", L"game\\btnclose.png",
     L"game\\btnclose.png", L"关闭", 6, 0, MinOne, L"", 0, 0},
    {B::ButtonRightShow, Root, L"game\\btnrightshow.png", L"game\\btnrightshow_focus.png",
     L"game\\btnrightshow.png", L"game\\btnrightshow.png", L"显示右侧信息", 6, 0, MinOne, L"", 0, 0},
    {B::ButtonRightHide, Root, L"game\\btnrighthide.png", L"game\\btnrighthide_focus.png",
     L"game\\btnrighthide.png", L"game\\btnrighthide.png", L"关闭右侧信息", 6, 0, MinOne, L"", 0, 0},
    {B::ButtonReferrer, Root, L"game\\btnreferrer.png", L"game\\btnreferrer_focus.png", L"game\\btnreferrer.png",
     L"game\\btnreferrer.png", L"推荐分兑换", 6, 0, MinOne, L"", 0, 0},
    {B::ButtonHelp, Root, L"game\\btnhelp.png", L"game\\btnhelp_focus.png", L"game\\btnhelp.png",
     L"game\\btnhelp.png", L"游戏说明", 6, 0, MinOne, L"", 0, 0},
    {B::ButtonBbs, Root, L"game\\btnbbs.png", L"game\\btnbbs_focus.png", L"game\\btnbbs.png", L"game\\btnbbs.png",
     L"论坛", 6, 0, MinOne, L"", 0, 0},
    {B::ButtonSwapGameServer, Root, L"game\\btnswapsvr.png", L"game\\btnswapsvr_focus.png",
     L"game\\btnswapsvr.png", L"game\\btnswapsvr.png", L"快速切换游戏服务器", 6, 0, MinOne, L"", 0, 0},
    {B::ButtonReplayFirst, Root, L"game\\btnfirst.png", L"game\\btnfirst_focus.png", L"game\\btnfirst.png",
     L"game\\btnfirst_disable.png", L"", 2, 0, false, L"", 0, 0},
    {B::ButtonReplayPrevious, Root, L"game\\btnprev.png", L"game\\btnprev_focus.png", L"game\\btnprev.png",
     L"game\\btnprev_disable.png", L"", 2, 0, false, L"", 0, 0},
    {B::ButtonReplayNext, Root, L"game\\btnnext.png", L"game\\btnnext_focus.png", L"game\\btnnext.png",
     L"game\\btnnext_disable.png", L"", 2, 0, false, L"", 0, 0},
    {B::ButtonReplayLast, Root, L"game\\btnlast.png", L"game\\btnlast_focus.png", L"game\\btnlast.png",
     L"game\\btnlast_disable.png", L"", 2, 0, false, L"", 0, 0},
    {B::ButtonPlayerInfo, Root, L"game\\btnplayerinfo_s.png", L"game\\btnplayerinfo_s_focus.png",
     L"game\\btnplayerinfo_s.png", L"game\\btnplayerinfo_s.png", L"用户详情", 2, 0, MinOne, L"", 0, 0},
    {B::ButtonSaveList, Root, L"game\\btnsavelist_s.png", L"game\\btnsavelist_s_focus.png",
     L"game\\btnsavelist_s.png", L"game\\btnsavelist_s.png", L"复盘列表", 2, 0, MinOne, L"", 0, 0},
}};

// The order here is the placing order from the right edge leftwards, so ButtonRightShow is placed
// first at the far right. Every button listed here takes the root and is marked MinOne.
const std::array<CHgeData::ButtonIndex, 13> TopRowButtons = {
    B::ButtonRightShow,  B::ButtonRightHide, B::ButtonWindowClose,     B::ButtonWindowRestore, B::ButtonWindowMin,
    B::ButtonHelp,       B::ButtonBbs,       B::ButtonRanking,         B::ButtonReferrer,      B::ButtonUseEnergy,
    B::ButtonChangePassword, B::ButtonLogin, B::ButtonSwapGameServer};

// All eight buttons take the root. Of them, only ButtonUserSet is marked MinOne.
const std::array<CHgeData::ButtonIndex, 8> BottomCornerButtons = {
    B::ButtonUserSet,    B::ButtonLookPrevious,   B::ButtonResort,     B::ButtonArrange,
    B::ButtonReplayFirst, B::ButtonReplayPrevious, B::ButtonReplayNext, B::ButtonReplayLast};

int TableTipSize(float desktopScale)
{
    // The cast truncates: a scale of 0.75 gives 18, and 0.8 gives 19.
    return static_cast<int>(24 * desktopScale);
}
