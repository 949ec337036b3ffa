// The X shared-memory present. On an X server that offers MIT-SHM, with a 24-bit true-colour
// visual laid out as Format_RGB32 (8 bits a channel, red highest, 32-bit pixels least significant
// byte first), a top-level's client image lives in a memory segment shared with the server, and
// presenting an area is one put request from that segment: no copy into Qt's backing store, and
// no round trip to the server before the next present (Qt's own shared-memory backing store
// waits for the server whenever it paints over an area it has just handed over, which a run
// does at every present). The server may read the segment while drawing goes on; what it then
// shows is a moment of the same drawing, and the next present shows the rest.
//
// Elsewhere (the offscreen platform, a remote server without shared memory, another visual, or
// QT_XCB_NO_MITSHM set) nothing here is used and the client widget paints through Qt as before.
// Kept apart from the window sources: the X headers' names stay out of the layer's other sources.
#include "platform/core_state.h"

#include <QGuiApplication>
#include <QImage>
#include <qguiapplication_platform.h>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

// One segment of image memory shared with the server.
struct SharedSegment {
    xcb_shm_seg_t id = 0;
    uchar* address = nullptr;
    std::size_t size = 0;
    bool mapped = false;       // from the server's file descriptor (munmap) or System V (shmdt)
    xcb_connection_t* connection = nullptr;   // the connection it is attached on
};

struct PresentState {
    bool probed = false;
    bool usable = false;
    bool fileDescriptors = false;   // MIT-SHM 1.2: the server creates the segment
    xcb_connection_t* connection = nullptr;
    std::vector<xcb_visualid_t> visuals;   // the 24-bit true-colour visuals laid out as RGB32
    xcb_gcontext_t copyGc = 0;
    xcb_gcontext_t whiteGc = 0;
    std::size_t maxRequestBytes = 0;
    std::unordered_map<const uchar*, SharedSegment*> segments;   // by the image's first pixel
};

PresentState& present() {
    static PresentState state;
    return state;
}

xcb_connection_t* qtConnection() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Collects the screen's visuals whose pixels are Format_RGB32's; true when its root visual is one.
bool collectRgb32Visuals(const xcb_screen_t* screen, std::vector<xcb_visualid_t>& visuals) {
    bool rootFits = false;
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths)) {
        if (depths.data->depth != 24) continue;
        for (auto v = xcb_depth_visuals_iterator(depths.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR || v.data->red_mask != 0xFF0000u ||
                v.data->green_mask != 0x00FF00u || v.data->blue_mask != 0x0000FFu)
                continue;
            visuals.push_back(v.data->visual_id);
            if (v.data->visual_id == screen->root_visual) rootFits = true;
        }
    }
    return rootFits && screen->root_depth == 24;
}

bool pixelsOf32Bits(const xcb_setup_t* setup) {
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == 24) return it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
    }
    return false;
}

SharedSegment* createSegment(std::size_t size) {
    PresentState& state = present();
    xcb_connection_t* c = state.connection;
    auto* segment = new SharedSegment;
    segment->size = size;
    segment->connection = c;
    segment->id = xcb_generate_id(c);
    if (state.fileDescriptors) {
        xcb_shm_create_segment_reply_t* reply = xcb_shm_create_segment_reply(
            c, xcb_shm_create_segment(c, segment->id, static_cast<std::uint32_t>(size), 0), nullptr);
        if (reply) {
            int* fds = xcb_shm_create_segment_reply_fds(c, reply);
            void* address = MAP_FAILED;
            if (reply->nfd == 1) address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fds[0], 0);
            for (int i = 0; i < reply->nfd; ++i) close(fds[i]);
            std::free(reply);
            if (address != MAP_FAILED) {
                segment->address = static_cast<uchar*>(address);
                segment->mapped = true;
                return segment;
            }
            xcb_shm_detach(c, segment->id);
        }
        segment->id = xcb_generate_id(c);
    }
    int shmId = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (shmId == -1) {
        delete segment;
        return nullptr;
    }
    void* address = shmat(shmId, nullptr, 0);
    // Marked for removal at once: it goes when both sides have detached, a crash included.
    shmctl(shmId, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) {
        delete segment;
        return nullptr;
    }
    // A server on another machine cannot attach: the check says so before anything is drawn.
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_shm_attach_checked(c, segment->id, static_cast<std::uint32_t>(shmId), 0));
    if (error) {
        std::free(error);
        shmdt(address);
        delete segment;
        return nullptr;
    }
    segment->address = static_cast<uchar*>(address);
    return segment;
}

void releaseSegment(SharedSegment* segment) {
    PresentState& state = present();
    // Once the application has gone, so has its connection, and the server has let go.
    if (segment->connection == state.connection && state.connection) {
        xcb_shm_detach(state.connection, segment->id);
        xcb_flush(state.connection);
    }
    if (segment->mapped) {
        munmap(segment->address, segment->size);
    } else {
        shmdt(segment->address);
    }
    delete segment;
}

