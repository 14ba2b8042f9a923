#pragma once
// Qt's own standard texts (the buttons of message and input boxes: "确定",
// "取消", "是", "否", ...) in Chinese, as the programs' boxes read on a
// Chinese system. Qt's translation of them ships with the system's Qt
// (Debian: qt6-translations-l10n).

class QCoreApplication;

// Installs the Chinese translation of Qt's standard texts into the
// application; false when the translation file is missing (the texts stay
// English). The translator belongs to the application.
bool InstallQtChineseTranslation(QCoreApplication& application);
