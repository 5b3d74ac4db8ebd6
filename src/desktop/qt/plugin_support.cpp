/*
 * Shared helpers for the plug-in commands. They turn geometry into the JSON shapes the page
 * expects and a void result into a null answer. They also read window, tray, byte, resource-id,
 * image and text-list arguments with the same style of error message. Each reader returns its
 * error instead of throwing, so commands chain them with TRY.
 */
#include "desktop/qt/plugin_support.hpp"

#include "desktop/qt/runtime.hpp"
#include "desktop/qt/tray.hpp"
#include "desktop/qt/window.hpp"

namespace trelvo::desktop::qt {

Json to_json(const Monitor& m) {
    Json out;
    // An unnamed monitor gives a JSON null name rather than a missing key.
    out["name"] = m.name ? Json(*m.name) : Json(nullptr);
    out["size"] = {{"width", m.size.width}, {"height", m.size.height}};
    out["position"] = {{"x", m.position.x}, {"y", m.position.y}};
    out["scaleFactor"] = m.scale_factor;
    return out;
}

Json to_json(const std::optional<Monitor>& m) { return m ? to_json(*m) : Json(nullptr); }
Json to_json(PhysicalSize<uint32_t> s) { return {{"width", s.width}, {"height", s.height}}; }
Json to_json(PhysicalPosition<int32_t> p) { return {{"x", p.x}, {"y", p.y}}; }

Result<Json> done(const Result<void>& r) {
    if (!r) return std::unexpected(r.error());
    return Json(nullptr);
}

Result<std::shared_ptr<QtWindow>> target_window(const Args& args, FrameworkCall& call) {
    TRY(label, args.optional_text("label"));
    // With no label, the caller's own window is returned as the runtime gives it; a label that
    // matches nothing fails.
    if (!label) return call.runtime.window(call.caller.label());
    auto w = call.runtime.window(*label);
    if (!w) return fail("window not found: " + *label);
    return w;
}

Result<std::shared_ptr<QtTray>> target_tray(const Args& args, FrameworkCall& call) {
    TRY(id, args.text("id"));
    auto t = call.runtime.tray(id);
    if (!t) return fail("tray icon not found: " + id);
    return t;
}

Result<BytesArg> bytes_arg(const Args& args, std::string_view key) {
    const Json* v = args.find(key);
    if (v == nullptr) return fail("invalid args `" + std::string(key) + "`: missing required key");
    // Text is kept as undecoded Base64, so decoding can happen later on a worker; raw stays empty.
    if (v->is_string()) return BytesArg{std::string(key), v->get<std::string>(), {}};
    if (v->is_array()) {
        QByteArray out;
        out.reserve(static_cast<qsizetype>(v->size()));
        for (const auto& b : *v) {
            // Every element must be an unsigned JSON integer no larger than 255; a negative
            // number, a float or 256 fails the whole argument.
            if (!b.is_number_unsigned() || b.get<uint64_t>() > 255) {
                return fail("invalid args `" + std::string(key) + "`: expected bytes");
            }
            out.append(static_cast<char>(b.get<uint64_t>()));
        }
        return BytesArg{std::string(key), std::nullopt, std::move(out)};
    }
    return fail("invalid args `" + std::string(key) + "`: expected Base64 text or an array of bytes");
}

Result<QByteArray> BytesArg::decode() const {
    // Bytes that came as an array are already decoded and are returned as they are.
    if (!base64) return raw;
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(*base64),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return fail("invalid args `" + key + "`: not Base64");
    return *decoded;
}

Result<uint32_t> rid_arg(const Args& args, std::string_view key) {
    TRY(rid, args.integer(key));
    // Valid ids are 1..4294967295, so the cast below cannot lose bits; zero and negative ids are
    // refused.
    if (rid <= 0 || rid > UINT32_MAX) return fail("invalid resource id " + std::to_string(rid));
    return static_cast<uint32_t>(rid);
}

Result<const QImage*> image_arg(const Args& args, std::string_view key, FrameworkCall& call) {
    TRY(rid, rid_arg(args, key));
    const QImage* img = call.runtime.image(rid);
    if (img == nullptr) return fail("image resource " + std::to_string(rid) + " not found");
    return img;
}

Result<std::vector<std::string>> text_list(const Args& args, std::string_view key) {
    const Json* v = args.find(key);
    // An empty array is accepted and gives an empty list; a missing key or a non-array fails with
    // the same message as a non-text element.
    if (v == nullptr || !v->is_array()) return fail("invalid args `" + std::string(key) + "`: expected a list of texts");
    std::vector<std::string> out;
    for (const auto& item : *v) {
        if (!item.is_string()) return fail("invalid args `" + std::string(key) + "`: expected a list of texts");
        out.push_back(item.get<std::string>());
    }
    return out;
}

Result<Json> not_implemented(const Args&, FrameworkCall&) {
    return fail("this command is not implemented by this application");
}

}  // namespace trelvo::desktop::qt
