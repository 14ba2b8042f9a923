#pragma once

// Integer sizes and points of laid-out text, in pixels.
struct SceneSize {
    int width = 0;
    int height = 0;

    bool operator==(const SceneSize&) const = default;
};

struct ScenePoint {
    int x = 0;
    int y = 0;

    bool operator==(const ScenePoint&) const = default;
};
