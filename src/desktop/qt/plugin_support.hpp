#pragma once
// What the framework's plug-in commands share: the readers of arguments and
// writers of answers that several plug-ins use.

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/geometry.hpp"
#include "desktop/json_args.hpp"
#include "desktop/qt/command_table.hpp"

namespace trelvo::desktop::qt {

class QtTray;

// Unwraps a Result into `var` or returns its error from the enclosing command.
#define TRY(var, expr)                                               \
    auto var##_result = (expr);                                      \
    if (!var##_result) return std::unexpected(var##_result.error()); \
    auto var = std::move(*var##_result)

Json to_json(const Monitor& m);
Json to_json(const std::optional<Monitor>& m);
Json to_json(PhysicalSize<uint32_t> s);
Json to_json(PhysicalPosition<int32_t> p);

Result<Json> done(const Result<void>& r);

inline Json to_json_value(bool v) { return v; }
inline Json to_json_value(double v) { return v; }
inline Json to_json_value(PhysicalSize<uint32_t> v) { return to_json(v); }
inline Json to_json_value(PhysicalPosition<int32_t> v) { return to_json(v); }

template <class T>
Result<Json> value(const Result<T>& r) {
    if (!r) return std::unexpected(r.error());
    return to_json_value(*r);
}

// The window a command names by `label`, else the caller's own.
Result<std::shared_ptr<QtWindow>> target_window(const Args& args, FrameworkCall& call);
Result<std::shared_ptr<QtTray>> target_tray(const Args& args, FrameworkCall& call);
// Bytes as the page sends them: Base64 text, decoded later (off the main
// thread, with `decode`), or an array of numbers, small enough to take at
// once (the parser caps the number of values).
struct BytesArg {
    std::string key;
    std::optional<std::string> base64;
    QByteArray raw;
    Result<QByteArray> decode() const;
};
Result<BytesArg> bytes_arg(const Args& args, std::string_view key);
Result<uint32_t> rid_arg(const Args& args, std::string_view key);
Result<const QImage*> image_arg(const Args& args, std::string_view key, FrameworkCall& call);
Result<std::vector<std::string>> text_list(const Args& args, std::string_view key);

Result<Json> not_implemented(const Args&, FrameworkCall&);

// Adapts a command that always answers at once.
template <Result<Json> (*F)(const Args&, FrameworkCall&)>
Result<std::optional<Json>> now(const Args& args, FrameworkCall& c) {
    auto r = F(args, c);
    if (!r) return std::unexpected(r.error());
    return std::optional<Json>(std::move(*r));
}

}  // namespace trelvo::desktop::qt
