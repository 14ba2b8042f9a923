/*
 * Answers the login's system questions by passing them to the util helpers and to Qt's primary
 * screen.
 */
#include "client/kavrel/CSystemInfo.h"

#include "util/machineid.h"
#include "util/version.h"

#include <QGuiApplication>
#include <QScreen>

uint32_t CSystemInfo::GetProgramVersion() const
{
    VersionBytes version;
    // A version that cannot be read is reported as 0.
    return GetModuleVersion(version) ? VersionToUInt32(version) : 0;
}

std::wstring CSystemInfo::GetMachineGuid() const
{
    return ::GetMachineGuid();
}

std::optional<OsVersionInfo> CSystemInfo::GetOsVersion() const
{
    return ReadOsVersion();
}

ScreenSize CSystemInfo::GetScreenSize() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the size stays value-initialised.
    if (!screen)
        return {};
    return {screen->geometry().width(), screen->geometry().height()};
}
