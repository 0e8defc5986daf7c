/*
 * Draws on an X window through XCB. The constructor connects, takes the screen that DISPLAY names,
 * finds the target window (the root, a window given by id, or one it creates and maps), reads the
 * window's pixel format and makes a graphics context. resizeImage sizes the image to the window,
 * image() hands out its pixels, and show() sends them: through an attached shared-memory segment
 * when there is one, else in bands of PutImage requests. handleEvents, polled by the caller,
 * updates the window size, notes the window's end and clears busy() when the server has finished
 * reading a shared image. Errors about the window end it; any other X error or a broken connection
 * throws ConnectionLost.
 */
#include "x_canvas.h"

#include "picture_defaults.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>

namespace fluxel {

namespace {

// XCB's replies and errors are the caller's to free.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> Owned(T* pointer)
{
    // The deleter is std::free because XCB allocates replies and errors with malloc.
    return Reply<T>(pointer, &std::free);
}

std::string Hex(std::uint32_t id)
{
    char text[16];
    // A window id printed for messages; for example 4194311 becomes "0x400007".
    std::snprintf(text, sizeof text, "0x%x", unsigned(id));
    return text;
}

constexpr const char* kTitle = "fluxel-saver";
// WM_CLASS: instance and class name, each ending in a zero byte. Its own
// class, not the window program's "Fluxel", so that docks do not group them.
constexpr char kWindowClass[] = "fluxel-saver\0fluxel-saver";

} // namespace

XCanvas::XCanvas(const SaverOptions& options)
{
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        const char* display = std::getenv("DISPLAY");
        throw CanvasError(std::string("cannot open the display '") + (display ? display : "") + "'");
    }
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // screenNumber comes from DISPLAY (":0.1" gives 1); the rem check keeps the walk inside the
    // server's screen list.
    for (int i = 0; i < screenNumber && roots.rem > 0; ++i)
        xcb_screen_next(&roots);
    screen_ = roots.data;

    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection_, &xcb_shm_id);
    // Shared memory is used only when the extension is present and the socket is local; otherwise
    // the image is a plain vector.
    sharedMemoryOffered_ = shm && shm->present && serverIsLocal();
    // Recorded even without local shared memory; it stays 0 when the extension is absent, and
    // handleEvent treats 0 as "no completion events".
    if (shm && shm->present)
        completionEvent_ = std::uint8_t(shm->first_event + XCB_SHM_COMPLETION);

    try {
        findWindow(options);
    } catch (...) {
        // No destructor runs for an object not constructed.
        xcb_disconnect(connection_);
        throw;
    }

    gc_ = xcb_generate_id(connection_);
    const std::uint32_t noExposures = 0;
    // Turning graphics exposures off means this GC never asks for GraphicsExpose or NoExpose
    // events.
    xcb_create_gc(connection_, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    // The root window and a window given by id are shown already; only the window made here is
    // mapped.
    if (ownWindow_)
        xcb_map_window(connection_, window_);
    xcb_flush(connection_);
}

XCanvas::~XCanvas()
{
    if (!connection_)
        return;
    detachSharedImage();
    xcb_disconnect(connection_);
}

void XCanvas::findWindow(const SaverOptions& options)
{
    switch (options.Where) {
    case SaverOptions::Target::OwnWindow:
        createWindow();
        return;
    case SaverOptions::Target::Root:
        window_ = screen_->root;
        break;
    case SaverOptions::Target::Window:
        window_ = options.WindowId;
        break;
    case SaverOptions::Target::Background:
    case SaverOptions::Target::Overlay:
        throw std::logic_error("the Wayland layers have no X window");
    }
    // The error is fetched only so it can be freed; a missing window makes both replies null, and
    // that is what the check below tests.
    xcb_generic_error_t* error = nullptr;
    auto attributes = Owned(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window_), &error));
    auto geometry = Owned(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window_), nullptr));
    std::free(error);
    if (!attributes || !geometry)
        throw CanvasError("there is no window " + Hex(window_) + " on this display");
    // An InputOnly window has no pixels, so nothing drawn on it would show.
    if (attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
        throw CanvasError("the window " + Hex(window_) + " is InputOnly and cannot be drawn on");
    readPixelFormat(attributes->visual, geometry->depth,
                    window_ == screen_->root ? "the root window" : "the window " + Hex(window_));
    width_ = geometry->width;
    height_ = geometry->height;
    // Only this connection's mask for the window: its size and its end.
    const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, window_, XCB_CW_EVENT_MASK, &events);
}

