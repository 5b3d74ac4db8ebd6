#include "desktop/qt/transport.hpp"

#include <cmath>
#include <exception>

#include "base/json_text.hpp"
#include "desktop/json_args.hpp"
#include "desktop/page_limits.hpp"

namespace trelvo::desktop::qt {

void Transport::call(double id, const QString& name, const QString& arguments) {
    Q_EMIT called();
    // The page numbers its calls with whole numbers a double holds exactly.
    if (!std::isfinite(id) || std::fabs(id) > 9007199254740992.0) return;
    const auto call_id = static_cast<int64_t>(id);
    try {
        // Sizes in UTF-16 units, never more than the UTF-8 bytes they become.
        const auto command = name.left(static_cast<qsizetype>(kMaxCommandNameBytes)).toStdString();
        auto size = check_call_size(command, static_cast<std::size_t>(name.size()),
                                    static_cast<std::size_t>(arguments.size()));
        if (!size) return answer(call_id, false, size.error().message);
        dispatch_(call_id, name, arguments);
    } catch (const std::exception& e) {
        answer(call_id, false, std::string("the call failed: ") + e.what());
    } catch (...) {
        answer(call_id, false, "the call failed");
    }
}

void Transport::answer(int64_t id, bool ok, const std::string& text) {
    std::string out = R"({"kind":"answer","id":)" + std::to_string(id);
    out += ok ? R"(,"ok":true,"value":)" + text : R"(,"ok":false,"error":)" + json_string(text);
    out += "}";
    Q_EMIT message(QString::fromStdString(out));
}

void Transport::callback(int64_t handler, const std::string& payload_json) {
    Q_EMIT message(QString::fromStdString(R"({"kind":"callback","handler":)" + std::to_string(handler) +
                                        R"(,"payload":)" + payload_json + "}"));
}

}  // namespace trelvo::desktop::qt
