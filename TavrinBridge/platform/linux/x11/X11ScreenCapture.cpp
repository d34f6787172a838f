#include "platform/linux/x11/X11ScreenCapture.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <vector>

#include "platform/linux/x11/PixelFormat.hpp"

namespace daridu::x11 {

// A System V shared memory segment attached to this process and to the X server. Marked for
// removal at once, so it goes when both detach, even if the agent is killed.
class ShmSegment {
  public:
    static std::unique_ptr<ShmSegment> make(const XcbConnection& connection, std::size_t size) {
        const int id = ::shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (id < 0) return nullptr;
        void* address = ::shmat(id, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            ::shmctl(id, IPC_RMID, nullptr);
            return nullptr;
        }
        std::unique_ptr<ShmSegment> segment(new ShmSegment(connection, address, size));
        const xcb_shm_seg_t seg = xcb_generate_id(connection.get());
        XcbPtr<xcb_generic_error_t> error(xcb_request_check(
            connection.get(), xcb_shm_attach_checked(connection.get(), seg, id, 0)));
        ::shmctl(id, IPC_RMID, nullptr);
        if (error) return nullptr;
        segment->seg_ = seg;
        return segment;
    }

    ~ShmSegment() {
        if (seg_ != 0) {
            xcb_shm_detach(connection_.get(), seg_);
            xcb_flush(connection_.get());
        }
        ::shmdt(address_);
    }
    ShmSegment(const ShmSegment&) = delete;
    ShmSegment& operator=(const ShmSegment&) = delete;

    xcb_shm_seg_t id() const { return seg_; }
    const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(address_); }
    std::size_t size() const { return size_; }

  private:
    ShmSegment(const XcbConnection& connection, void* address, std::size_t size)
        : connection_(connection), address_(address), size_(size) {}

    const XcbConnection& connection_;
    void* address_;
    std::size_t size_;
    xcb_shm_seg_t seg_ = 0;
};

namespace {

bool serverSharesMemory(xcb_connection_t* connection) {
    XcbPtr<xcb_shm_query_version_reply_t> reply(
        xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr));
    return reply != nullptr;
}

ScreenImage convert(const PixelFormat& format, const std::uint8_t* data, int width, int height,
                    std::shared_ptr<std::vector<std::uint32_t>> pixels) {
    const std::size_t line = format.bytesPerLine(width);
    for (int y = 0; y < height; ++y)
        format.convertRow(data + line * static_cast<std::size_t>(y), width,
                          pixels->data() + static_cast<std::size_t>(y) * width);
    return ScreenImage{width, height, static_cast<std::size_t>(width), std::move(pixels)};
}

}  // namespace

X11ScreenCapture::X11ScreenCapture(std::shared_ptr<XcbConnection> connection, Method method)
    : connection_(std::move(connection)) {
    shmUsable_ = method == Method::Automatic && serverSharesMemory(connection_->get());
}

X11ScreenCapture::~X11ScreenCapture() = default;

std::optional<X11ScreenCapture::Area> X11ScreenCapture::screenArea() const {
    // Asked each time: RandR may have resized the screen since the connection was made.
    xcb_connection_t* c = connection_->get();
    XcbPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, connection_->root()), nullptr));
    if (!geometry || geometry->width == 0 || geometry->height == 0) return std::nullopt;
    return Area{geometry->width, geometry->height};
}

std::optional<ScreenImage> X11ScreenCapture::captureDesktop() {
    const auto area = screenArea();
    if (!area) return std::nullopt;
    std::lock_guard lock(mutex_);
    if (shmUsable_) {
        if (auto image = captureShared(*area)) {
            lastShared_ = true;
            return image;
        }
        // A server on another machine, or one that refused the segment: copy from now on.
        shmUsable_ = false;
        segment_.reset();
    }
    lastShared_ = false;
    return captureCopied(*area);
}

std::optional<ScreenImage> X11ScreenCapture::captureShared(Area area) {
    xcb_connection_t* c = connection_->get();
    const auto format = PixelFormat::ofRoot(c, connection_->screen());
    if (!format) return std::nullopt;
    const std::size_t size =
        format->bytesPerLine(area.width) * static_cast<std::size_t>(area.height);
    if (!segment_ || segment_->size() < size) {
        segment_.reset();
        segment_ = ShmSegment::make(*connection_, size);
        if (!segment_) return std::nullopt;
    }
    XcbPtr<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image(c, connection_->root(), 0, 0, static_cast<std::uint16_t>(area.width),
                          static_cast<std::uint16_t>(area.height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                          segment_->id(), 0),
        nullptr));
    if (!reply) return std::nullopt;
    return convert(*format, segment_->data(), area.width, area.height, buffer(area));
}

std::optional<ScreenImage> X11ScreenCapture::captureCopied(Area area) {
    xcb_connection_t* c = connection_->get();
    const auto format = PixelFormat::ofRoot(c, connection_->screen());
    if (!format) return std::nullopt;
    XcbPtr<xcb_get_image_reply_t> reply(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_->root(), 0, 0,
                                          static_cast<std::uint16_t>(area.width),
                                          static_cast<std::uint16_t>(area.height), ~0u),
                            nullptr));
    if (!reply) return std::nullopt;
    const std::size_t needed =
        format->bytesPerLine(area.width) * static_cast<std::size_t>(area.height);
    if (static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) < needed)
        return std::nullopt;
    return convert(*format, xcb_get_image_data(reply.get()), area.width, area.height, buffer(area));
}

std::shared_ptr<std::vector<std::uint32_t>> X11ScreenCapture::buffer(Area area) {
    // The last capture's pixels are written over only when nobody holds them any more: a fresh
    // buffer of this size costs more in page faults than the copy itself.
    const std::size_t size = static_cast<std::size_t>(area.width) * area.height;
    if (!buffer_ || buffer_.use_count() != 1 || buffer_->size() != size)
        buffer_ = std::make_shared<std::vector<std::uint32_t>>(size);
    return buffer_;
}

ScreenGeometry X11ScreenCapture::mainScreen() {
    const auto area = screenArea();
    if (!area) return {};
    return ScreenGeometry{static_cast<double>(area->width), static_cast<double>(area->height), 1.0};
}

bool X11ScreenCapture::usedSharedMemory() const {
    std::lock_guard lock(mutex_);
    return lastShared_;
}

}  // namespace daridu::x11
