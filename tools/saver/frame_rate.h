#pragma once

#include <chrono>
#include <string>

namespace fluxel {

struct PixelImage;

// The frames drawn a second, measured over each second in turn, as
// XScreenSaver's hacks show it with --fps.
class FrameRateMeter {
public:
    void count(std::chrono::steady_clock::time_point now);
    // "FPS: 49.9", or "FPS:" until a second has been measured.
    const std::string& text() const { return text_; }

private:
    std::chrono::steady_clock::time_point since_{};
    int frames_ = 0;
    std::string text_ = "FPS:";
};

// The rows at the bottom of an image of this height that the frame rate
// covers, its margin included.
int FrameRateHeight(int imageHeight);

// Writes text (digits, '.', ':', ' ', 'F', 'P', 'S') white on a black box
// into the image's lower left corner, clipped to the image.
void DrawFrameRate(const PixelImage& image, const std::string& text);

} // namespace fluxel
