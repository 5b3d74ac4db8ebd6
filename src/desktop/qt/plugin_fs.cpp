#include "desktop/qt/plugin_support.hpp"

#include <QByteArray>

#include "base/json_text.hpp"
#include "desktop/file_scope.hpp"
#include "desktop/qt/runtime.hpp"

namespace trelvo::desktop::qt {
namespace {

// Reads on a worker: a large file must not hold up the window.
Result<std::optional<Json>> fs_read_file(const Args& args, FrameworkCall& c) {
    TRY(path, args.text("path"));
    auto queued = c.runtime.run_work([scope = FileScope(c.scopes, c.runtime.resource_dir()), path = std::move(path),
                                      answer = c.answer_later] {
        auto bytes = scope.read_file(path, kMaxReadBytes);
        if (!bytes) return answer(std::unexpected(bytes.error()));
        answer(json_text(Json(QByteArray::fromStdString(*bytes).toBase64().toStdString())));
    });
    if (!queued) return std::unexpected(queued.error());
    return std::nullopt;
}

}  // namespace

void add_fs_commands(CommandTable& table) {
    table.insert({
        {"plugin:fs|read_file", fs_read_file},
    });
}

}  // namespace trelvo::desktop::qt
