/*
 * Shows the height map through a Wayland subsurface of the window's own surface, coloured straight
 * into shared-memory buffers. create looks up Qt's display and the window's surface, binds the
 * compositor, subcompositor and shm globals on a private event queue, and makes a desynchronised
 * subsurface that takes no input. show colours into one of three buffers, attaches it and commits.
 * Buffers are marked Busy at commit and freed again by the compositor's release event, which show
 * dispatches from the private queue before choosing one. The destructor frees the buffers and
 * every bound object, then flushes before destroying the queue.
 */
#include "wayland_picture_surface.h"

#include "render.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <cstdint>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// onGlobal skips a compositor advertising less than this, and create then returns null.
constexpr std::uint32_t kCompositorVersion = 4; // for damage in buffer pixels

} // namespace

std::unique_ptr<WaylandPictureSurface> WaylandPictureSurface::create(QWindow* window)
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!window || !native || !QGuiApplication::platformName().startsWith("wayland"))
        return nullptr;
    auto* display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    auto* parent = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", window));
    if (!display || !parent)
        return nullptr;

    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<WaylandPictureSurface> surface(new WaylandPictureSurface);
    surface->display_ = display;
    // Its own queue: Qt's thread reads the connection, and the surface's
    // events wait for the surface.
    surface->queue_ = wl_display_create_queue(display);
    // The registry is requested through a wrapper set to queue_, so only the registry's events
    // move to that queue; setting the queue on the display itself would also take Qt's own events
    // off the default queue.
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), surface->queue_);
    surface->registry_ = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    // Globals that go away are ignored.
    static const wl_registry_listener listener = {&WaylandPictureSurface::onGlobal, [](void*, wl_registry*, std::uint32_t) {}};
    wl_registry_add_listener(surface->registry_, &listener, surface.get());
    // The roundtrip delivers every global to onGlobal before returning. On failure the
    // unique_ptr's destructor frees whatever was bound so far.
    if (wl_display_roundtrip_queue(display, surface->queue_) < 0 || !surface->compositor_ ||
        !surface->subcompositor_ || !surface->shm_)
        return nullptr;

    surface->surface_ = wl_compositor_create_surface(surface->compositor_);
    surface->subsurface_ = wl_subcompositor_get_subsurface(surface->subcompositor_, surface->surface_, parent);
    // Desynchronised, the surface's own commits show at once without waiting for the window's next
    // commit.
    wl_subsurface_set_desync(surface->subsurface_);
    // The window under it takes the pointer: the menu, the double-click.
    wl_region* nowhere = wl_compositor_create_region(surface->compositor_);
    wl_surface_set_input_region(surface->surface_, nowhere);
    wl_region_destroy(nowhere);
    return surface;
}

void WaylandPictureSurface::onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                                     std::uint32_t version)
{
    auto* surface = static_cast<WaylandPictureSurface*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= kCompositorVersion)
        surface->compositor_ =
            static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, kCompositorVersion));
    else if (std::strcmp(interface, wl_subcompositor_interface.name) == 0)
        surface->subcompositor_ =
            static_cast<wl_subcompositor*>(wl_registry_bind(registry, name, &wl_subcompositor_interface, 1));
    else if (std::strcmp(interface, wl_shm_interface.name) == 0)
        surface->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}

WaylandPictureSurface::~WaylandPictureSurface()
{
    // Buffers go first, before the objects they came from; the final flush sends all the destroy
    // requests before the queue is destroyed.
    for (Buffer& buffer : buffers_)
        release(buffer);
    if (subsurface_)
        wl_subsurface_destroy(subsurface_);
    if (surface_)
        wl_surface_destroy(surface_);
    if (shm_)
        wl_shm_destroy(shm_);
    if (subcompositor_)
        wl_subcompositor_destroy(subcompositor_);
    if (compositor_)
        wl_compositor_destroy(compositor_);
    if (registry_)
        wl_registry_destroy(registry_);
    if (display_)
        wl_display_flush(display_);
    if (queue_)
        wl_event_queue_destroy(queue_);
}

