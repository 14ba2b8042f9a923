#pragma once
// The change-password reply (12004, qnp::CRespChangePwd). On result 0 the
// pending new password becomes the password (the pending value stays), and
// with the remember-password flag on and no guest login the account is
// remembered with it first in klp.dat (sealed, never in the clear). Every
// result shows its box, caption "修改登录密码", no time-out:
//
//   0 "登录密码修改成功！" information
//   1 "无效用户名！" error
//   2 "所输入的旧登录密码错误！" warning
//   3 "所输入的新登录密码中存在不允许的字符！" warning
//   4 "当前用户状态验证失败，请重新登录后再试！" error
//   5 "数据库错误，请稍后再试！" error
//   6 "网络忙，请稍后再试！" error
//   other "修改登录密码错误，errcode = %d" warning
//
// The connection is not asked whether the message is allowed. Passwords are
// never logged. UI thread only.

#include <string>

class CClientData;
class CPacketSwitch;
class CPlayerList;
class IClientSocket;
class ILobbyServices;

namespace qnp {
class bistream;
}

struct ChangePasswordBox {
    unsigned m_Type;
    std::wstring m_Text;
};

// The box of a result.
ChangePasswordBox ChangePasswordResultBox(int result);

class CChangePasswordReply {
public:
    static constexpr const wchar_t* Caption = L"修改登录密码";

    CChangePasswordReply(CClientData& data, CPlayerList& players, ILobbyServices& lobby);

    // Registers 12004.
    void RegisterWith(CPacketSwitch& packetSwitch);
    void OnRespChangePwd(IClientSocket* connection, qnp::bistream& body);

private:
    CClientData& m_Data;
    CPlayerList& m_Players;
    ILobbyServices& m_Lobby;
};
