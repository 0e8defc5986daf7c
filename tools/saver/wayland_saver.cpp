/*
 * Shows the saver on Wayland through wlr-layer-shell, with one layer surface covering each output,
 * in the background layer or, for --overlay, the overlay layer. WaylandSaver binds the globals,
 * keeps an Output for each wl_output, and makes its layer surface once the output's scale is
 * known. The compositor's configure gives each surface its size, and each frame callback lets
 * run() draw the output's ColourFlow into one of two wl_shm buffers sharing one memfd mapping.
 * Listeners turns libwayland's callbacks into changes of that state. run() loops, drawing what is
 * due and waiting on the socket, until a key press, a button press or a far pointer move sets
 * userBack_, which only the seat bound for --overlay can deliver.
 */
#include "wayland_saver.h"

#include "canvas_errors.h"
#include "colour_flow.h"
#include "pointer_travel.h"

#include "wlr-layer-shell-unstable-v1-client.h"

#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

namespace fluxel {

namespace {

using namespace std::chrono;

// wl_shm's XRGB8888, which every compositor takes: blue, green, red and a
// byte it ignores, which carries each pixel's map value.
constexpr PixelFormat kShmFormat{0xFF0000, 0xFF00, 0xFF, 4, false, 24};

// The layer surfaces' namespace, by which compositors' rules can name them.
constexpr const char* kNamespace = "fluxel-saver";

class WaylandSaver;

// One of an output's two wl_buffers and where its pixels lie in the shared mapping. Busy is set
// when the buffer is attached and cleared by the release event, and draw picks only a buffer that
// is not Busy.
struct ShmBuffer {
    wl_buffer* Handle = nullptr;
    std::uint8_t* Pixels = nullptr;
    bool Busy = false;         // the compositor may still read it
    std::uint64_t Picture = 0; // the picture it holds a moment of
};

// An output, its layer surface and the picture flowing on it.
struct Output {
    // Outputs are held by unique_ptr, so the addresses given to listeners, the Output and the
    // ShmBuffers in its array, stay put as outputs_ grows.
    Output(WaylandSaver& saver, const SaverOptions& options) : Saver(saver), Flow(options) {}

    WaylandSaver& Saver;
    std::uint32_t Name = 0; // the registry's
    wl_output* Handle = nullptr;
    // Set by the output's scale event and kept at least 1. The buffers are Scale times the surface
    // size.
    std::int32_t Scale = 1;
    bool Announced = false; // its first round of events has ended
    wl_surface* Surface = nullptr;
    zwlr_layer_surface_v1* Layer = nullptr;
    int Width = 0; // surface coordinates, as the compositor configured it
    int Height = 0;
    // The compositor asked for a frame (or none has been drawn yet).
    bool FrameWanted = false;
    wl_callback* Frame = nullptr;

    // Two buffers in one shared mapping, made anew only for a new size.
    std::uint8_t* Memory = nullptr;
    std::size_t Bytes = 0;
    int BufferWidth = 0;
    int BufferHeight = 0;
    std::array<ShmBuffer, 2> Buffers;

    ColourFlow Flow;

    // Buffer pixels: a 1280 by 720 surface on an output of scale 2 takes 2560 by 1440 pixel
    // buffers.
    int pixelWidth() const { return Width * Scale; }
    int pixelHeight() const { return Height * Scale; }
    ShmBuffer* freeBuffer();
    bool readyToDraw();
};

class WaylandSaver {
public:
    WaylandSaver(const SaverOptions& options, const Palette& chosenPalette);
    ~WaylandSaver();
    WaylandSaver(const WaylandSaver&) = delete;
    WaylandSaver& operator=(const WaylandSaver&) = delete;

    void run();

private:
    friend struct Listeners;

