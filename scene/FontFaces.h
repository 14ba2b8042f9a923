#pragma once

#include <set>
#include <string>

class QString;

// Font faces as the table names them, and the faces this machine has.
//
// The table asks for the Chinese system faces "宋体", "黑体" and "楷体" and
// for "Tahoma"; the forms also name "新宋体" and "微软雅黑". Each is an alias
// of installed faces, tried in order:
//   "宋体"     AR PL UMing, WenQuanYi Zen Hei
//   "新宋体"   AR PL UMing, WenQuanYi Zen Hei
//   "黑体"     WenQuanYi Micro Hei, WenQuanYi Zen Hei
//   "微软雅黑" WenQuanYi Micro Hei, WenQuanYi Zen Hei
//   "楷体"     AR PL UKai, AR PL UMing
//   "Tahoma"   DejaVu Sans
// Any other face is asked for by its own name; the font database then picks
// the nearest installed face when it has no such face.
//
// Needs the Qt GUI application to exist (the font database).

// The installed family that stands for face: the first installed alias
// target, else face itself.
QString ResolveFontFamily(const std::wstring& face);

// The face names of the installed fonts, plus every alias whose face is
// installed, so that a face list naming "黑体" finds it.
std::set<std::wstring> InstalledFontFaces();

// Registers every alias as a Qt font substitution, so that a widget font
// naming "新宋体" or "微软雅黑" is drawn with the installed face. Call once
// after the application exists.
void InstallFontSubstitutions();