void XCanvas::createWindow()
{
    // Read before the window exists, so an unusable root visual throws before anything is created.
    readPixelFormat(screen_->root_visual, screen_->root_depth, "the screen");
    ownWindow_ = true;
    width_ = kDesignPictureWidth;
    height_ = kDesignPictureHeight;
    window_ = xcb_generate_id(connection_);
    // XCB takes values in the order of their mask bits: BACK_PIXEL comes before EVENT_MASK, so the
    // black pixel goes first.
    const std::uint32_t values[] = {screen_->black_pixel,
                                    XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(connection_, screen_->root_depth, window_, screen_->root, 0, 0, std::uint16_t(width_),
                      std::uint16_t(height_), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);

    const auto atom = [&](const char* name) {
        auto reply = Owned(xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name), nullptr));
        // A failed intern gives None rather than throwing; the property calls then go out with
        // None.
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    const auto setText = [&](xcb_atom_t property, xcb_atom_t type, const char* text, std::size_t length) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, property, type, 8, std::uint32_t(length),
                            text);
    };
    setText(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, kTitle, std::strlen(kTitle));
    setText(atom("_NET_WM_NAME"), atom("UTF8_STRING"), kTitle, std::strlen(kTitle));
    // sizeof counts both zero bytes: 12 + 1 + 12 + 1 = 26, so each name in WM_CLASS keeps its
    // terminator.
    setText(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, kWindowClass, sizeof kWindowClass);
    // Taking part in WM_DELETE_WINDOW makes the window manager send a ClientMessage on close
    // instead of killing the connection; handleEvent turns it into ended_.
    deleteWindowAtom_ = atom("WM_DELETE_WINDOW");
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1,
                        &deleteWindowAtom_);
}

void XCanvas::readPixelFormat(xcb_visualid_t visual, std::uint8_t depth, const std::string& window)
{
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const xcb_visualtype_t* type = nullptr;
    // The visual may belong to any screen's depth list, so every screen is searched; the outer
    // loops stop once the inner one has found it.
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem > 0 && !type; xcb_screen_next(&screens)) {
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem > 0 && !type;
             xcb_depth_next(&depths)) {
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0; xcb_visualtype_next(&visuals)) {
                if (visuals.data->visual_id == visual) {
                    type = visuals.data;
                    break;
                }
            }
        }
    }
    // The pixmap format for the depth gives the image's bits per pixel and row padding; for
    // example depth 24 often has 32-bit pixels, padded to 32 bits.
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0; xcb_format_next(&formats)) {
        if (formats.data->depth == depth) {
            bitsPerPixel_ = formats.data->bits_per_pixel;
            scanlinePad_ = formats.data->scanline_pad;
        }
    }
    if (!type || type->_class != XCB_VISUAL_CLASS_TRUE_COLOR || (depth != 24 && depth != 32)) {
        static const char* const classes[] = {"StaticGray", "GrayScale",  "StaticColor",
                                              "PseudoColor", "TrueColor", "DirectColor"};
        // The index guard keeps an unexpected class number from reading past the six names.
        const std::string visualClass = type && type->_class < 6 ? classes[type->_class] : "unknown";
        throw CanvasError(window + " has a " + std::to_string(depth) + "-bit " + visualClass +
                          " visual; fluxel-saver draws only on 24- or 32-bit TrueColor");
    }
    format_.RedMask = type->red_mask;
    format_.GreenMask = type->green_mask;
    format_.BlueMask = type->blue_mask;
    // For example 32 bits per pixel give 4 bytes; a size that is not whole bytes is rejected just
    // below.
    format_.BytesPerPixel = bitsPerPixel_ / 8;
    // Byte order is the server's, from the connection setup, because images go to it as Z-format
    // bytes.
    format_.MostSignificantByteFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    format_.Depth = depth;
    if (const auto reason = UnsupportedReason(format_); reason || bitsPerPixel_ % 8 != 0)
        throw CanvasError(window + "'s " + std::to_string(depth) + "-bit TrueColor visual has " +
                          (reason ? *reason : std::to_string(bitsPerPixel_) + "-bit pixels") +
                          "; fluxel-saver cannot draw on it");
}

// Shared memory is only shared with a server on this machine: a connection
// over the network, even to a forwarded display on localhost, has its server
// elsewhere, so only a local socket counts.
bool XCanvas::serverIsLocal() const
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // Only a Unix-domain socket counts as local; TCP, even to localhost, does not.
    return getsockname(fileDescriptor(), reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
           address.ss_family == AF_UNIX;
}

void XCanvas::resizeImage()
{
    // A pad of 0 from a missing pixmap format falls back to 32 bits.
    const std::size_t padBits = std::size_t(scanlinePad_ > 0 ? scanlinePad_ : 32);
    // Rows are rounded up to the pad: 601 pixels at 24 bits = 14424 bits, rounded to 14432, which
    // is 1804 bytes instead of 1803.
    stride_ = (std::size_t(width_) * std::size_t(bitsPerPixel_) + padBits - 1) / padBits * padBits / 8;
    const std::size_t bytes = stride_ * std::size_t(height_);
    // The old image is freed first, so the old and new images never take up memory at the same
    // time.
    detachSharedImage();
    plainImage_.clear();
    plainImage_.shrink_to_fit();
    // If attaching fails, segment_ stays 0 and the plain vector below takes over.
    if (sharedMemoryOffered_)
        attachSharedImage(bytes);
    if (!segment_) {
        plainImage_.resize(bytes);
        pixels_ = plainImage_.data();
    }
    // Recording the size makes resized() false until the next ConfigureNotify differs.
    imageWidth_ = width_;
    imageHeight_ = height_;
}

