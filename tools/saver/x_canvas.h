#pragma once

#include "canvas_errors.h"
#include "colour_flow.h"
#include "pixel_format.h"
#include "saver_options.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace fluxel {

// The window the saver draws into and an image of the window's size in the
// window's pixel format, sent whole at each tick: through shared memory
// where the server is on this machine and offers it, else in PutImage
// requests.
class XCanvas {
public:
    // Connects to $DISPLAY and finds, or makes and maps, the window.
    explicit XCanvas(const SaverOptions& options);
    ~XCanvas();
    XCanvas(const XCanvas&) = delete;
    XCanvas& operator=(const XCanvas&) = delete;

    int fileDescriptor() const { return xcb_get_file_descriptor(connection_); }
    bool usesSharedMemory() const { return segment_ != 0; }
    const PixelFormat& format() const { return format_; }

    // The window's size, as its last ConfigureNotify tells.
    int width() const { return width_; }
    int height() const { return height_; }
    // Whether the window's size differs from the image's.
    bool resized() const { return width_ != imageWidth_ || height_ != imageHeight_; }
    // Whether the window was destroyed, or its window manager asked to close it.
    bool ended() const { return ended_; }
    // Whether the server may still be reading the image sent last.
    bool busy() const { return busy_; }

    // Makes the image the window's size; its pixels are undefined.
    void resizeImage();
    PixelImage image() const { return {pixels_, stride_, imageWidth_, imageHeight_, format_}; }

    // Sends the image to the window.
    void show();

    // Reads the events that have arrived, without waiting.
    void handleEvents();

private:
    void findWindow(const SaverOptions& options);
    void createWindow();
    void readPixelFormat(xcb_visualid_t visual, std::uint8_t depth, const std::string& window);
    bool serverIsLocal() const;
    void attachSharedImage(std::size_t bytes);
    void detachSharedImage();
    void handleEvent(const xcb_generic_event_t& event);

    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    xcb_window_t window_ = 0;
    bool ownWindow_ = false;
    xcb_atom_t deleteWindowAtom_ = 0;
    xcb_gcontext_t gc_ = 0;
    int bitsPerPixel_ = 0;
    int scanlinePad_ = 0;
    PixelFormat format_;
    bool sharedMemoryOffered_ = false;
    std::uint8_t completionEvent_ = 0;

    int width_ = 0;
    int height_ = 0;
    bool ended_ = false;
    bool busy_ = false;

    int imageWidth_ = 0;
    int imageHeight_ = 0;
    std::size_t stride_ = 0;
    std::uint8_t* pixels_ = nullptr;
    std::vector<std::uint8_t> plainImage_; // without shared memory
    xcb_shm_seg_t segment_ = 0;
    void* sharedImage_ = nullptr;
};

} // namespace fluxel
