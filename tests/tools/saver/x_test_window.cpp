// What the saver's tests do to windows on the X server of $DISPLAY:
//   x_test_window create WIDTHxHEIGHT [32]  makes and maps a window at the
//                                      screen's corner (of a 32-bit TrueColor
//                                      visual with alpha if asked), prints its
//                                      id, and keeps it until killed
//   x_test_window close ID             asks the window's owner to close it, as
//                                      a window manager does (WM_DELETE_WINDOW)
//   x_test_window destroy ID           destroys the window
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// A round trip: every request before it has been carried out.
void Sync(xcb_connection_t* connection)
{
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: x_test_window create WIDTHxHEIGHT [32] | close ID | destroy ID\n");
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "x_test_window: cannot open the display\n");
        return 1;
    }
    const std::string command = argv[1];
    if (command == "create") {
        unsigned width = 0, height = 0;
        if (std::sscanf(argv[2], "%ux%u", &width, &height) != 2)
            return 2;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        std::uint8_t depth = screen->root_depth;
        xcb_visualid_t visual = screen->root_visual;
        if (argc == 4) {
            depth = std::uint8_t(std::atoi(argv[3]));
            visual = 0;
            for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem > 0; xcb_depth_next(&depths)) {
                if (depths.data->depth != depth)
                    continue;
                for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0 && !visual;
                     xcb_visualtype_next(&visuals)) {
                    if (visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR)
                        visual = visuals.data->visual_id;
                }
            }
            if (!visual) {
                std::fprintf(stderr, "x_test_window: no %d-bit TrueColor visual\n", depth);
                return 1;
            }
        }
        // A visual other than the root's needs its own colormap and border.
        const xcb_colormap_t colormap = xcb_generate_id(connection);
        xcb_create_colormap(connection, XCB_COLORMAP_ALLOC_NONE, colormap, screen->root, visual);
        const xcb_window_t window = xcb_generate_id(connection);
        const std::uint32_t values[] = {0xFFFFFFFFu, 0, colormap};
        xcb_create_window(connection, depth, window, screen->root, 0, 0, std::uint16_t(width), std::uint16_t(height),
                          0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_COLORMAP, values);
        xcb_map_window(connection, window);
        Sync(connection);
        std::printf("0x%x\n", unsigned(window));
        std::fflush(stdout);
        while (xcb_generic_event_t* event = xcb_wait_for_event(connection))
            std::free(event);
        return 0;
    }
    const xcb_window_t window = xcb_window_t(std::strtoul(argv[2], nullptr, 0));
    if (command == "close") {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = Atom(connection, "WM_PROTOCOLS");
        message.data.data32[0] = Atom(connection, "WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    } else if (command == "destroy") {
        xcb_destroy_window(connection, window);
    } else {
        return 2;
    }
    Sync(connection);
    xcb_disconnect(connection);
    return 0;
}
