#include "desktop/qt/command_handlers.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

#include "base/json_text.hpp"
#include "desktop/qt/main_thread.hpp"
#include "desktop/qt/runtime.hpp"

// Pixels are decoded and encoded on a worker: the main thread only hands the
// bytes over and keeps the result. An image's size is known before a pixel is
// decoded, and every image counts against its page load's bounds from the
// moment it is asked for, while it waits for a worker too.

namespace trelvo::desktop::qt {
namespace commands {

const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

// The sides a PNG's header gives: its signature, then the IHDR chunk.
Result<QSize> png_size(const BytesArg& bytes) {
    constexpr qsizetype kHeader = 24;
    QByteArray head;
    if (bytes.base64) {
        // Base64 turns each 3 bytes into 4 characters.
        auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(bytes.base64->substr(0, kHeader / 3 * 4)),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return fail("invalid args `" + bytes.key + "`: not Base64");
        head = *decoded;
    } else {
        head = bytes.raw.left(kHeader);
    }
    if (!head.startsWith(kPngSignature)) return fail("the bytes are not a PNG image");
    if (head.size() < kHeader || head.mid(12, 4) != "IHDR") {
        return fail("the bytes are not a PNG image this application can decode");
    }
    const auto* data = reinterpret_cast<const uchar*>(head.constData());
    return QSize(static_cast<int>(qFromBigEndian<quint32>(data + 16) & 0x7fffffff),
                 static_cast<int>(qFromBigEndian<quint32>(data + 20) & 0x7fffffff));
}

// PNG only, named: other formats' readers (SVG among them) may load further
// files that the image names.
Result<QImage> decode_png(const QByteArray& bytes) {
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

// The place kept for an image while a worker makes it: filled on the main
// thread, or given back there however the work ends.
class ImagePlace {
public:
    ImagePlace(std::weak_ptr<QtRuntime> runtime, uint32_t rid) : runtime_(std::move(runtime)), rid_(rid) {}
    ImagePlace(ImagePlace&& other) noexcept : runtime_(std::move(other.runtime_)), rid_(std::exchange(other.rid_, 0)) {}
    ImagePlace& operator=(ImagePlace&&) = delete;
    ~ImagePlace() {
        if (rid_ == 0) return;
        post_to_main([runtime = runtime_, rid = rid_] {
            if (auto self = runtime.lock()) self->free_image_place(rid);
        });
    }

    // Main thread.
    Result<uint32_t> fill(Result<QImage> image) {
        auto self = runtime_.lock();
        const uint32_t rid = std::exchange(rid_, 0);
        if (!self) return fail("the application has ended");
        if (!image) {
            self->free_image_place(rid);
            return std::unexpected(image.error());
        }
        return self->fill_image_place(rid, std::move(*image));
    }

private:
    std::weak_ptr<QtRuntime> runtime_;
    uint32_t rid_;
};

// Keeps a place of `bytes` for the image `make` makes on a worker, and answers
// with its id once it is there; fails at once when the page load holds as many
// images as it may, or the workers are busy.
template <class Make>
Result<std::optional<Json>> make_image(FrameworkCall& c, std::size_t bytes, Make make) {
    TRY(rid, c.runtime.keep_image_place(c.page, bytes));
    c.runtime.run_work(std::move(c.answer), [place = ImagePlace(c.runtime.weak_from_this(), rid),
                                             make = std::move(make)](Answer answer) mutable {
        post_to_main([place = std::move(place), image = make(), answer = std::move(answer)]() mutable {
            auto kept = place.fill(std::move(image));
            answer.settle(kept ? Result<std::string>(json_text(Json(*kept))) : std::unexpected(kept.error()));
        });
    });
    return std::nullopt;
}

Result<std::optional<Json>> image_from_bytes(const Args& args, FrameworkCall& c) {
    TRY(bytes, bytes_arg(args, "bytes"));
    TRY(size, png_size(bytes));
    if (auto fits = check_image_size(size.width(), size.height()); !fits) return std::unexpected(fits.error());
    return make_image(c, image_bytes(size.width(), size.height()), [bytes = std::move(bytes)]() -> Result<QImage> {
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

// The pixels as Base64 text, made on a worker from a shared copy of the
// image; the text counts among what the window's calls hold until it is sent.
Result<std::optional<Json>> image_rgba(const Args& args, FrameworkCall& c) {
    TRY(img, image_arg(args, "rid", c));
    if (auto room = c.hold(image_bytes(img->width(), img->height()) / 3 * 4 + 4); !room) {
        return std::unexpected(room.error());
    }
    c.runtime.run_work(std::move(c.answer), [image = *img](Answer answer) {
        QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
        QByteArray bytes;
        bytes.reserve(static_cast<qsizetype>(image_bytes(rgba.width(), rgba.height())));
        for (int y = 0; y < rgba.height(); ++y) {
            bytes.append(reinterpret_cast<const char*>(rgba.constScanLine(y)), rgba.width() * 4);
        }
        answer.resolve(json_text(Json(bytes.toBase64().toStdString())));
    });
    return std::nullopt;
}

Result<Json> image_size(const Args& args, FrameworkCall& c) {
    TRY(img, image_arg(args, "rid", c));
    return Json{{"width", img->width()}, {"height", img->height()}};
}

}  // namespace commands

}  // namespace trelvo::desktop::qt