void WaylandPictureSurface::release(Buffer& buffer)
{
    if (buffer.Handle)
        wl_buffer_destroy(buffer.Handle);
    if (buffer.Pixels)
        munmap(buffer.Pixels, buffer.Bytes);
    // A reset slot has no Handle, which freeBuffer prefers to reuse first.
    buffer = Buffer();
}

void WaylandPictureSurface::onBufferReleased(void* data, wl_buffer*)
{
    // data is the slot within buffers_, a fixed array, so the pointer stays valid.
    static_cast<Buffer*>(data)->Busy = false;
}

// A free buffer of that size, made anew where the free one has another.
WaylandPictureSurface::Buffer* WaylandPictureSurface::freeBuffer(QSize size)
{
    Buffer* free = nullptr;
    for (Buffer& buffer : buffers_) {
        if (buffer.Busy)
            continue;
        if (buffer.Size == size)
            return &buffer;
        // Prefers a slot with no buffer over one holding another size. With slots [busy, free
        // 800x600, empty] and a request for 640x480, the choice moves from the second slot to the
        // third, keeping the 800x600 buffer.
        if (!free || free->Handle)
            free = &buffer;
    }
    // All three slots busy: the caller skips the frame.
    if (!free)
        return nullptr;
    release(*free);
    // Four bytes per XRGB8888 pixel: 600x588 gives a stride of 2400 and 1,411,200 bytes.
    const std::size_t stride = 4 * std::size_t(size.width());
    const std::size_t bytes = stride * std::size_t(size.height());
    if (bytes > std::size_t(INT32_MAX)) // more than a pool holds
        return nullptr;
    const int fd = memfd_create("fluxel-picture", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // The memfd is sized before mapping, since mapping past its end fails.
    void* pixels = ftruncate(fd, off_t(bytes)) == 0 ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                                                    : MAP_FAILED;
    if (pixels == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    // The buffer outlives the pool and the descriptor, so both can be released at once.
    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, int(bytes));
    free->Handle = wl_shm_pool_create_buffer(pool, 0, size.width(), size.height(), int(stride), WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    free->Pixels = static_cast<std::uint8_t*>(pixels);
    free->Bytes = bytes;
    free->Size = size;
    static const wl_buffer_listener listener = {&WaylandPictureSurface::onBufferReleased};
    // The slot itself is the listener's data, read back in onBufferReleased.
    wl_buffer_add_listener(free->Handle, &listener, free);
    return free;
}

bool WaylandPictureSurface::show(const fluxel::HeightMap& map, const fluxel::RowColourer& colourer, QSize size,
                                 QPoint place, int scale)
{
    // Only events already queued are dispatched; this never blocks.
    wl_display_dispatch_queue_pending(display_, queue_); // the buffers released meanwhile
    // Clipped to the map: a size of 800x600 on a 600x588 map shows 600x588.
    const QSize shown = size.boundedTo(QSize(map.Width, map.Height));
    // An empty picture unmaps the surface and still counts as shown.
    if (shown.isEmpty()) {
        hide();
        return true;
    }
    Buffer* buffer = freeBuffer(shown);
    if (!buffer)
        return false;
    fluxel::ColourRegion(map, colourer, {0, 0, shown.width(), shown.height()}, buffer->Pixels,
                         4 * std::size_t(shown.width()));
    // The position is only sent when it changes.
    if (place != place_) {
        place_ = place;
        wl_subsurface_set_position(subsurface_, place.x(), place.y());
    }
    wl_surface_set_buffer_scale(surface_, scale);
    wl_surface_attach(surface_, buffer->Handle, 0, 0);
    // Damage in buffer pixels, so the scale needs no conversion here.
    wl_surface_damage_buffer(surface_, 0, 0, shown.width(), shown.height());
    wl_surface_commit(surface_);
    // Held until the compositor's release event clears it.
    buffer->Busy = true;
    // Sends the commit now instead of waiting for Qt's next flush.
    wl_display_flush(display_);
    return true;
}

void WaylandPictureSurface::hide()
{
    // Attaching no buffer unmaps the surface.
    wl_surface_attach(surface_, nullptr, 0, 0);
    wl_surface_commit(surface_);
    wl_display_flush(display_);
}