    void setUp();
    void disconnect();
    void addGlobal(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
    void removeGlobal(std::uint32_t name);
    void createLayerSurface(Output& output);
    void destroySurface(Output& output);
    void destroyBuffers(Output& output);
    void makeBuffers(Output& output);
    void draw(Output& output, SaverClock::time_point now);
    void waitForEvents(int timeoutMilliseconds);
    void roundtrip();
    [[noreturn]] void connectionLost();

    const SaverOptions& options_;
    // Decides the layer, keyboard interactivity and whether a seat is bound at all; with
    // --background no input is listened to.
    bool overlay_;
    // Shared by every output: each Flow.start in run() draws its picture from this one source.
    PictureSource pictures_;

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    std::vector<std::unique_ptr<Output>> outputs_; // in the order the compositor announced them
    // Stays false through setUp's first two roundtrips, so output events that arrive then make no
    // surface yet.
    bool layerShellFound_ = false; // layer surfaces may be made

    // --overlay: whether the user is back.
    PointerTravel pointerTravel_;
    bool userBack_ = false;
};

ShmBuffer* Output::freeBuffer()
{
    for (ShmBuffer& buffer : Buffers) {
        if (!buffer.Busy)
            return &buffer;
    }
    return nullptr;
}

bool Output::readyToDraw()
{
    // Drawing needs a layer surface, a configured nonzero size and a frame request. Before any
    // buffers exist, draw makes them. Otherwise one buffer must have been released; with both busy
    // the output waits for a release event.
    return Layer && Width > 0 && Height > 0 && FrameWanted && (!Memory || freeBuffer());
}

// libwayland calls plain functions; each hands its event to the saver or
// the output it was registered with.
struct Listeners {
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version)
    {
        static_cast<WaylandSaver*>(data)->addGlobal(registry, name, interface, version);
    }
    static void globalRemove(void* data, wl_registry*, std::uint32_t name)
    {
        static_cast<WaylandSaver*>(data)->removeGlobal(name);
    }
    static constexpr wl_registry_listener kRegistry{global, globalRemove};

    static void outputGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                               std::int32_t, const char*, const char*, std::int32_t)
    {
    }
    static void outputMode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}
    // The surface comes once the output has told its scale: its first
    // picture is then made at the size it keeps.
    static void outputDone(void* data, wl_output*)
    {
        auto& output = *static_cast<Output*>(data);
        output.Announced = true;
        // A later done event finds the surface there and makes none; after the compositor has
        // closed the layer, Surface is null and the next done makes a new one. Until setUp has
        // seen the layer shell, createLayerSurface returns at once.
        if (!output.Surface)
            output.Saver.createLayerSurface(output);
    }
    static void outputScale(void* data, wl_output*, std::int32_t factor)
    {
        // A factor below 1 is taken as 1, which keeps the pixel sizes and the buffer scale
        // positive.
        static_cast<Output*>(data)->Scale = std::max(1, factor);
    }
    static void outputName(void*, wl_output*, const char*) {}
    static void outputDescription(void*, wl_output*, const char*) {}
    static constexpr wl_output_listener kOutput{outputGeometry, outputMode,  outputDone,
                                                outputScale,    outputName, outputDescription};

