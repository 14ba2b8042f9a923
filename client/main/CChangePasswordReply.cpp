/*
 * Handles the change-password reply. It reads the result, commits the new password and, if asked,
 * remembers it on success, then shows the box for that result.
 */
#include "client/main/CChangePasswordReply.h"

#include "client/main/CClientData.h"
#include "client/main/CPacketSwitch.h"
#include "client/main/CPlayerList.h"
#include "client/main/CSavePwd.h"
#include "client/main/ILobbyServices.h"
#include "platform/core/messagebox_style.h"
#include "qnp/log.h"
#include "qnp/messages_login.h"
#include "util/format.h"

ChangePasswordBox ChangePasswordResultBox(int result)
{
    switch (result) {
    case 0: return {MB_ICONINFORMATION, L"登录密码修改成功！"};
    case 1: return {MB_ICONERROR, L"无效用户名！"};
    case 2: return {MB_ICONWARNING, L"所输入的旧登录密码错误！"};
    case 3: return {MB_ICONWARNING, L"所输入的新登录密码中存在不允许的字符！"};
    case 4: return {MB_ICONERROR, L"当前用户状态验证失败，请重新登录后再试！"};
    case 5: return {MB_ICONERROR, L"数据库错误，请稍后再试！"};
    case 6: return {MB_ICONERROR, L"网络忙，请稍后再试！"};
    // Any other code is shown with its number as a warning. For example, result 9 gives "…errcode
    // = 9".
    default: return {MB_ICONWARNING, FormatStringW(L"修改登录密码错误，errcode = %d", result)};
    }
}

CChangePasswordReply::CChangePasswordReply(CClientData& data, CPlayerList& players, ILobbyServices& lobby)
    : m_Data(data), m_Players(players), m_Lobby(lobby)
{
}

void CChangePasswordReply::RegisterWith(CPacketSwitch& packetSwitch)
{
    packetSwitch.Register(qnp::PID_RESPCHANGEPWD, [this](IClientSocket* connection, qnp::bistream& body) {
        OnRespChangePwd(connection, body);
    });
}

void CChangePasswordReply::OnRespChangePwd(IClientSocket*, qnp::bistream& body)
{
    qnp::CRespChangePwd reply;
    reply.read(body);
    // Only result 0 takes the pending password, and m_NewPassword is left as it was.
    if (reply.result == 0) {
        m_Data.m_Password = m_Data.m_NewPassword;
        CSavePwd accounts;
        // Nothing is written for guests or for players without the remember flag. A failed save is
        // only logged, and the success box still shows.
        if (m_Data.m_RememberPwd && !m_Players.m_Guest) {
            accounts.Add(m_Data.m_UserName, m_Data.m_Password, m_Data.m_AreaName);
            if (!accounts.Save())
                Log(4, "The remembered accounts could not be saved");
        }
    }
    const ChangePasswordBox box = ChangePasswordResultBox(reply.result);
    // The 0 asks for no time-out. The box shows for every result.
    m_Lobby.ShowMessageBox(box.m_Type, 0, Caption, box.m_Text);
}
