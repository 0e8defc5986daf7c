#pragma once

#include "colour_rows.h"
#include "height_map.h"

#include <QPoint>
#include <QSize>

#include <array>
#include <memory>

class QWindow;
struct wl_buffer;
struct wl_compositor;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_shm;
struct wl_subcompositor;
struct wl_subsurface;
struct wl_surface;

// On Wayland, the picture's own surface, a subsurface of the window's: the
// map is coloured straight into buffers without alpha that the compositor
// reads. Qt 6.4's backing store for the window would copy its whole last
// frame into each new one while the compositor still holds that (sway's
// software renderer always does) and clear what is painted to transparent
// first: together more than the colouring itself costs.
class WaylandPictureSurface {
public:
    // Null where the window is not a Wayland one, or the compositor lacks
    // what the surface needs.
    static std::unique_ptr<WaylandPictureSurface> create(QWindow* window);
    ~WaylandPictureSurface();
    WaylandPictureSurface(const WaylandPictureSurface&) = delete;
    WaylandPictureSurface& operator=(const WaylandPictureSurface&) = delete;

    // Colours the top-left cells of map, at most size device pixels, into a
    // free buffer and shows it at place (in the window's coordinates,
    // frame included) at a whole scale. False when no buffer is free: the
    // compositor still reads them all, and the frame is left out.
    bool show(const fluxel::HeightMap& map, const fluxel::RowColourer& colourer, QSize size, QPoint place, int scale);
    void hide();

private:
    struct Buffer {
        wl_buffer* Handle = nullptr;
        std::uint8_t* Pixels = nullptr;
        std::size_t Bytes = 0;
        QSize Size;
        bool Busy = false;
    };
    WaylandPictureSurface() = default;
    Buffer* freeBuffer(QSize size);
    static void release(Buffer& buffer);
    static void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                         std::uint32_t version);
    static void onBufferReleased(void* data, wl_buffer* buffer);

    wl_display* display_ = nullptr;
    wl_event_queue* queue_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_subcompositor* subcompositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    wl_surface* surface_ = nullptr;
    wl_subsurface* subsurface_ = nullptr;
    std::array<Buffer, 3> buffers_;
    QPoint place_;
};
