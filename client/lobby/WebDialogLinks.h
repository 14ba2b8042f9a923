#pragma once
// What a link does in the page dialog, tested in this order (each: the link
// begins with the text; case counts):
//
//   "qn:"        cancelled; nothing else (such links act only in the main
//                window's panels)
//   "qnclose:"   cancelled; the dialog closes with the rest of the link as
//                its result (not decoded)
//   "iwhttp"     cancelled; a nested page dialog of W x H (times the scale)
//                on "http" + the rest from the first ':' (LoginPageLinks.h);
//                nothing opens without a ':' or unless both are positive
//   target="_blank" with an http/https address
//                cancelled; opens in the desktop browser
//   an http/https address, or a page inside the page's folder
//                navigates in the dialog
//   anything else
//                cancelled and ignored
//
// Pure function; the dialog acts on the answer.

#include <string>

enum class WebDialogLinkAction { Ignore, Close, NestedDialog, DesktopBrowser, Navigate };

struct WebDialogLink {
    WebDialogLinkAction m_Action = WebDialogLinkAction::Ignore;
    std::wstring m_Result;  // Close: what followed "qnclose:"
    std::wstring m_Url;     // NestedDialog: the http address
    int m_Width = 0;        // NestedDialog: the size, scaled
    int m_Height = 0;
};

// newWindow: the page gave the link target="_blank"; webAddress: it is an
// http/https address; localPage: it names a page inside the page's folder.
// dpi: the screen DPI the sizes are scaled by (96 = 1.0).
WebDialogLink ClassifyWebDialogLink(const std::wstring& url, bool newWindow, bool webAddress, bool localPage,
                                    int dpi);
