#include "desktop/qt/plugin_support.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include "base/json_text.hpp"
#include "desktop/qt/main_thread.hpp"
#include "desktop/qt/runtime.hpp"

// Pixels are decoded and encoded on a worker: the main thread only hands the
// bytes over and keeps the result. An image's size is known before a pixel is
// decoded, and every image counts against its page load's bounds.

namespace trelvo::desktop::qt {
namespace {

using Answer = std::function<void(Result<std::string>)>;

// PNG only, named: other formats' readers (SVG among them) may load further
// files that the image names. The size comes from the header.
Result<QImage> decode_png(const QByteArray& bytes) {
    static const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);
    if (!bytes.startsWith(kPngSignature)) return fail("the bytes are not a PNG image");
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    const QSize size = reader.size();
    if (!size.isValid()) return fail("the bytes are not a PNG image this application can decode");
    if (auto fits = check_image_size(size.width(), size.height()); !fits) return std::unexpected(fits.error());
    QImage image;
    if (!reader.read(&image) || image.isNull()) return fail("the bytes are not a PNG image this application can decode");
    if (auto fits = check_image_size(image.width(), image.height()); !fits) return std::unexpected(fits.error());
    return image.convertToFormat(QImage::Format_RGBA8888);
}

// Keeps the image for the page load that asked, on the main thread, and
// answers with its id.
void keep(const std::weak_ptr<QtRuntime>& runtime, const PageCallback& owner, Result<QImage> image, const Answer& answer) {
    if (!image) return answer(std::unexpected(image.error()));
    post_to_main([runtime, owner, image = std::move(*image), answer] {
        auto self = runtime.lock();
        if (!self) return answer(fail("the application has ended"));
        auto rid = self->add_image(image, owner);
        if (!rid) return answer(std::unexpected(rid.error()));
        answer(json_text(Json(*rid)));
    });
}

// Runs `make` on a worker and keeps what it makes; fails at once when the page
// load holds as many images as it may, or the workers are busy.
template <class Make>
Result<std::optional<Json>> make_image(FrameworkCall& c, std::size_t bytes_needed, Make make) {
    if (auto room = c.runtime.image_room(c.page, bytes_needed); !room) return std::unexpected(room.error());
    auto queued = c.runtime.run_work([runtime = c.runtime.weak_from_this(), owner = c.page, answer = c.answer_later,
                                      make = std::move(make)] { keep(runtime, owner, make(), answer); });
    if (!queued) return std::unexpected(queued.error());
    return std::nullopt;
}

Result<std::optional<Json>> image_from_bytes(const Args& args, FrameworkCall& c) {
    TRY(bytes, bytes_arg(args, "bytes"));
    return make_image(c, 0, [bytes = std::move(bytes)]() -> Result<QImage> {
        TRY(png, bytes.decode());
        return decode_png(png);
    });
}

Result<std::optional<Json>> image_new(const Args& args, FrameworkCall& c) {
    TRY(rgba, bytes_arg(args, "rgba"));
    TRY(width, args.integer("width"));
    TRY(height, args.integer("height"));
    if (auto fits = check_image_size(width, height); !fits) return std::unexpected(fits.error());
    return make_image(c, image_bytes(width, height), [rgba = std::move(rgba), width, height]() -> Result<QImage> {
        TRY(pixels, rgba.decode());
        if (static_cast<std::size_t>(pixels.size()) != image_bytes(width, height)) {
            return fail("the RGBA data does not match " + std::to_string(width) + "x" + std::to_string(height));
        }
        return QImage(reinterpret_cast<const uchar*>(pixels.constData()), static_cast<int>(width),
                      static_cast<int>(height), static_cast<int>(width * 4), QImage::Format_RGBA8888)
            .copy();
    });
}

// The pixels as Base64 text, made on a worker from a shared copy of the image.
Result<std::optional<Json>> image_rgba(const Args& args, FrameworkCall& c) {
    TRY(img, image_arg(args, "rid", c));
    auto queued = c.runtime.run_work([image = *img, answer = c.answer_later] {
        QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
        QByteArray bytes;
        bytes.reserve(static_cast<qsizetype>(image_bytes(rgba.width(), rgba.height())));
        for (int y = 0; y < rgba.height(); ++y) {
            bytes.append(reinterpret_cast<const char*>(rgba.constScanLine(y)), rgba.width() * 4);
        }
        answer(json_text(Json(bytes.toBase64().toStdString())));
    });
    if (!queued) return std::unexpected(queued.error());
    return std::nullopt;
}

Result<Json> image_size(const Args& args, FrameworkCall& c) {
    TRY(img, image_arg(args, "rid", c));
    return Json{{"width", img->width()}, {"height", img->height()}};
}

}  // namespace

void add_image_commands(CommandTable& table) {
    table.insert({
        {"plugin:image|from_bytes", image_from_bytes},
        {"plugin:image|new", image_new},
        {"plugin:image|rgba", image_rgba},
        {"plugin:image|size", now<image_size>},
    });
}

}  // namespace trelvo::desktop::qt
