#pragma once
// What a link of the login page does (the login dialog's web panel):
//
//   "iwhttp<W>x<H>:<rest>"  cancelled; opens the page dialog of W x H with
//                           "http:<rest>" (H below 1 takes W; nothing opens
//                           unless both are positive, or without a ':')
//   "http:..." "https:..."  cancelled; opens in the desktop browser
//   a page inside the data folder
//                           navigates in the panel
//   anything else           cancelled and ignored
//
// Pure functions; the dialog acts on the answer.

#include <string>

struct SizedLink {
    bool m_Valid = false;  // a ':' followed the size part
    int m_Width = 0;
    int m_Height = 0;
    std::wstring m_Url;  // "http" + ":" + the rest
};

// The "iwhttp" link with its first six characters removed.
SizedLink ParseSizedLink(const std::wstring& afterPrefix);

enum class LoginLinkAction { WebDialog, DesktopBrowser, Navigate, Ignore };

// isLocalPage: the link names a page inside the data folder.
LoginLinkAction ClassifyLoginLink(const std::wstring& url, bool isLocalPage);