void probe() {
    PresentState& state = present();
    state.probed = true;
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return;
    if (qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) return;
    xcb_connection_t* c = qtConnection();
    if (!c || xcb_connection_has_error(c)) return;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_shm_id);
    if (!extension || !extension->present) return;
    xcb_shm_query_version_reply_t* version = xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr);
    if (!version) return;
    state.fileDescriptors = version->major_version > 1 ||
                            (version->major_version == 1 && version->minor_version >= 2);
    std::free(version);
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || !pixelsOf32Bits(setup)) return;
    // A window may be opened on, or moved to, any of the server's screens: every one must fit.
    xcb_screen_t* first = nullptr;
    std::vector<xcb_visualid_t> visuals;
    for (auto it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it)) {
        if (!collectRgb32Visuals(it.data, visuals)) return;
        if (!first) first = it.data;
    }
    if (!first) return;
    state.connection = c;
    SharedSegment* trial = createSegment(4096);
    if (!trial) {
        state.connection = nullptr;
        return;
    }
    releaseSegment(trial);
    state.visuals = std::move(visuals);
    // Graphics contexts serve every drawable of their root and depth: one for the copies and
    // one that fills white where a window is wider than its image.
    const std::uint32_t noExposures[] = {0};
    state.copyGc = xcb_generate_id(c);
    xcb_create_gc(c, state.copyGc, first->root, XCB_GC_GRAPHICS_EXPOSURES, noExposures);
    const std::uint32_t white[] = {0xFFFFFFu, 0};
    state.whiteGc = xcb_generate_id(c);
    xcb_create_gc(c, state.whiteGc, first->root, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, white);
    state.maxRequestBytes = static_cast<std::size_t>(xcb_get_maximum_request_length(c)) * 4;
    state.usable = true;
}

// The image's rows y0 .. y0 + rows - 1 over a socket, for an image outside a segment.
void putRows(xcb_window_t window, const QImage& image, int y0, int rows) {
    PresentState& state = present();
    const std::size_t rowBytes = static_cast<std::size_t>(image.bytesPerLine());
    const std::size_t headroom = 64;   // the request's own fields
    const int perRequest = static_cast<int>(std::max<std::size_t>(1, (state.maxRequestBytes - headroom) / rowBytes));
    for (int y = y0; y < y0 + rows; y += perRequest) {
        int count = std::min(perRequest, y0 + rows - y);
        xcb_put_image(state.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, state.copyGc,
                      static_cast<std::uint16_t>(image.width()), static_cast<std::uint16_t>(count), 0,
                      static_cast<std::int16_t>(y), 0, 24, static_cast<std::uint32_t>(rowBytes * count),
                      image.constScanLine(y));
    }
}

}  // namespace

void forgetDirectPresent() {
    PresentState& state = present();
    if (state.usable) {
        xcb_free_gc(state.connection, state.copyGc);
        xcb_free_gc(state.connection, state.whiteGc);
        xcb_flush(state.connection);
    }
    // Images still alive keep their segments mapped; the server lets go with the connection.
    state = PresentState{};
}

bool directPresentAvailable() {
    if (!present().probed) probe();
    return present().usable;
}

bool directPresentFits(const QWidget* client) {
    PresentState& state = present();
    WId id = client->internalWinId();
    if (!state.usable || !id) return false;
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        state.connection, xcb_get_window_attributes(state.connection, static_cast<xcb_window_t>(id)), nullptr);
    if (!attributes) return false;
    bool fits = std::find(state.visuals.begin(), state.visuals.end(), attributes->visual) != state.visuals.end();
    std::free(attributes);
    return fits;
}

QImage createScreenImage(const QSize& size) {
    if (size.isEmpty() || !directPresentAvailable()) return QImage(size, QImage::Format_RGB32);
    const qsizetype stride = static_cast<qsizetype>(size.width()) * 4;
    SharedSegment* segment = createSegment(static_cast<std::size_t>(stride) * size.height());
    if (!segment) return QImage(size, QImage::Format_RGB32);
    present().segments[segment->address] = segment;
    // The segment goes with the last image sharing its pixels.
    return QImage(
        segment->address, size.width(), size.height(), stride, QImage::Format_RGB32,
        [](void* info) {
            auto* s = static_cast<SharedSegment*>(info);
            present().segments.erase(s->address);
            releaseSegment(s);
        },
        segment);
}

void presentDirect(const QWidget* client, const QImage& image, const QRect& area) {
    PresentState& state = present();
    WId id = client->internalWinId();
    if (!state.usable || !id || area.isEmpty()) return;
    const auto window = static_cast<xcb_window_t>(id);
    QRect inImage = area.intersected(image.rect());
    if (!inImage.isEmpty()) {
        auto found = state.segments.find(image.constBits());
        if (found != state.segments.end() && image.bytesPerLine() == image.width() * 4) {
            xcb_shm_put_image(state.connection, window, state.copyGc,
                              static_cast<std::uint16_t>(image.width()), static_cast<std::uint16_t>(image.height()),
                              static_cast<std::uint16_t>(inImage.x()), static_cast<std::uint16_t>(inImage.y()),
                              static_cast<std::uint16_t>(inImage.width()), static_cast<std::uint16_t>(inImage.height()),
                              static_cast<std::int16_t>(inImage.x()), static_cast<std::int16_t>(inImage.y()), 24,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, 0, found->second->id, 0);
        } else {
            putRows(window, image, inImage.y(), inImage.height());
        }
    }
    QRegion rest = QRegion(area) - QRegion(inImage);
    for (const QRect& r : rest) {
        xcb_rectangle_t box{static_cast<std::int16_t>(r.x()), static_cast<std::int16_t>(r.y()),
                            static_cast<std::uint16_t>(r.width()), static_cast<std::uint16_t>(r.height())};
        xcb_poly_fill_rectangle(state.connection, window, state.whiteGc, 1, &box);
    }
    xcb_flush(state.connection);
}

}  // namespace platform