    static void layerConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t width,
                               std::uint32_t height)
    {
        auto& output = *static_cast<Output*>(data);
        // Every configure is acknowledged, including one that changes nothing.
        zwlr_layer_surface_v1_ack_configure(layer, serial);
        // Width is 0 only before a surface's first configure, since destroySurface resets it, so
        // only that configure may draw without a frame callback. Later ones just change the size,
        // which run() and draw() pick up at the next frame.
        if (output.Width == 0)
            output.FrameWanted = true; // the first frame waits for nothing
        output.Width = int(width);
        output.Height = int(height);
    }
    static void layerClosed(void* data, zwlr_layer_surface_v1*)
    {
        // Only the surface and its buffers go; the Output and its wl_output stay, so a later done
        // event can make a new surface.
        auto& output = *static_cast<Output*>(data);
        output.Saver.destroySurface(output);
    }
    static constexpr zwlr_layer_surface_v1_listener kLayer{layerConfigure, layerClosed};

    static void frameDone(void* data, wl_callback* callback, std::uint32_t)
    {
        auto& output = *static_cast<Output*>(data);
        // A frame callback fires once, so it is destroyed here and Frame cleared; otherwise
        // destroySurface would destroy it again.
        wl_callback_destroy(callback);
        output.Frame = nullptr;
        output.FrameWanted = true;
    }
    static constexpr wl_callback_listener kFrame{frameDone};

    static void bufferRelease(void* data, wl_buffer*)
    {
        // data is the ShmBuffer inside its Output's array, as registered in makeBuffers.
        static_cast<ShmBuffer*>(data)->Busy = false;
    }
    static constexpr wl_buffer_listener kBuffer{bufferRelease};

    static void seatCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities)
    {
        // A keyboard or pointer plugged in later counts as well; one gone
        // leaves an inert object behind.
        auto& saver = *static_cast<WaylandSaver*>(data);
        const bool keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
        if (keyboard && !saver.keyboard_) {
            saver.keyboard_ = wl_seat_get_keyboard(seat);
            wl_keyboard_add_listener(saver.keyboard_, &kKeyboard, &saver);
        } else if (!keyboard && saver.keyboard_) {
            wl_keyboard_destroy(saver.keyboard_);
            saver.keyboard_ = nullptr;
        }
        const bool pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
        if (pointer && !saver.pointer_) {
            saver.pointer_ = wl_seat_get_pointer(seat);
            wl_pointer_add_listener(saver.pointer_, &kPointer, &saver);
        } else if (!pointer && saver.pointer_) {
            wl_pointer_destroy(saver.pointer_);
            saver.pointer_ = nullptr;
            // The entry point goes with the pointer, so a pointer that comes back starts again
            // from an enter event.
            saver.pointerTravel_.left();
        }
    }
    static void seatName(void*, wl_seat*, const char*) {}
    static constexpr wl_seat_listener kSeat{seatCapabilities, seatName};

    // The keymap's file descriptor is handed to the client, which must close it; key presses are
    // counted without reading a keymap.
    static void keymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) { close(fd); }
    static void keyboardEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
    static void keyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
    static void key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t state)
    {
        // Only presses count, so releasing a key that was already held when the overlay appeared
        // does not end the saver.
        if (state == WL_KEYBOARD_KEY_STATE_PRESSED)
            static_cast<WaylandSaver*>(data)->userBack_ = true;
    }
    static void modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                          std::uint32_t)
    {
    }
    static void repeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
    static constexpr wl_keyboard_listener kKeyboard{keymap, keyboardEnter, keyboardLeave, key, modifiers, repeatInfo};

    // The cursor is hidden over the surfaces.
    static void pointerEnter(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface*, wl_fixed_t x,
                             wl_fixed_t y)
    {
        // A null surface hides the cursor, and the request needs the serial of this enter.
        wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
        // The entry point is where the surface found the pointer, not a sign of the user, so it
        // only sets the start for movedFar.
        static_cast<WaylandSaver*>(data)->pointerTravel_.entered(wl_fixed_to_double(x), wl_fixed_to_double(y));
    }
    static void pointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface*)
    {
        static_cast<WaylandSaver*>(data)->pointerTravel_.left();
    }
    static void pointerMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y)
    {
        auto& saver = *static_cast<WaylandSaver*>(data);
        // With kSlack 8: after an enter at (100, 100), a move to (105, 106) is about 7.8 away and
        // ignored, and one to (106, 106) is about 8.5 away and ends the saver. An enter on another
        // output's surface sets a new start.
        if (saver.pointerTravel_.movedFar(wl_fixed_to_double(x), wl_fixed_to_double(y)))
            saver.userBack_ = true;
    }
    static void pointerButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t,
                              std::uint32_t state)
    {
        if (state == WL_POINTER_BUTTON_STATE_PRESSED)
            static_cast<WaylandSaver*>(data)->userBack_ = true;
    }
    static void pointerAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
    static void pointerFrame(void*, wl_pointer*) {}
    static void pointerAxisSource(void*, wl_pointer*, std::uint32_t) {}
    static void pointerAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
    static void pointerAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
    static constexpr wl_pointer_listener kPointer{
        pointerEnter, pointerLeave,      pointerMotion,   pointerButton,       pointerAxis,
        pointerFrame, pointerAxisSource, pointerAxisStop, pointerAxisDiscrete, pointerAxisDiscrete};
};