void XCanvas::attachSharedImage(std::size_t bytes)
{
    // The segment is private to this process and readable and writable by its owner alone; the
    // server reaches it by id.
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return;
    void* memory = shmat(id, nullptr, 0);
    // shmat signals failure with (void*)-1, not null; the unused segment is removed before giving
    // up.
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return;
    }
    const xcb_shm_seg_t segment = xcb_generate_id(connection_);
    // A checked request waits for the server's answer, so a refused attach is known here rather
    // than as a later event.
    auto error = Owned(xcb_request_check(connection_, xcb_shm_attach_checked(connection_, segment, std::uint32_t(id), 0)));
    // Both sides attached (or the server failed to): the segment goes when they detach.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        shmdt(memory);
        // A server that refused once is not asked again; later resizes go straight to the plain
        // vector.
        sharedMemoryOffered_ = false;
        return;
    }
    segment_ = segment;
    sharedImage_ = memory;
    pixels_ = static_cast<std::uint8_t*>(memory);
}

void XCanvas::detachSharedImage()
{
    if (!segment_)
        return;
    xcb_shm_detach(connection_, segment_);
    // Flushing sends the detach now instead of leaving it queued for the next request.
    xcb_flush(connection_);
    shmdt(sharedImage_);
    segment_ = 0;
    sharedImage_ = nullptr;
    pixels_ = nullptr;
    // Cleared because the image that busy_ referred to is gone.
    busy_ = false;
}

void XCanvas::show()
{
    const auto width = std::uint16_t(imageWidth_);
    const auto height = std::uint16_t(imageHeight_);
    if (segment_) {
        // The completion event says when the server has read the image.
        xcb_shm_put_image(connection_, window_, gc_, width, height, 0, 0, width, height, 0, 0, std::uint8_t(format_.Depth),
                          XCB_IMAGE_FORMAT_Z_PIXMAP, 1, segment_, 0);
        busy_ = true;
    } else {
        // Bands of rows that each fit in one request (past its header).
        const std::size_t requestBytes = std::size_t(xcb_get_maximum_request_length(connection_)) * 4 - 32;
        // With 262108 bytes and a stride of 2400, each band holds 109 rows; a band is never
        // smaller than one row.
        const int bandRows = int(std::max<std::size_t>(1, requestBytes / stride_));
        for (int top = 0; top < imageHeight_; top += bandRows) {
            const int rows = std::min(bandRows, imageHeight_ - top);
            // Each band goes to the window at its own top row; the data starts that many strides
            // into the image.
            xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, width, std::uint16_t(rows), 0,
                          std::int16_t(top), 0, std::uint8_t(format_.Depth), std::uint32_t(stride_ * std::size_t(rows)),
                          pixels_ + stride_ * std::size_t(top));
        }
    }
    xcb_flush(connection_);
}

void XCanvas::handleEvents()
{
    // One read of what has arrived; then only what that read brought, as
    // each further read would be a system call that finds nothing.
    for (auto event = Owned(xcb_poll_for_event(connection_)); event;
         event = Owned(xcb_poll_for_queued_event(connection_)))
        handleEvent(*event);
    // Checked after the queue is drained, so events that arrived before the break are still
    // handled.
    if (xcb_connection_has_error(connection_))
        throw ConnectionLost("lost the connection to the X server");
}

void XCanvas::handleEvent(const xcb_generic_event_t& event)
{
    // The high bit marks events sent by another client, such as the window manager's
    // ClientMessage, and is masked off; type 0 is an error.
    const std::uint8_t type = event.response_type & 0x7F;
    if (type == 0) {
        const auto& error = reinterpret_cast<const xcb_generic_error_t&>(event);
        // Requests sent before the window's end was known fail on it.
        if ((error.error_code == XCB_WINDOW || error.error_code == XCB_DRAWABLE) && error.resource_id == window_) {
            ended_ = true;
            return;
        }
        // Any error not about the window is treated as fatal; major and minor codes name the
        // request.
        throw ConnectionLost("the X server refused request " + std::to_string(error.major_code) + "." +
                             std::to_string(error.minor_code) + " with error " + std::to_string(error.error_code));
    }
    if (completionEvent_ != 0 && type == completionEvent_) {
        busy_ = false;
        return;
    }
    switch (type) {
    case XCB_CONFIGURE_NOTIFY: {
        const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        // Only notices about the window itself change the size.
        if (configure.window == window_) {
            width_ = configure.width;
            height_ = configure.height;
        }
        break;
    }
    case XCB_DESTROY_NOTIFY:
        if (reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window == window_)
            ended_ = true;
        break;
    case XCB_CLIENT_MESSAGE: {
        const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
        // Only a 32-bit ClientMessage carrying WM_DELETE_WINDOW, and only on the window made here,
        // counts as a close.
        if (ownWindow_ && message.window == window_ && message.format == 32 &&
            message.data.data32[0] == deleteWindowAtom_)
            ended_ = true;
        break;
    }
    default:
        break;
    }
}

} // namespace fluxel
