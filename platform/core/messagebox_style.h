#pragma once
// The Win32 message-box style bits and result ids, and what a style asks for:
// the buttons in order, the default button, the icon and what closing the box
// with Esc gives. Kept apart from Qt so it is tested without a window.

#include "platform/core/win32.h"

#include <vector>

// Buttons: the low four bits.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_CANCELTRYCONTINUE = 0x00000006;
constexpr UINT MB_TYPEMASK = 0x0000000F;

// Icon: the next four bits.
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0;

// Default button: 1 to 4, counted in the order the buttons are listed.
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFBUTTON4 = 0x00000300;
constexpr UINT MB_DEFMASK = 0x00000F00;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;
// What a box that closed itself after its time-out returns.
constexpr int IDTIMEOUT = 32000;

enum class MessageBoxIcon { None, Error, Question, Warning, Information };

struct MessageBoxLayout {
    // False for button bits outside MB_OK..MB_CANCELTRYCONTINUE: Win32 shows
    // no box then and returns 0.
    bool m_Valid = false;
    std::vector<int> m_Buttons; // result ids, in Win32 order
    int m_DefaultButton = 0;    // result id of the default button
    int m_EscapeButton = 0;     // result id that Esc or closing gives
    MessageBoxIcon m_Icon = MessageBoxIcon::None;
};

// Bits other than buttons, icon and default button (modality, topmost,
// alignment) have no effect here.
MessageBoxLayout DescribeMessageBox(UINT style);
