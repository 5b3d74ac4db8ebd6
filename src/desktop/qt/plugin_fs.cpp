#include "desktop/qt/command_handlers.hpp"

#include <QByteArray>

#include "base/json_text.hpp"
#include "desktop/file_scope.hpp"
#include "desktop/qt/runtime.hpp"

namespace trelvo::desktop::qt {
namespace commands {

// Reads on a worker: a large file must not hold up the window. The largest
// answer a read may carry counts among what the window's calls hold from the
// moment it is asked for until it is sent.
Result<std::optional<Json>> fs_read_file(const Args& args, FrameworkCall& c) {
    TRY(path, args.text("path"));
    if (auto room = c.hold((kMaxReadBytes + 2) / 3 * 4 + 2); !room) return std::unexpected(room.error());
    c.runtime.run_work(std::move(c.answer), [scope = FileScope(c.scopes, c.runtime.resource_dir()),
                                             path = std::move(path)](Answer answer) {
        auto bytes = scope.read_file(path, kMaxReadBytes);
        if (!bytes) return answer.reject(bytes.error().message);
        answer.resolve(json_text(Json(QByteArray::fromStdString(*bytes).toBase64().toStdString())));
    });
    return std::nullopt;
}

}  // namespace commands

}  // namespace trelvo::desktop::qt