WaylandSaver::WaylandSaver(const SaverOptions& options, const Palette& chosenPalette)
    : options_(options), overlay_(options.Where == SaverOptions::Target::Overlay), pictures_(options, chosenPalette)
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    // Only for messages: wl_display_connect(nullptr) reads WAYLAND_DISPLAY itself and falls back
    // to wayland-0.
    const std::string display = name && *name ? name : "wayland-0";
    // libwayland would say so on standard error beside the saver's own message.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An absolute WAYLAND_DISPLAY path or a WAYLAND_SOCKET descriptor works without
    // XDG_RUNTIME_DIR, so the missing directory is reported only when neither is there.
    if ((!runtime || !*runtime) && !display.starts_with('/') && !std::getenv("WAYLAND_SOCKET"))
        throw CanvasError("cannot connect to the Wayland display '" + display + "': XDG_RUNTIME_DIR is not set");
    display_ = wl_display_connect(nullptr);
    if (!display_)
        throw CanvasError("cannot connect to the Wayland display '" + display + "'");
    try {
        setUp();
    } catch (...) {
        // No destructor runs for an object not constructed.
        disconnect();
        throw;
    }
}

void WaylandSaver::setUp()
{
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &Listeners::kRegistry, this);
    roundtrip(); // the globals
    // Checked after the first roundtrip, by which time every global has been offered and bound by
    // addGlobal.
    if (!layerShell_) {
        throw CanvasError(
            "this Wayland compositor offers no wlr-layer-shell (zwlr_layer_shell_v1), which --background and "
            "--overlay need (sway, KDE Plasma, Hyprland and other wlroots compositors have it; GNOME and "
            "weston do not); there, run fluxel in full screen (F11) or open a page of fluxel-render (.html)");
    }
    if (!compositor_ || !shm_)
        throw CanvasError("this Wayland compositor offers no wl_compositor or wl_shm to draw with");
    // The outputs' scales, then their surfaces' first sizes: the first
    // pictures are made in the order the outputs were announced.
    roundtrip();
    // Set only now, so the surfaces are made by the loop below in outputs_ order, not by done
    // events in the order they arrived during the roundtrip.
    layerShellFound_ = true;
    for (const auto& output : outputs_) {
        // Version 1 outputs send no done event, so they get a surface without being announced; a
        // version 2 output not yet announced gets one from its own done event later.
        if (!output->Surface && (output->Announced || wl_output_get_version(output->Handle) < 2))
            createLayerSurface(*output);
    }
    // Brings each new surface's first configure, so run() starts with known sizes.
    roundtrip();
}

WaylandSaver::~WaylandSaver()
{
    disconnect();
}

// Every object goes before the connection: libwayland frees only what it
// is asked to.
void WaylandSaver::disconnect()
{
    // Surfaces and buffers go before their wl_output, the outputs before the input objects and
    // globals, and the registry just before the display.
    for (const auto& output : outputs_) {
        destroySurface(*output);
        wl_output_destroy(output->Handle);
    }
    outputs_.clear();
    if (keyboard_)
        wl_keyboard_destroy(keyboard_);
    if (pointer_)
        wl_pointer_destroy(pointer_);
    if (seat_)
        wl_seat_destroy(seat_);
    if (layerShell_)
        zwlr_layer_shell_v1_destroy(layerShell_);
    if (shm_)
        wl_shm_destroy(shm_);
    if (compositor_)
        wl_compositor_destroy(compositor_);
    if (registry_)
        wl_registry_destroy(registry_);
    // Also reached from the constructor's catch, with display_ connected but any global possibly
    // still null, which is why each one is checked.
    wl_display_disconnect(display_);
}

