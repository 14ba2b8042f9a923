#pragma once
// SaveHtml: writes a page that a server pushed where its save-path template
// says, but only inside the temporary folder or Kavrel's data folder.
//
// The template (the pushed file's name) may begin with "$TEMPPATH" (every
// one becomes the temporary folder) or "$DATAPATH" (every one becomes
// <data>/kavrelL); any other template that does not begin with a separator
// and holds no ":" is a name in the temporary folder; "\" counts as "/".
// Five passes then replace, in this order, the first "$PSN" (a new request
// serial), every "$TIME", the first "$RAND" (a new random number), every
// "$UID", "$THREADID" and "$PID"; each pass draws one serial and one random
// number whether or not they are used. An empty template is
// "kavrelsave.html".
//
// The resulting path is normalised; outside both folders (rooted, a drive,
// "../" climbing out), or when it is no page (.htm or .html, any case),
// nothing is written and the result is empty, as it is when the target
// exists and is not a page this client was pushed before (mayReplace), and
// when the write fails (no folder is made). So a pushed page never replaces
// a file the client keeps (klp.dat, kvdb.json, the setup, its own pages). The page is written as UTF-8
// with its byte-order mark, through a temporary file and a rename.
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <string>

struct SaveHtmlContext {
    std::wstring tempFolder;  // no trailing separator
    std::wstring dataPath;    // <data>/kavrelL, no trailing separator
    std::function<int()> nextSerial;
    std::function<int()> nextRand;
    int64_t now = 0;  // seconds since 1970
    uint32_t uid = 0;
    int64_t threadId = 0;
    int64_t processId = 0;
    // An existing file that may be written over (a page pushed before).
    std::function<bool(const std::wstring& path)> mayReplace;
};

// The path ends in ".htm" or ".html", in any case.
bool IsPageFileName(const std::wstring& path);

// The path that would be written for templateText; empty when refused.
std::wstring SaveHtmlPath(const SaveHtmlContext& context, const std::wstring& templateText);
// Writes text there; the path written, empty on refusal or failure.
std::wstring SaveHtml(const SaveHtmlContext& context, const std::wstring& templateText, const std::wstring& text);
