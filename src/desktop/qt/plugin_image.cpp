#include "desktop/qt/plugin_support.hpp"

#include <QImage>
#include <QByteArray>

#include "desktop/qt/runtime.hpp"

namespace trelvo::desktop::qt {
namespace {

// PNG only, named: other formats' readers (SVG among them) may load further
// files that the image names.
Result<Json> image_from_bytes(const Args& args, FrameworkCall& c) {
    TRY(bytes, bytes_arg(args, "bytes"));
    static const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);
    if (!bytes.startsWith(kPngSignature)) return fail("the bytes are not a PNG image");
    QImage image = QImage::fromData(bytes, "PNG");
    if (image.isNull()) return fail("the bytes are not a PNG image this application can decode");
    return Json(c.runtime.add_image(image.convertToFormat(QImage::Format_RGBA8888), c.caller));
}

Result<Json> image_new(const Args& args, FrameworkCall& c) {
    TRY(rgba, bytes_arg(args, "rgba"));
    TRY(width, args.integer("width"));
    TRY(height, args.integer("height"));
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || rgba.size() != width * height * 4) {
        return fail("the RGBA data does not match " + std::to_string(width) + "x" + std::to_string(height));
    }
    QImage image(reinterpret_cast<const uchar*>(rgba.constData()), static_cast<int>(width), static_cast<int>(height),
                 static_cast<int>(width * 4), QImage::Format_RGBA8888);
    return Json(c.runtime.add_image(image.copy(), c.caller));
}

Result<Json> image_rgba(const Args& args, FrameworkCall& c) {
    TRY(img, image_arg(args, "rid", c));
    QImage rgba = img->convertToFormat(QImage::Format_RGBA8888);
    QByteArray bytes;
    for (int y = 0; y < rgba.height(); ++y) {
        bytes.append(reinterpret_cast<const char*>(rgba.constScanLine(y)), rgba.width() * 4);
    }
    return Json(bytes.toBase64().toStdString());
}

Result<Json> image_size(const Args& args, FrameworkCall& c) {
    TRY(img, image_arg(args, "rid", c));
    return Json{{"width", img->width()}, {"height", img->height()}};
}

}  // namespace

void add_image_commands(CommandTable& table) {
    table.insert({
        {"plugin:image|from_bytes", now<image_from_bytes>},
        {"plugin:image|new", now<image_new>},
        {"plugin:image|rgba", now<image_rgba>},
        {"plugin:image|size", now<image_size>},
    });
}

}  // namespace trelvo::desktop::qt
