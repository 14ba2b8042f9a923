#pragma once

#include "assetmanifest.h"

#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

// One offscreen application for the whole test program: image plugins
// (JPEG) and fonts need it.
inline void EnsureGuiApplication()
{
    static int argc = 1;
    static char name[] = "assets_tests";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv); // lives until the process ends
    }
}

inline QString ProgramFile(const std::string& relative)
{
    return QString::fromUtf8(TESSORAN_BIN_DIR) + "/" + QString::fromStdString(relative);
}

inline QImage LoadProgramImage(const std::string& relative)
{
    EnsureGuiApplication();
    return QImage(ProgramFile(relative)).convertToFormat(QImage::Format_ARGB32);
}

// The manifest the build generated the program folder from.
inline const CAssetManifest& BuiltManifest()
{
    static CAssetManifest manifest;
    static bool loaded = manifest.Load(TESSORAN_ASSET_MANIFEST);
    EXPECT_TRUE(loaded) << manifest.GetError();
    return manifest;
}
