#pragma once

#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>

#include "offscreen_engine.h"
#include "scene/CHgeWindow.h"

// One widget in a window at (x, y, width, height) under a root that covers
// the offscreen frame at the screen's origin.
template <class Widget>
struct WidgetScene {
    std::unique_ptr<CHgeWindow> root;
    Widget* widget = new Widget;
    CHgeWindow* window;

    WidgetScene(float x, float y, float width, float height)
        : root(std::make_unique<CHgeWindow>(nullptr, nullptr, L"root", 1, 0, OffscreenEngine::Get()))
    {
        root->SetRect(0, 0, OffscreenEngine::Width, OffscreenEngine::Height);
        window = new CHgeWindow(widget, root.get(), L"widget", 0, 0, nullptr);
        window->SetRect(x, y, width, height);
    }
    QImage Draw() { return OffscreenEngine::Capture([this] { root->Render(); }); }
};

// A folder of image files made for one test, removed with the object.
class ImageFolder {
public:
    // Path of the folder with a trailing separator, as widgets that load a
    // set of images from a folder expect it.
    std::wstring Path() const { return (m_Folder.path() + '/').toStdWString(); }
    void AddSolid(const QString& name, int width, int height, DWORD color)
    {
        Add(name, width, height, [color](int, int) { return color; });
    }
    void AddCoded(const QString& name, int width, int height)
    {
        Add(name, width, height, [](int x, int y) { return OffscreenEngine::CodedTexel(x, y); });
    }

private:
    void Add(const QString& name, int width, int height, const std::function<DWORD(int, int)>& texel)
    {
        QImage image(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, texel(x, y));
        }
        image.save(m_Folder.filePath(name));
    }

    QTemporaryDir m_Folder;
};
