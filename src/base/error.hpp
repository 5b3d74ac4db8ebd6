#pragma once
// The one error value of the program: a readable message, and the messages of
// what caused it, outermost first. Display shows the message alone; the debug
// form adds the causes.

#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace trelvo {

struct Error {
    std::string message;
    std::vector<std::string> causes;

    Error() = default;
    explicit Error(std::string msg) : message(std::move(msg)) {}
    Error(std::string msg, const Error& cause) : message(std::move(msg)) {
        causes.push_back(cause.message);
        causes.insert(causes.end(), cause.causes.begin(), cause.causes.end());
    }

    const std::string& display() const { return message; }

    std::string debug() const {
        std::string out = message;
        for (const auto& c : causes) {
            out += ": caused by: ";
            out += c;
        }
        return out;
    }

    bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error(std::move(message))); }
inline std::unexpected<Error> fail(std::string message, const Error& cause) {
    return std::unexpected(Error(std::move(message), cause));
}

}  // namespace trelvo