void WaylandSaver::addGlobal(wl_registry* registry, std::uint32_t name, const char* interface,
                             std::uint32_t version)
{
    const std::string_view offered = interface;
    if (offered == wl_compositor_interface.name) {
        // Version 3 for the buffer scale.
        compositor_ = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, std::min(version, 3u)));
    } else if (offered == wl_shm_interface.name) {
        shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (offered == zwlr_layer_shell_v1_interface.name) {
        layerShell_ = static_cast<zwlr_layer_shell_v1*>(
            wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1));
    } else if (offered == wl_seat_interface.name && overlay_ && !seat_) {
        seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        wl_seat_add_listener(seat_, &Listeners::kSeat, this);
    } else if (offered == wl_output_interface.name) {
        auto output = std::make_unique<Output>(*this, options_);
        output->Name = name;
        // Version 2 for the scale and the end of each round of events.
        output->Handle = static_cast<wl_output*>(
            wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 2u)));
        wl_output_add_listener(output->Handle, &Listeners::kOutput, output.get());
        // The Output is in outputs_ before its events can arrive, and its address stays the same
        // as the vector grows.
        outputs_.push_back(std::move(output));
        // A version 1 output offered after setUp would never send done, so its surface is made
        // here; version 2 outputs wait for outputDone.
        if (version < 2 && layerShellFound_)
            createLayerSurface(*outputs_.back());
    }
}

void WaylandSaver::removeGlobal(std::uint32_t name)
{
    // Only outputs are tracked by name; the removal of any other global is ignored.
    const auto gone = std::find_if(outputs_.begin(), outputs_.end(),
                                   [&](const std::unique_ptr<Output>& output) { return output->Name == name; });
    if (gone == outputs_.end())
        return;
    destroySurface(**gone);
    wl_output_destroy((*gone)->Handle);
    outputs_.erase(gone);
}

