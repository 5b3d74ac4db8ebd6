#include "desktop/qt/transport.hpp"

#include "base/json_text.hpp"
#include "desktop/json_args.hpp"

namespace trelvo::desktop::qt {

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