void WaylandSaver::createLayerSurface(Output& output)
{
    if (!layerShellFound_)
        return; // the constructor refuses a compositor without the layer shell
    output.Surface = wl_compositor_create_surface(compositor_);
    // Each surface is tied to its own output rather than left for the compositor to place.
    output.Layer = zwlr_layer_shell_v1_get_layer_surface(
        layerShell_, output.Surface, output.Handle,
        overlay_ ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY : ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, kNamespace);
    zwlr_layer_surface_v1_add_listener(output.Layer, &Listeners::kLayer, &output);
    // The whole output, beneath or over any panel, at the size the compositor gives.
    zwlr_layer_surface_v1_set_anchor(output.Layer,
                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                         ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // A size of 0 by 0 with all four anchors asks the compositor to choose the size, which arrives
    // in configure.
    zwlr_layer_surface_v1_set_size(output.Layer, 0, 0);
    // An exclusive zone of -1 keeps other surfaces' reserved areas, such as panels', from moving
    // or shrinking this one.
    zwlr_layer_surface_v1_set_exclusive_zone(output.Layer, -1);
    if (overlay_)
        zwlr_layer_surface_v1_set_keyboard_interactivity(output.Layer, 1);
    // This first commit carries no buffer; it asks for the configure that brings the size.
    wl_surface_commit(output.Surface);
}

void WaylandSaver::destroySurface(Output& output)
{
    // Buffers go first, and the layer surface goes before its wl_surface.
    destroyBuffers(output);
    if (output.Frame)
        wl_callback_destroy(output.Frame);
    if (output.Layer)
        zwlr_layer_surface_v1_destroy(output.Layer);
    if (output.Surface)
        wl_surface_destroy(output.Surface);
    output.Frame = nullptr;
    output.Layer = nullptr;
    output.Surface = nullptr;
    // The reset leaves readyToDraw false until a new surface has been configured.
    output.FrameWanted = false;
    output.Width = output.Height = 0;
}

void WaylandSaver::destroyBuffers(Output& output)
{
    for (ShmBuffer& buffer : output.Buffers) {
        if (buffer.Handle)
            wl_buffer_destroy(buffer.Handle);
        // Resetting clears Busy and Picture, so the next pair starts free.
        buffer = ShmBuffer{};
    }
    if (output.Memory)
        munmap(output.Memory, output.Bytes);
    output.Memory = nullptr;
    output.Bytes = 0;
    output.BufferWidth = output.BufferHeight = 0;
}

void WaylandSaver::makeBuffers(Output& output)
{
    destroyBuffers(output);
    const int width = output.pixelWidth();
    const int height = output.pixelHeight();
    // For example, 1920 by 1080 pixels gives a stride of 7680 bytes, 8,294,400 bytes a buffer and
    // 16,588,800 for the pair.
    const std::size_t stride = std::size_t(width) * 4;
    const std::size_t oneBuffer = stride * std::size_t(height);
    const std::size_t bytes = 2 * oneBuffer;
    // The pool size, offsets and stride go to the compositor as 32-bit signed integers, so
    // anything larger is refused as out of memory.
    if (stride > std::size_t(INT32_MAX) || bytes > std::size_t(INT32_MAX))
        throw std::bad_alloc();
    const int fd = memfd_create("fluxel-saver", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(bytes)) != 0) {
        if (fd >= 0)
            close(fd);
        throw std::bad_alloc();
    }
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        close(fd);
        throw std::bad_alloc();
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, std::int32_t(bytes));
    close(fd); // the pool keeps its own
    output.Memory = static_cast<std::uint8_t*>(memory);
    output.Bytes = bytes;
    output.BufferWidth = width;
    output.BufferHeight = height;
    for (std::size_t i = 0; i < output.Buffers.size(); ++i) {
        ShmBuffer& buffer = output.Buffers[i];
        // The second buffer starts one buffer in, right after the first, with the same size and
        // stride.
        buffer.Handle = wl_shm_pool_create_buffer(pool, std::int32_t(i * oneBuffer), width, height,
                                                  std::int32_t(stride), WL_SHM_FORMAT_XRGB8888);
        buffer.Pixels = output.Memory + i * oneBuffer;
        wl_buffer_add_listener(buffer.Handle, &Listeners::kBuffer, &buffer);
    }
    wl_shm_pool_destroy(pool); // the buffers keep it
}

void WaylandSaver::draw(Output& output, SaverClock::time_point now)
{
    // A new size, from a configure or a scale, means new buffers; this also makes the first pair.
    if (output.BufferWidth != output.pixelWidth() || output.BufferHeight != output.pixelHeight())
        makeBuffers(output);
    // Not null here: readyToDraw found a free buffer, or there was no mapping and makeBuffers has
    // just made two free ones.
    ShmBuffer& buffer = *output.freeBuffer();
    const PixelImage image{buffer.Pixels, std::size_t(output.BufferWidth) * 4, output.BufferWidth,
                           output.BufferHeight, kShmFormat};
    // The flag is true exactly when this buffer last held a moment of the picture now flowing.
    output.Flow.draw(image, buffer.Picture == output.Flow.pictureNumber(), now);
    buffer.Picture = output.Flow.pictureNumber();
    buffer.Busy = true;

    // The buffer scale lets the compositor show the Scale times larger buffer at the surface's
    // size.
    wl_surface_set_buffer_scale(output.Surface, output.Scale);
    wl_surface_attach(output.Surface, buffer.Handle, 0, 0);
    // Damage of INT32_MAX by INT32_MAX covers the whole surface, whatever its size.
    wl_surface_damage(output.Surface, 0, 0, INT32_MAX, INT32_MAX);
    // The next frame when the compositor wants one: never while the
    // surface is covered or its screen is off.
    output.Frame = wl_surface_frame(output.Surface);
    wl_callback_add_listener(output.Frame, &Listeners::kFrame, &output);
    output.FrameWanted = false;
    wl_surface_commit(output.Surface);
}

void WaylandSaver::run()
{
    // Only overlay input sets userBack_, so with --background the loop ends only by an exception
    // such as a lost connection.
    while (!userBack_) {
        const auto now = SaverClock::now();
        auto wakeUp = SaverClock::time_point::max();
        for (const auto& entry : outputs_) {
            Output& output = *entry;
            if (!output.readyToDraw())
                continue;
            ColourFlow& flow = output.Flow;
            // A new picture starts when there is none yet, when the output's pixel size differs
            // from the flow's, or when now reaches nextPicture.
            if (!flow.hasPicture() || flow.width() != output.pixelWidth() || flow.height() != output.pixelHeight() ||
                now >= flow.nextPicture())
                flow.start(pictures_, output.pixelWidth(), output.pixelHeight(), now);
            // An output draws only when a tick is due. Otherwise the earlier of its next tick and
            // next picture bounds the wait. An output that is not ready adds nothing to the wait,
            // because it waits for a configure, frame or release event.
            if (now >= flow.nextTick())
                draw(output, now);
            else
                wakeUp = std::min(wakeUp, std::min(flow.nextTick(), flow.nextPicture()));
        }
        int timeout = -1; // until the compositor sends something
        if (wakeUp != SaverClock::time_point::max())
            timeout = int(ceil<milliseconds>(std::max(wakeUp - SaverClock::now(), SaverClock::duration::zero())).count());
        waitForEvents(timeout);
    }
}

// Sends what is queued without blocking: a compositor that has stopped
// reading leaves the rest queued, and the wait is for it to take more.
void WaylandSaver::waitForEvents(int timeoutMilliseconds)
{
    // libwayland lets a read be prepared only when the queue is empty, so queued events are
    // dispatched until prepare_read succeeds. From then on every path must end in read_events or
    // cancel_read.
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0)
            connectionLost();
    }
    pollfd connection{wl_display_get_fd(display_), POLLIN, 0};
    // EAGAIN means the socket is full; the poll then also wakes when it can be written, and the
    // next call flushes again.
    if (wl_display_flush(display_) < 0) {
        if (errno != EAGAIN) {
            wl_display_cancel_read(display_);
            connectionLost();
        }
        connection.events |= POLLOUT;
    }
    // Events are read only when the socket has input or has failed; a timeout or mere writability
    // cancels the prepared read.
    if (poll(&connection, 1, timeoutMilliseconds) > 0 && (connection.revents & (POLLIN | POLLERR | POLLHUP))) {
        if (wl_display_read_events(display_) < 0)
            connectionLost();
    } else {
        wl_display_cancel_read(display_);
    }
    // The listeners above run here, on the events just read.
    if (wl_display_dispatch_pending(display_) < 0)
        connectionLost();
}

void WaylandSaver::roundtrip()
{
    if (wl_display_roundtrip(display_) < 0)
        connectionLost();
}

void WaylandSaver::connectionLost()
{
    const int error = wl_display_get_error(display_);
    // EPROTO means the compositor sent a protocol error, so its code and the object's interface
    // are reported instead of a system error.
    if (error == EPROTO) {
        const wl_interface* interface = nullptr;
        const std::uint32_t code = wl_display_get_protocol_error(display_, &interface, nullptr);
        throw ConnectionLost(std::string("the Wayland compositor ended the connection with error ") +
                             std::to_string(code) + " on " + (interface ? interface->name : "an object"));
    }
    // An error of 0 is reported as EPIPE.
    throw ConnectionLost(std::string("lost the connection to the Wayland compositor: ") +
                         std::strerror(error ? error : EPIPE));
}

} // namespace

void RunOnWayland(const SaverOptions& options, const Palette& chosenPalette)
{
    // The saver disconnects when it goes out of scope, after run returns or throws.
    WaylandSaver saver(options, chosenPalette);
    saver.run();
}

} // namespace fluxel
